// vCard and vCalendar text from files and mail: any bytes parse to objects
// or to nothing, and what was parsed writes, prints and parses again. A
// parse that hands back the input it has passed, which is then spoilt,
// reads the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/vcal/TwVCObjects.h"
#include "core/vcal/TwVParser.h"
#include "core/vcal/TwVPrinter.h"

namespace {

std::string Dump(const TwVObjectList& objects) {
    std::string out;
    for (const auto& object : objects) out += TwVPrinter::ToText(object.get());
    return out;
}

void CheckHandedBackInputIsNotRead(const uint8_t* data, size_t size) {
    const std::string whole = Dump(TwVParser::ParseMemory(data, static_cast<uint32_t>(size)));
    std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t spoilt = 0;
    TwVParser parser;
    parser.SetReleaseHook(
        [&](uint32_t passed) {
            if (passed <= spoilt || passed > text.size()) std::abort();
            std::fill(text.begin() + spoilt, text.begin() + passed, '#');
            spoilt = passed;
        },
        1);
    if (Dump(parser.Parse(text.data(), static_cast<uint32_t>(size))) != whole) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    CheckHandedBackInputIsNotRead(data, size);
    TwVCObjects document;
    if (!document.ParseMemory(data, static_cast<uint32_t>(size))) return 0;
    for (const auto& object : document.GetObjects()) {
        (void)TwVPrinter::ToText(object.get());
        for (const auto& property : object->GetProperties()) {
            binding::UString text;
            TwVCObjects::GetDecodedText(text, *property);
        }
    }
    // Canonical names may make a group chain too long to write: a refusal.
    const std::optional<std::string> written = document.WriteToMemory();
    if (!written) return 0;
    TwVCObjects again;
    (void)again.ParseMemory(written->data(), static_cast<uint32_t>(written->size()));
    return 0;
}
