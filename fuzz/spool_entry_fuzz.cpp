// Spool files as delivery reads them back: parsing never crashes, and what
// parses formats to a file that parses back to the same entry (the reader
// takes a header line without its blank, the writer always writes one).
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
    const std::string written = mail::FormatSpoolEntry(entry);
    mail::SpoolEntry back;
    if (!mail::ParseSpoolEntry(written, back, why) || back.server != entry.server || back.recipient != entry.recipient ||
        back.sender != entry.sender || back.message != entry.message) {
        std::abort();
    }
    return 0;
}
