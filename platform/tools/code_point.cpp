#include "platform/tools/code_point.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tools {

char32_t NextCodePoint(std::u16string_view text, size_t& at) noexcept {
    UChar32 c;
    U16_NEXT(text.data(), at, text.size(), c);
    return static_cast<char32_t>(c);
}

char32_t NextCodePoint(std::string_view text, size_t& at) noexcept {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, at, text.size(), c);
    return static_cast<char32_t>(c);
}

void PutUtf16(char16_t*& out, char32_t c) noexcept {
    size_t written = 0;
    U16_APPEND_UNSAFE(out, written, c);
    out += written;
}

void AppendUtf8(std::string& out, char32_t c) {
    uint8_t bytes[U8_MAX_LENGTH];
    size_t written = 0;
    U8_APPEND_UNSAFE(bytes, written, c);
    out.append(reinterpret_cast<const char*>(bytes), written);
}

size_t Utf8Length(char32_t c) noexcept { return static_cast<size_t>(U8_LENGTH(c)); }

}  // namespace tools
