// Conversion between 8-bit texts and 16-bit (UTF-16) texts by character-set
// code: 9 is the system set (UTF-8), 1 Windows-1252, 2..8 the single-byte sets
// MACINTOSH, IBM437, IBM850, IBM860, IBM861, IBM863, IBM865.
// Both directions are total: ill-formed input bytes become U+FFFD, characters
// the target set lacks (and unpaired surrogates) become '?' (U+FFFD in UTF-8).
// An unknown code converts as UTF-8, the system set; IsSupportedCharset tells
// a caller that must refuse unknown codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

constexpr uint16_t kCharsetWindows1252 = 1;
constexpr uint16_t kCharsetMacintosh = 2;
constexpr uint16_t kCharsetIbm437 = 3;
constexpr uint16_t kCharsetIbm850 = 4;
constexpr uint16_t kCharsetIbm860 = 5;
constexpr uint16_t kCharsetIbm861 = 6;
constexpr uint16_t kCharsetIbm863 = 7;
constexpr uint16_t kCharsetIbm865 = 8;
constexpr uint16_t kCharsetUtf8 = 9;

// True for the codes above whose conversion is available on this system.
bool IsSupportedCharset(uint16_t charset);

std::u16string ToU16(std::string_view bytes, uint16_t charset);
// The most units ToU16 gives for bytes.
size_t MaxU16Length(std::string_view bytes, uint16_t charset);
// ToU16 into out, which has room for MaxU16Length(bytes, charset) units;
// returns the number of units written.
size_t ToU16(std::string_view bytes, uint16_t charset, char16_t* out);
std::string FromU16(std::u16string_view text, uint16_t charset);

}  // namespace tools
