// Component and command addresses from users, links and dropped data: any
// text parses without a crash; the address written from the pairs parses
// back to the same pairs, and writing that again changes nothing (the URL
// object may tidy the base once, an empty port say).
#include "client/session/TwKeyValueList.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TwKeyValueList list(binding::Wide(text));
    if (list.Count() > TwKeyValueList::kMaxCount || list.Capacity() > 0xFFFF) std::abort();
    const binding::UString written = list.GetUrl();
    TwKeyValueList back(written);
    if (back.Count() != list.Count() || back.GetUrl() != written) std::abort();
    for (uint16_t i = 0; i < list.Count(); ++i) {
        if (back.At(i).key != list.At(i).key || back.At(i).value != list.At(i).value) std::abort();
    }
    // Lookups and changes on what came in.
    if (list.Count() > 0) {
        const binding::UString key = list.At(0).key;
        list.SetValue(key, u"changed");
        if (list.GetValue(key) != binding::UString(u"changed")) std::abort();
        list.Remove(0, 1);
    }
    return 0;
}
