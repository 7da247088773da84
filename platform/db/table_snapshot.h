// The first rows of one table, copied for showing: the database file is
// opened read-only, the table name must be an identifier and is quoted, and
// rows, columns and the text of a field are capped, so a large or hostile
// file costs a bounded amount.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/row_cursor.h"

namespace db {

struct TableSnapshot {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;  // a field each column; NULL reads empty
    bool cut = false;                            // rows, columns or texts were left out
};

inline constexpr size_t kMaxSnapshotRows = 5000;
inline constexpr size_t kMaxSnapshotColumns = 32;
inline constexpr size_t kMaxSnapshotText = 256;         // bytes of one field, cut at a character
inline constexpr size_t kMaxSnapshotBytes = 16u << 20;  // of every field together: no row past it

// Fills out from the table of the existing database file path; out is
// replaced only on success. kBadName for a table that is no identifier,
// kOpenFailed for a file that cannot be opened, kBadStatement for a table
// that cannot be read, kStepFailed when reading its rows fails.
[[nodiscard]] DbStatus ReadTableSnapshot(const std::string& path, std::string_view table, TableSnapshot& out);

}  // namespace db
