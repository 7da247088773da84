/*
 * Checks names byte by byte against fixed ASCII rules, independent of the locale; QuoteIdentifier
 * does no checking itself, so IsIdentifier must come first.
 */
#include "platform/db/identifiers.h"

namespace db {

namespace {
constexpr size_t kMaxIdentifier = 64;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool IsIdentifier(std::string_view name) noexcept {
    if (name.empty() || name.size() > kMaxIdentifier || !IsLetter(name.front())) return false;
    for (const char c : name) {
        if (!IsLetter(c) && !IsDigit(c)) return false;
    }
    return true;
}

std::string QuoteIdentifier(std::string_view name) {
    // Validated names hold no quote; quoting still keeps keywords apart.
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('"');
    quoted.append(name);
    quoted.push_back('"');
    return quoted;
}

bool IsDataSourceName(std::string_view name) noexcept {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
        // refused as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

}  // namespace db
