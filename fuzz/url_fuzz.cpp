// URL texts from users and peers: parsing and re-parsing never crash, and a
// valid URL's text parses back to the same text.
#include "platform/tools/url.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tools::Url url(text);
    if (url.IsValid()) {
        tools::Url again(url.GetText());
        if (!again.IsValid() || again.GetText() != url.GetText()) std::abort();
        if (url.SetPort(0)) {
            tools::Url stripped(url.GetText());
            if (!stripped.IsValid()) std::abort();
        }
    }
    return 0;
}
