// Dropped bookmark bytes from other programs: decoding never crashes, a
// refusal says why, an address never holds a control character, and what
// decodes encodes and decodes back to itself.
#include "platform/gui/drop_data.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<gui::Bookmark> read = gui::DecodeBookmark(bytes, why);
    if (!read) {
        if (why.empty()) std::abort();
        return 0;
    }
    for (const char c : read->address) {
        if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
    const std::optional<gui::Bookmark> again = gui::DecodeBookmark(gui::EncodeBookmark(*read), why);
    if (!again || again->address != read->address || again->description != read->description) std::abort();
    return 0;
}
