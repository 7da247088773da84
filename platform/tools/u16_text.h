// Helpers over 16-bit texts (std::u16string): the few edits the 16-bit text of
// the tools layer offers. Positions are code units; none of these throws for a
// position past the end. Conversion to and from 8-bit text is in charset.h,
// code points in code_point.h, blank trimming of views in text.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tools::u16 {

std::u16string& Append(std::u16string& text, std::u16string_view tail);
std::u16string& Append(std::u16string& text, char16_t ch);
// Removes at most len units from pos; nothing when pos is past the end.
std::u16string& Erase(std::u16string& text, size_t pos, size_t len = std::u16string::npos);
// Remove every ch at the start, at the end, or at both ends.
std::u16string& TrimLeading(std::u16string& text, char16_t ch);
std::u16string& TrimTrailing(std::u16string& text, char16_t ch);
std::u16string& Trim(std::u16string& text, char16_t ch);
// Number of code units the two texts share from their start.
size_t CommonPrefixLength(std::u16string_view a, std::u16string_view b);

}  // namespace tools::u16
