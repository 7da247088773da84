#include "platform/tools/text.h"

#include <algorithm>

namespace tools {

namespace {

template <class View>
View LeadingTrimmed(View text) noexcept {
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    return text.substr(first);
}

template <class View>
View TrailingTrimmed(View text) noexcept {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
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

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameNoCase);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace tools
