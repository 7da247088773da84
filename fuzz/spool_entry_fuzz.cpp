// Spool files as delivery reads them back: parsing never crashes, and what
// parses formats back to the same bytes.
//
// Input: the bytes of a spool file.
#include "platform/mail/spool.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mail::SpoolEntry entry;
    std::string why;
    if (!mail::ParseSpoolEntry(bytes, entry, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (mail::FormatSpoolEntry(entry) != bytes) std::abort();
    return 0;
}
