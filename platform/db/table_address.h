// The address of one table of a database file, as the schedule hands it to
// the desktop: "file://" and the file's absolute path, then "#db:Table;" and
// the table's name. The path is taken as written (no escapes); the table
// must be an identifier, so it can only ever name a table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace db {

struct TableAddress {
    std::string path;
    std::string table;
};

inline constexpr char kTablePart[] = "db:Table;";
// Longer addresses are refused.
inline constexpr size_t kMaxTableAddress = 4096;

// "file://" + path + "#" + kTablePart + table.
std::string MakeTableAddress(const TableAddress& address);
// Nothing for another scheme, a relative or empty path, a control
// character, another part after "#" or a table that is no identifier.
std::optional<TableAddress> ParseTableAddress(std::string_view text);

}  // namespace db
