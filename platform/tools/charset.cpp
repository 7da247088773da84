/*
 * Converts text between byte strings in a numbered character set and UTF-16. Windows-1252 is
 * computed from a small constant table, and codes 2 to 8 go through 256-entry tables that TableFor
 * builds with iconv on first use and keeps for the life of the process. Any other code, or one
 * whose table could not be built, is treated as UTF-8. Decoding into a caller's buffer relies on
 * MaxU16Length first, so its choice of branch has to stay in step with ToU16.
 */
#include "platform/tools/charset.h"

#include "platform/tools/code_point.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace tools {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// iconv names of codes 2..8, in code order.
constexpr std::array<const char*, 7> kIconvNames = {
    "MACINTOSH", "IBM437", "IBM850", "IBM860", "IBM861", "IBM863", "IBM865",
};

// --- Windows-1252 ----------------------------------------------------------

char32_t DecodeCp1252(uint8_t b) {
    // Outside 0x80..0x9F a byte is its own code point. Byte 0x85 takes entry 5, U+2026, while byte
    // 0x81 finds 0 and becomes the replacement character.
    if (b < 0x80 || b >= 0xA0) return b;
    const char16_t c = kCp1252High[b - 0x80];
    return c ? c : kReplacementCharacter;
}

int EncodeCp1252(char32_t c) {
    // Code points 0x80..0x9F are left out, so they fall through the search and give -1 rather than
    // a byte that would decode differently.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<int>(0x80 + i);
    return -1;
}

// --- Single-byte sets through iconv ----------------------------------------

// Built once per code by asking iconv for every byte; afterwards conversion
// is a table walk, so no iconv handle is shared between threads.
struct ByteTable {
    bool ok = false;
    size_t unitsPerByte = 1;  // 2 when some byte decodes above U+FFFF
    std::array<char32_t, 256> decode{};
    std::vector<std::pair<char32_t, uint8_t>> encode;  // sorted by code point
};

// On failure to open the converter, the table comes back with ok still false, which TableFor turns
// into a null pointer.
ByteTable BuildByteTable(const char* name) {
    ByteTable t;
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char outBytes[16];
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(outBytes);
        size_t inLeft = 1, outLeft = sizeof outBytes;
        // Returns the converter to its initial state, so a byte that failed cannot affect the next
        // one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const size_t produced = sizeof outBytes - outLeft;
        char32_t c = kReplacementCharacter;
        // Only a byte that yields exactly one UTF-32 unit counts; errors, no output or several
        // characters leave the replacement character.
        if (r != static_cast<size_t>(-1) && inLeft == 0 && produced == 4) {
            c = char32_t{outBytes[0]} | char32_t{outBytes[1]} << 8 | char32_t{outBytes[2]} << 16 |
                char32_t{outBytes[3]} << 24;
            if (c > 0x10FFFF) c = kReplacementCharacter;
        }
        t.decode[static_cast<size_t>(b)] = c;
        if (c > 0xFFFF) t.unitsPerByte = 2;
        // Undecodable bytes stay out of the reverse list, so U+FFFD is never encoded as one of
        // them.
        if (c != kReplacementCharacter) t.encode.emplace_back(c, static_cast<uint8_t>(b));
    }
    iconv_close(cd);
    // Where two bytes decode alike, the lower byte is the one written.
    std::stable_sort(t.encode.begin(), t.encode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    t.ok = true;
    return t;
}

const ByteTable* TableFor(uint16_t charset) {
    static std::array<std::once_flag, kIconvNames.size()> once;
    static std::array<ByteTable, kIconvNames.size()> tables;
    if (charset < 2 || charset >= 2 + kIconvNames.size()) return nullptr;
    const size_t i = charset - 2u;
    // Runs once per code even when threads race; a failed build is remembered too, and later calls
    // get null without asking iconv again.
    std::call_once(once[i], [i] { tables[i] = BuildByteTable(kIconvNames[i]); });
    return tables[i].ok ? &tables[i] : nullptr;
}

int EncodeByTable(const ByteTable& t, char32_t c) {
    auto it = std::lower_bound(t.encode.begin(), t.encode.end(), c,
                               [](const auto& e, char32_t v) { return e.first < v; });
    return it != t.encode.end() && it->first == c ? it->second : -1;
}

template <class Decode>
size_t DecodeBytes(std::string_view in, char16_t* const start, Decode&& decode) {
    char16_t* out = start;
    for (char ch : in) PutUtf16(out, decode(static_cast<uint8_t>(ch)));
    return static_cast<size_t>(out - start);
}

// Characters the set lacks, and unpaired surrogates, become '?'.
template <class Encode>
std::string EncodeBytes(std::u16string_view text, Encode&& encode) {
    std::string out;
    out.reserve(text.size());
    // NextCodePoint moves i on. A surrogate pair is one code point and so gives one byte or one
    // '?', which keeps the output within the reserved size.
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        const int b = IsSurrogate(c) ? -1 : encode(c);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

}  // namespace

bool IsSupportedCharset(uint16_t charset) {
    if (charset == kCharsetUtf8 || charset == kCharsetWindows1252) return true;
    return TableFor(charset) != nullptr;
}

size_t MaxU16Length(std::string_view bytes, uint16_t charset) {
    if (charset == kCharsetWindows1252) return bytes.size();
    if (const ByteTable* t = TableFor(charset)) return bytes.size() * t->unitsPerByte;
    // UTF-8 needs no more UTF-16 units than it has bytes: a four-byte sequence makes two units.
    return bytes.size();
}

// Writes no terminator and checks no bounds; out needs room for MaxU16Length units, and the return
// value is the count written.
size_t ToU16(std::string_view bytes, uint16_t charset, char16_t* out) {
    if (charset == kCharsetWindows1252) return DecodeBytes(bytes, out, DecodeCp1252);
    if (const ByteTable* t = TableFor(charset))
        return DecodeBytes(bytes, out, [t](uint8_t b) { return t->decode[b]; });
    // The system set, and the fallback for unknown or unavailable codes.
    return Utf8ToUtf16(bytes, out);
}

std::u16string ToU16(std::string_view bytes, uint16_t charset) {
    std::u16string text(MaxU16Length(bytes, charset), u'\0');
    text.resize(ToU16(bytes, charset, text.data()));
    return text;
}

std::string FromU16(std::u16string_view text, uint16_t charset) {
    if (charset == kCharsetWindows1252) return EncodeBytes(text, EncodeCp1252);
    if (const ByteTable* t = TableFor(charset))
        return EncodeBytes(text, [t](char32_t c) { return EncodeByTable(*t, c); });
    return Utf16ToUtf8(text);
}

}  // namespace tools
