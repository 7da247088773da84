// Names that reach SQL text or the file system from settings: table and
// column names become quoted identifiers only after validation; a data-source
// name is a plain file name.
#pragma once

#include <string>
#include <string_view>

namespace db {

// Letters, digits and "_", not starting with a digit, at most 64 characters.
bool IsIdentifier(std::string_view name) noexcept;
// name in double quotes; only for names IsIdentifier accepts.
std::string QuoteIdentifier(std::string_view name);
// Not empty, no path separator, no control character, not "." or "..".
bool IsDataSourceName(std::string_view name) noexcept;

}  // namespace db
