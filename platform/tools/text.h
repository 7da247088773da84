// Small helpers over texts that every reader of settings, headers and
// exchange formats needs: blanks, trimming, ASCII case and yes/no words.
// Blanks are the space and the tab; letters outside ASCII keep their case.
// Trimming works on 8-bit and 16-bit views alike and returns a view into its
// argument; the in-place edits of a 16-bit text are in u16_text.h.
#pragma once

#include <optional>
#include <string_view>

namespace tools {

constexpr bool IsBlank(int c) noexcept { return c == ' ' || c == '\t'; }

std::string_view TrimLeading(std::string_view text) noexcept;
std::string_view TrimTrailing(std::string_view text) noexcept;
std::string_view Trim(std::string_view text) noexcept;
std::u16string_view TrimLeading(std::u16string_view text) noexcept;
std::u16string_view TrimTrailing(std::u16string_view text) noexcept;
std::u16string_view Trim(std::u16string_view text) noexcept;
// Trim for a line of a settings file: a carriage return that a CR LF line
// end leaves behind is trimmed with the blanks.
std::string_view TrimLine(std::string_view text) noexcept;

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;
bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept;

// "true", "yes", "on" or "1" is true, "false", "no", "off" or "0" false, in
// any case; anything else (blanks around a word included) is nothing.
std::optional<bool> ParseBool(std::string_view text) noexcept;

}  // namespace tools
