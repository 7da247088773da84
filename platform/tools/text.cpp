/*
 * Trims blanks, compares texts without regard to ASCII case and reads yes/no words. The public
 * trims are thin calls to two templates that narrow a view from one end, so nothing is copied and
 * the result lives as long as the caller's text. ParseBool and StartsWithNoCase both rest on
 * EqualsNoCase.
 */
#include "platform/tools/text.h"

#include <algorithm>

namespace tools {

namespace {

bool IsLineBlank(int c) noexcept { return IsBlank(c) || c == '\r'; }

// The test for what to trim is a parameter, so TrimLine can pass IsLineBlank while the others keep
// IsBlank. It takes an int, which both char and char16_t convert to.
template <class View, class Trimmed = bool (*)(int) noexcept>
View LeadingTrimmed(View text, Trimmed trimmed = IsBlank) noexcept {
    size_t first = 0;
    while (first < text.size() && trimmed(text[first])) ++first;
    // first is at most the size, so substr cannot throw; a text of blanks alone gives an empty
    // view.
    return text.substr(first);
}

template <class View, class Trimmed = bool (*)(int) noexcept>
View TrailingTrimmed(View text, Trimmed trimmed = IsBlank) noexcept {
    size_t end = text.size();
    while (end > 0 && trimmed(text[end - 1])) --end;
    return text.substr(0, end);
}

char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(char a, char b) noexcept { return LowerAscii(a) == LowerAscii(b); }

}  // namespace

std::string_view TrimLeading(std::string_view text) noexcept { return LeadingTrimmed(text); }
std::string_view TrimTrailing(std::string_view text) noexcept { return TrailingTrimmed(text); }
std::string_view Trim(std::string_view text) noexcept { return LeadingTrimmed(TrailingTrimmed(text)); }
std::u16string_view TrimLeading(std::u16string_view text) noexcept { return LeadingTrimmed(text); }
std::u16string_view TrimTrailing(std::u16string_view text) noexcept { return TrailingTrimmed(text); }
std::u16string_view Trim(std::u16string_view text) noexcept { return LeadingTrimmed(TrailingTrimmed(text)); }
std::string_view TrimLine(std::string_view text) noexcept {
    return LeadingTrimmed(TrailingTrimmed(text, IsLineBlank), IsLineBlank);
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    // Given both end iterators, std::equal also returns false for different lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameNoCase);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::optional<bool> ParseBool(std::string_view text) noexcept {
    static constexpr std::string_view kTrue[] = {"true", "yes", "on", "1"};
    static constexpr std::string_view kFalse[] = {"false", "no", "off", "0"};
    for (std::string_view word : kTrue) {
        if (EqualsNoCase(text, word)) return true;
    }
    for (std::string_view word : kFalse) {
        if (EqualsNoCase(text, word)) return false;
    }
    // Nothing, rather than false, lets the caller tell an unknown word from a "no".
    return std::nullopt;
}

}  // namespace tools
