// Code points into and out of UTF-16 and UTF-8, on ICU's macros: the one
// place that joins and splits surrogate pairs and reads UTF-8 sequences.
// Whole texts convert between character sets in charset.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// U+D800..U+DFFF, which stand for no character on their own.
constexpr bool IsSurrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

// The code point that starts at text[at] (at < text.size()); at moves past
// it. A surrogate without its partner comes back as itself.
char32_t NextCodePoint(std::u16string_view text, size_t& at) noexcept;
// The code point of the UTF-8 sequence that starts at text[at] (at <
// text.size()); at moves past it. Each maximal ill-formed subpart (overlong
// forms, encoded surrogates and values past U+10FFFF included) reads as one
// U+FFFD, as Unicode recommends.
char32_t NextCodePoint(std::string_view text, size_t& at) noexcept;
// Writes a code point that is no surrogate as one or two units at out and
// moves out past them.
void PutUtf16(char16_t*& out, char32_t c) noexcept;
// Appends a code point that is no surrogate in UTF-8.
void AppendUtf8(std::string& out, char32_t c);
// Bytes of c in UTF-8; 0 for a surrogate or a value past U+10FFFF.
size_t Utf8Length(char32_t c) noexcept;

// Whole texts, the pair every UTF-8 conversion of the tree goes through.
// UTF-8 into out, which has room for text.size() units (every unit takes at
// least one byte); returns the units written. Ill-formed subparts read as
// NextCodePoint reads them.
size_t Utf8ToUtf16(std::string_view text, char16_t* out) noexcept;
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace tools
