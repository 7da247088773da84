// Table addresses handed to the desktop: parsing never crashes, and an
// accepted address names an identifier table of an absolute path and is
// made back into the same text.
#include "platform/db/table_address.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/db/identifiers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<db::TableAddress> address = db::ParseTableAddress(text);
    if (!address) return 0;
    if (address->path.empty() || address->path.front() != '/' || !db::IsIdentifier(address->table)) std::abort();
    if (db::MakeTableAddress(*address) != text) std::abort();
    return 0;
}
