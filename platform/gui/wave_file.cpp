/*
 * Walks the chunks of a RIFF/WAVE byte string in one pass and keeps the format fields and the
 * first data chunk. The format chunk has to come before the data, since Parse gives up on data
 * without one. Only after the walk are the fields checked, a sample format chosen and the whole
 * frames copied out.
 */
#include "platform/gui/wave_file.h"

#include <algorithm>

namespace gui {

namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kIeeeFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;

// Reads little-endian, up to 4 bytes; the caller checks that they exist. Bytes 44 AC 00 00 give
// 0xAC44, which is 44100.
uint32_t Le(std::string_view bytes, size_t at, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return v;
}

struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

}  // namespace

uint32_t WaveFile::GetBytesPerFrame() const {
    return channels_ * (format_ == SampleFormat::kUInt8 ? 1u : format_ == SampleFormat::kInt16 ? 2u : 4u);
}

std::optional<WaveFile> WaveFile::Parse(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
    std::optional<Format> format;
    std::optional<std::string_view> data;
    size_t at = 12;
    // at never passes the end, so the subtraction cannot wrap.
    while (bytes.size() - at >= 8) {
        const std::string_view id = bytes.substr(at, 4);
        const uint32_t size = Le(bytes, at + 4, 4);
        at += 8;
        const size_t left = bytes.size() - at;
        if (id == "fmt ") {
            if (size < 16 || size > left) return std::nullopt;
            format = Format{static_cast<uint16_t>(Le(bytes, at, 2)), static_cast<uint16_t>(Le(bytes, at + 2, 2)),
                            Le(bytes, at + 4, 4), static_cast<uint16_t>(Le(bytes, at + 12, 2)),
                            static_cast<uint16_t>(Le(bytes, at + 14, 2))};
            // The extensible header names the real format in its sub-format's first two bytes.
            if (format->tag == kExtensible) {
                if (size < 40) return std::nullopt;
                format->tag = static_cast<uint16_t>(Le(bytes, at + 24, 2));
            }
        } else if (id == "data") {
            if (!format) return std::nullopt;
            // A size past the end plays what is there.
            data = bytes.substr(at, std::min<size_t>(size, left));
            break;
        }
        // Chunks are padded to an even length: size 5 skips 6. The 64-bit sum keeps 0xFFFFFFFF + 1
        // from wrapping to 0.
        at += std::min<size_t>(left, uint64_t{size} + (size & 1));
    }
    if (!data) return std::nullopt;
    // Zero bits pass here with a zero blockAlign; the choice of format below refuses them before
    // the division by blockAlign.
    if (format->channels == 0 || format->channels > kMaxChannels || format->rate == 0 ||
        format->rate > kMaxSampleRate || format->blockAlign != format->channels * (format->bits / 8) ||
        format->bits % 8 != 0) {
        return std::nullopt;
    }
    WaveFile wave;
    wave.channels_ = format->channels;
    wave.rate_ = format->rate;
    if (format->tag == kPcm && format->bits == 8) {
        wave.format_ = SampleFormat::kUInt8;
    } else if (format->tag == kPcm && format->bits == 16) {
        wave.format_ = SampleFormat::kInt16;
    } else if (format->tag == kPcm && (format->bits == 24 || format->bits == 32)) {
        wave.format_ = SampleFormat::kInt32;
    } else if (format->tag == kIeeeFloat && format->bits == 32) {
        wave.format_ = SampleFormat::kFloat;
    } else {
        return std::nullopt;
    }
    // Cuts a partial last frame: 10 bytes with blockAlign 4 leave 8.
    const std::string_view frames = data->substr(0, data->size() / format->blockAlign * format->blockAlign);
    if (format->bits != 24) {
        wave.samples_.assign(frames);
        return wave;
    }
    // The zero goes in front as the lowest byte, so 01 02 03 becomes 00 01 02 03 and full scale
    // stays full scale.
    wave.samples_.reserve(frames.size() / 3 * 4);
    for (size_t i = 0; i + 3 <= frames.size(); i += 3) {
        wave.samples_ += '\0';
        wave.samples_.append(frames.substr(i, 3));
    }
    return wave;
}

}  // namespace gui
