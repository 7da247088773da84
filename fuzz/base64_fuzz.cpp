// Base64 text from files and peers: both readings never crash, what the
// strict one accepts writes back to text it reads again alike, and any bytes
// written come back from either reading.
#include "platform/tools/base64.h"

#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<std::vector<uint8_t>> bytes = tools::DecodeBase64(text)) {
        if (tools::DecodeBase64(tools::EncodeBase64(*bytes, {.width = 64, .end = "\n"})) != bytes) std::abort();
    }
    (void)tools::DecodeBase64(text, tools::Base64Reading::kLoose);
    const std::span<const uint8_t> input(data, size);
    const std::vector<uint8_t> original(input.begin(), input.end());
    if (tools::DecodeBase64(tools::EncodeBase64(input, {.width = 76, .indent = "  ", .end = "\r\n"})) != original)
        std::abort();
    if (tools::DecodeBase64(tools::EncodeBase64(input), tools::Base64Reading::kLoose) != original) std::abort();
    return 0;
}
