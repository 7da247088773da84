// WAVE files from arbitrary bytes: read or refused, and what is read is
// whole frames no longer than the file allows.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/gui/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto wave = gui::WaveFile::Parse(bytes);
    if (!wave) return 0;
    if (wave->GetChannelCount() == 0 || wave->GetChannelCount() > gui::WaveFile::kMaxChannels) std::abort();
    if (wave->GetSamples().size() % wave->GetBytesPerFrame() != 0) std::abort();
    // Only 24-bit samples grow, by a third.
    if (wave->GetSamples().size() > size / 3 * 4) std::abort();
    return 0;
}
