// WAVE files: the formats a device takes come out as their frames, 24-bit
// samples widened; anything else, or a file cut before its data, is refused.
#include "platform/gui/wave_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Format = gui::WaveFile::SampleFormat;

// Writes the low bytes of v, lowest first, as RIFF numbers are stored: Le(1000, 4) gives E8 03 00
// 00. More than 4 bytes would shift a 32-bit value too far.
std::string Le(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The id must have four characters. The size counts the body without its padding: "abc" is told as
// 3 bytes but takes 4, so the next chunk starts at an even offset.
std::string Chunk(const std::string& id, const std::string& body) {
    std::string out = id + Le(static_cast<uint32_t>(body.size()), 4) + body;
    if (body.size() % 2 != 0) out += '\0';
    return out;
}

// A blockAlign of 0 means "work it out": 2 channels of 16 bits give 4. The division drops
// fractions, 12 bits giving 1 and 4 bits giving 0, so cases with such widths pass their own value.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign = 0) {
    if (blockAlign == 0) blockAlign = static_cast<uint16_t>(channels * bits / 8);
    return Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * blockAlign, 4) + Le(blockAlign, 2) + Le(bits, 2);
}

// The 22 is the length of what follows it: 2 for the valid bits, 4 for the channel mask and 16 for
// the sub-format, whose first two bytes hold the real tag.
std::string Extensible(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits) {
    return Fmt(0xFFFE, channels, rate, bits) + Le(22, 2) + Le(bits, 2) + Le(0, 4) + Le(subTag, 2) +
           std::string(14, '\x01');
}

// The size leaves out the first eight bytes but counts "WAVE", so a file without chunks says 4.
std::string Riff(const std::string& chunks) {
    return "RIFF" + Le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

TEST(WaveFileTest, ReadsTheFormatsADeviceTakes) {
    const std::string pcm16 = "\x01\x02\x03\x04\x05\x06\x07\x08";
    // Widening puts a zero byte below each 24-bit sample: 01 02 03 becomes 00 01 02 03. Where data
    // claims 1000 bytes and five are there, one 4-byte frame is kept and the fifth byte dropped.
    // Empty data is still a valid file.
    const struct {
        const char* what;
        std::string bytes;
        uint16_t channels;
        uint32_t rate;
        Format format;
        std::string samples;
    } cases[] = {
        {"8-bit mono", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + Chunk("data", "\x80\x81\x82")), 1, 8000, Format::kUInt8,
         "\x80\x81\x82"},
        {"16-bit stereo", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16)) + Chunk("data", pcm16)), 2, 44100, Format::kInt16, pcm16},
        {"24-bit widened", Riff(Chunk("fmt ", Fmt(1, 1, 48000, 24)) + Chunk("data", "\x01\x02\x03\x04\x05\x06")), 1, 48000,
         Format::kInt32, std::string("\0\x01\x02\x03\0\x04\x05\x06", 8)},
        {"32-bit float", Riff(Chunk("fmt ", Fmt(3, 1, 22050, 32)) + Chunk("data", pcm16)), 1, 22050, Format::kFloat, pcm16},
        {"extensible 16-bit", Riff(Chunk("fmt ", Extensible(1, 2, 8000, 16)) + Chunk("data", pcm16)), 2, 8000,
         Format::kInt16, pcm16},
        {"odd chunk before the data, padded", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + Chunk("LIST", "abc") +
                                                   Chunk("data", "\x80")),
         1, 8000, Format::kUInt8, "\x80"},
        {"data told longer than the file: whole frames", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16)) + "data" +
                                                               Le(1000, 4) + "\x01\x02\x03\x04\x05"),
         2, 8000, Format::kInt16, "\x01\x02\x03\x04"},
        {"no samples", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + Chunk("data", "")), 1, 8000, Format::kUInt8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto wave = gui::WaveFile::Parse(c.bytes);
        ASSERT_TRUE(wave.has_value());
        EXPECT_EQ(wave->GetChannelCount(), c.channels);
        EXPECT_EQ(wave->GetSampleRate(), c.rate);
        EXPECT_EQ(wave->GetSampleFormat(), c.format);
        EXPECT_EQ(wave->GetSamples(), c.samples);
        // The frame size must be that of the samples given out, not of those in the file: the
        // widened case has 8 bytes, which 3-byte frames would not divide.
        EXPECT_EQ(wave->GetSamples().size() % wave->GetBytesPerFrame(), 0u);
    }
}

TEST(WaveFileTest, RefusesWhatNoDeviceTakesAndCutFiles) {
    // Well-formed in itself, so a refusal comes from what each case puts around it.
    const std::string data = Chunk("data", "\x01\x02\x03\x04");
    // Explicit block sizes keep cases to their point: 12-bit samples get the 2 bytes they would be
    // stored in. In the last case the body starts at offset 20, and adding 0xFFFFFFF0 to that in
    // 32 bits would wrap to 4, so the length has to be checked without overflow.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not RIFF", "just some text here"},
        {"no chunks", Riff("")},
        {"no format", Riff(data)},
        {"data before the format", Riff(data + Chunk("fmt ", Fmt(1, 1, 8000, 8)))},
        {"no data", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)))},
        {"format cut short", Riff("fmt " + Le(16, 4) + Fmt(1, 1, 8000, 8).substr(0, 10))},
        {"format chunk too small", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8).substr(0, 14)) + data)},
        {"compressed samples", Riff(Chunk("fmt ", Fmt(2, 1, 8000, 4, 1)) + data)},
        {"12-bit samples", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 12, 2)) + data)},
        {"64-bit float", Riff(Chunk("fmt ", Fmt(3, 1, 8000, 64)) + data)},
        {"no channels", Riff(Chunk("fmt ", Fmt(1, 0, 8000, 16, 2)) + data)},
        {"nine channels", Riff(Chunk("fmt ", Fmt(1, 9, 8000, 8)) + data)},
        {"no rate", Riff(Chunk("fmt ", Fmt(1, 1, 0, 8)) + data)},
        {"frame size against the format", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16, 2)) + data)},
        {"no bits", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 0, 0)) + data)},
        {"extensible header cut", Riff(Chunk("fmt ", Fmt(0xFFFE, 1, 8000, 16)) + data)},
        {"chunk past the end", Riff("junk" + Le(0xFFFFFFF0, 4) + Chunk("fmt ", Fmt(1, 1, 8000, 8)) + data)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(gui::WaveFile::Parse(c.bytes).has_value());
    }
}

}  // namespace
