/*
 * Edits a caller's 16-bit string in place and hands back the same reference, so calls can be
 * chained, as Trim does with its two halves; the prefix count only reads.
 */
#include "platform/tools/u16_text.h"

#include <algorithm>

namespace tools::u16 {

std::u16string& Append(std::u16string& text, std::u16string_view tail) {
    return text.append(tail);
}

std::u16string& Append(std::u16string& text, char16_t ch) {
    text.push_back(ch);
    return text;
}

std::u16string& Erase(std::u16string& text, size_t pos, size_t len) {
    // std::u16string::erase throws when pos is greater than the size, so such a pos is filtered
    // out here.
    if (pos < text.size()) text.erase(pos, len);
    return text;
}

std::u16string& TrimLeading(std::u16string& text, char16_t ch) {
    const size_t first = text.find_first_not_of(ch);
    // npos means that no other unit is left, and the text becomes empty.
    text.erase(0, first == std::u16string::npos ? text.size() : first);
    return text;
}

std::u16string& TrimTrailing(std::u16string& text, char16_t ch) {
    const size_t last = text.find_last_not_of(ch);
    text.resize(last == std::u16string::npos ? 0 : last + 1);
    return text;
}

std::u16string& Trim(std::u16string& text, char16_t ch) {
    return TrimLeading(TrimTrailing(text, ch), ch);
}

size_t CommonPrefixLength(std::u16string_view a, std::u16string_view b) {
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

}  // namespace tools::u16
