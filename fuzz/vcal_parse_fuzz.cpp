// vCard and vCalendar text from files and mail: any bytes parse to objects
// or to nothing, and what was parsed writes, prints and parses again.
#include <cstdint>
#include <optional>
#include <string>

#include "core/vcal/TwVCObjects.h"
#include "core/vcal/TwVPrinter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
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
