/*
 * Reads per-server settings from a profile, choosing the section by server name and falling back
 * to wildcard sections. Each typed read goes through ReadText, which finds the section and then
 * the key, and the caller's output is written only on success.
 */
#include "rox/RoxServerProfile.h"

#include "platform/os2/profile_name.h"

#include <algorithm>

namespace {

// Numbers read from the profile stop growing here.
constexpr int32_t kMaxNumber = 1000000;

}  // namespace

std::unique_ptr<RoxServerProfile> RoxServerProfile::Open() {
    const std::optional<std::string> name = os2::ResolveProfileName(std::nullopt, kBaseName);
    if (!name) return nullptr;
    std::unique_ptr<os2::ProfileFile> file = os2::ProfileFile::Open(*name);
    return file ? std::make_unique<RoxServerProfile>(std::move(file)) : nullptr;
}

bool RoxServerProfile::HasSection(const std::string& section) {
    if (!os2::ProfileFile::IsValidSectionName(section)) return false;
    return file_->ListKeys(section).has_value();
}

// The exact name is tried first, then ever wider patterns: a.b.c leads to *.b.c and then *.c. The
// search ends there, so a lone * is never tried.
std::optional<std::string> RoxServerProfile::FindServerSection(std::string_view name) {
    if (name.empty() || name.size() > kMaxValueBytes) return std::nullopt;
    std::string current(name);
    for (;;) {
        if (HasSection(current)) return current;
        const size_t first = current.find_first_not_of("*.");
        if (first == std::string::npos) return std::nullopt;
        const size_t dot = current.find('.', first + 1);
        if (dot == std::string::npos) return std::nullopt;
        // Puts the star just before the dot and cuts what precedes it: in *.b.c the b at index 2
        // becomes the star and two characters go, leaving *.c.
        current[dot - 1] = '*';
        current.erase(0, dot - 1);
    }
}

bool RoxServerProfile::ReadText(std::string_view name, const char* key, std::string& out) {
    // Only the first section found counts; a key missing there is not sought in a wider one.
    const std::optional<std::string> section = FindServerSection(name);
    if (!section) return false;
    const std::optional<std::string> value = file_->ReadString(*section, key);
    if (!value || value->empty() || value->size() > kMaxValueBytes) return false;
    out = *value;
    return true;
}

// Takes the leading digits and ignores the rest: 30s gives 30, while text that starts with no
// digit gives 0 and still returns true.
bool RoxServerProfile::ReadNumber(std::string_view name, const char* key, int32_t& out) {
    std::string text;
    if (!ReadText(name, key, text)) return false;
    int32_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        // Capping at every digit keeps the product within int32_t: it never exceeds 10000009.
        number = std::min(kMaxNumber, number * 10 + (c - '0'));
    }
    out = number;
    return true;
}

bool RoxServerProfile::ReadServerUrl(std::string_view name, std::string& out) { return ReadText(name, kUrlKey, out); }

bool RoxServerProfile::ReadServerExecutable(std::string_view name, std::string& out) {
    return ReadText(name, kExecutableKey, out);
}

bool RoxServerProfile::ReadServerRetry(std::string_view name, int32_t& out) { return ReadNumber(name, kRetryKey, out); }

bool RoxServerProfile::ReadServerTimeout(std::string_view name, int32_t& out) {
    return ReadNumber(name, kTimeoutKey, out);
}
