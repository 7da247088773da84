/*
 * Decodes and encodes single code points with ICU's macros and builds the whole-text UTF-8 and
 * UTF-16 conversions from them. Both loops read with NextCodePoint, which moves the index past
 * what it read, and write with PutUtf16 or AppendUtf8. The writers check nothing, so surrogates
 * have to be ruled out before them.
 */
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
    // One unit up to U+FFFF, else a pair: U+1F600 writes D83D DE00 and moves out by two.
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

size_t Utf8ToUtf16(std::string_view text, char16_t* const out) noexcept {
    char16_t* end = out;
    for (size_t at = 0; at < text.size();) {
        // Most text is ASCII: a byte at a time, past the decoder.
        if (const auto b = static_cast<uint8_t>(text[at]); b < 0x80) {
            *end++ = b;
            ++at;
            continue;
        }
        PutUtf16(end, NextCodePoint(text, at));
    }
    return static_cast<size_t>(end - out);
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // A lower bound, exact for ASCII: a unit gives at least one byte.
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char32_t c = NextCodePoint(text, at);
        // An unpaired surrogate comes back as itself, and AppendUtf8 would encode it unchecked.
        AppendUtf8(out, IsSurrogate(c) ? kReplacementCharacter : c);
    }
    return out;
}

}  // namespace tools
