/*
 * Joins a database path and a table name into one address text and splits it back; only the
 * splitting checks its input, so an address built from a relative path or a bad table name is
 * refused when parsed.
 */
#include "platform/db/table_address.h"

#include "platform/db/identifiers.h"

namespace db {

namespace {
constexpr std::string_view kFileScheme = "file://";
}  // namespace

std::string MakeTableAddress(const TableAddress& address) {
    return std::string(kFileScheme) + address.path + "#" + kTablePart + address.table;
}

std::optional<TableAddress> ParseTableAddress(std::string_view text) {
    if (text.size() > kMaxTableAddress || !text.starts_with(kFileScheme)) return std::nullopt;
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up, as in UTF-8 paths, would be negative where char is
        // signed and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    // The table part holds no "#": the last one starts it, whatever the path holds.
    const size_t hash = text.rfind('#');
    if (hash == std::string_view::npos || hash < kFileScheme.size()) return std::nullopt;
    // For the path /a#1.sqlite the last # is at 18, and 18 - 7 gives its 11 bytes.
    const std::string_view path = text.substr(kFileScheme.size(), hash - kFileScheme.size());
    const std::string_view part = text.substr(hash + 1);
    if (path.empty() || path.front() != '/' || !part.starts_with(kTablePart)) return std::nullopt;
    const std::string_view table = part.substr(std::string_view(kTablePart).size());
    if (!IsIdentifier(table)) return std::nullopt;
    return TableAddress{std::string(path), std::string(table)};
}

}  // namespace db
