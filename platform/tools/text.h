// Small helpers over texts that every reader of settings, headers and
// exchange formats needs: blanks, trimming and ASCII case. Blanks are the
// space and the tab; letters outside ASCII keep their case. Trimming works on
// 8-bit and 16-bit views alike and returns a view into its argument; the
// in-place edits of a 16-bit text are in u16_text.h.
#pragma once

#include <string_view>

namespace tools {

constexpr bool IsBlank(int c) noexcept { return c == ' ' || c == '\t'; }

std::string_view TrimLeading(std::string_view text) noexcept;
std::string_view TrimTrailing(std::string_view text) noexcept;
std::string_view Trim(std::string_view text) noexcept;
std::u16string_view TrimLeading(std::u16string_view text) noexcept;
std::u16string_view TrimTrailing(std::u16string_view text) noexcept;
std::u16string_view Trim(std::u16string_view text) noexcept;

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;
bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept;

}  // namespace tools
