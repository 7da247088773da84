// URL texts from users and peers: parsing and re-parsing never crash, a valid
// URL's text parses back to the same text, and a part the setters accept
// gives a text that parses back with that part.
#include "platform/tools/url.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using tools::Url;

struct Part {
    bool (Url::*set)(std::string_view);
    const std::string& (Url::*get)() const;
};
constexpr Part kParts[] = {
    {&Url::SetScheme, &Url::GetScheme}, {&Url::SetUser, &Url::GetUser},         {&Url::SetPassword, &Url::GetPassword},
    {&Url::SetHost, &Url::GetHost},     {&Url::SetPath, &Url::GetPath},         {&Url::SetQuery, &Url::GetQuery},
    {&Url::SetFragment, &Url::GetFragment},
};

void SetEachPart(const Url& base, std::string_view text) {
    for (const Part& part : kParts) {
        Url url = base;
        if (!(url.*part.set)(text)) continue;
        const Url back(url.GetText());
        if (!back.IsValid() || (back.*part.get)() != (url.*part.get)() || back.GetText() != url.GetText()) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Url url(text);
    if (url.IsValid()) {
        Url again(url.GetText());
        if (!again.IsValid() || again.GetText() != url.GetText()) std::abort();
        if (url.SetPort(0)) {
            Url stripped(url.GetText());
            if (!stripped.IsValid()) std::abort();
        }
    }
    // Parts from the input, set into URLs of both forms.
    SetEachPart(Url("http://user:pw@host:8080/path?q=1#top"), text);
    SetEachPart(Url(".rox:tw/name?x"), text);
    return 0;
}
