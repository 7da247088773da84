// Time-zone rule source: any text imports without a crash or an unbounded
// allocation, and every zone the importer writes reads back as a time zone.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/dataview/TwObjectTextReader.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneRuleImporter.h"
#include "platform/tools/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    tools::MemoryStream in(data, static_cast<uint32_t>(size));
    tools::MemoryStream out;
    // A failed import keeps what it wrote before; that must hold too.
    const bool imported = ImportTimeZoneRules(in, out);
    if (!imported && out.GetLength() == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
    // Each zone record is closed: as many ends as begins.
    size_t begins = 0, ends = 0;
    for (size_t at = 0; (at = text.find("Begin:TimeZones\n", at)) != std::string_view::npos; ++at) ++begins;
    for (size_t at = 0; (at = text.find("End:TimeZones\n", at)) != std::string_view::npos; ++at) ++ends;
    if (begins != ends) __builtin_trap();
    // And each reads back as a time zone with a period.
    for (size_t at = 0; begins != 0 && (at = text.find("Begin:TimeZones\n", at)) != std::string_view::npos;) {
        const size_t end = text.find("End:TimeZones\n", at) + 14;
        const std::string_view one = text.substr(at, end - at);
        tools::MemoryStream zoneText(one.data(), static_cast<uint32_t>(one.size()));
        TwTimeZone zone;
        TwObjectTextReader::ReadObject(zoneText, zone);
        if (zone.TimeZoneInfos.Count() == 0) __builtin_trap();
        at = end;
    }
    return 0;
}
