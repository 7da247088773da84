// The samples of a RIFF/WAVE file, read by the sound player itself rather
// than by a media library's loader. Integer PCM of 8, 16, 24 or 32 bits and
// 32-bit float, plain or in the extensible format header, 1 to 8 channels.
// 24-bit samples come out widened to 32 bits, as audio devices take those.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gui {

class WaveFile {
public:
    enum class SampleFormat { kUInt8, kInt16, kInt32, kFloat };

    static constexpr uint16_t kMaxChannels = 8;
    static constexpr uint32_t kMaxSampleRate = 768000;

    // The file's format and samples; nothing for bytes that are no WAVE
    // file of a format listed above, or have no data chunk. A data chunk
    // told longer than the file plays the whole frames there are.
    static std::optional<WaveFile> Parse(std::string_view bytes);

    uint16_t GetChannelCount() const { return channels_; }
    uint32_t GetSampleRate() const { return rate_; }
    SampleFormat GetSampleFormat() const { return format_; }
    // Interleaved frames in the sample format.
    const std::string& GetSamples() const { return samples_; }
    uint32_t GetBytesPerFrame() const;

private:
    uint16_t channels_ = 0;
    uint32_t rate_ = 0;
    SampleFormat format_ = SampleFormat::kUInt8;
    std::string samples_;
};

}  // namespace gui
