#include "platform/tools/charset.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace tools {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kUnpaired = 0xFFFFFFFF;  // marks a lone surrogate while encoding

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

// Decoders write straight into the caller's buffer (sized by MaxU16Length).
void PutCodePoint(char16_t*& out, char32_t c) {
    if (c < 0x10000) {
        *out++ = static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Walks UTF-16 as code points; a lone surrogate yields kUnpaired.
template <class F>
void ForEachCodePoint(std::u16string_view text, F&& f) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            f(0x10000 + ((u - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            f(kUnpaired);
        } else {
            f(u);
        }
    }
}

// --- UTF-8 ---------------------------------------------------------------

// Each maximal ill-formed subpart becomes one U+FFFD, as Unicode recommends.
// Every unit takes at least one byte (a 4-byte sequence gives two units).
size_t DecodeUtf8(std::string_view in, char16_t* const start) {
    char16_t* out = start;
    const auto* s = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i++];
        if (b < 0x80) {
            *out++ = b;
            continue;
        }
        size_t need;
        char32_t c;
        uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            *out++ = static_cast<char16_t>(kReplacement);
            continue;
        }
        bool ok = true;
        for (size_t k = 0; k < need; ++k) {
            const uint8_t lower = k == 0 ? lo : 0x80;
            const uint8_t upper = k == 0 ? hi : 0xBF;
            if (i >= n || s[i] < lower || s[i] > upper) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[i++] & 0x3F);
        }
        PutCodePoint(out, ok ? c : kReplacement);
    }
    return static_cast<size_t>(out - start);
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&out](char32_t c) {
        if (c == kUnpaired) c = kReplacement;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    });
    return out;
}

// --- Windows-1252 ----------------------------------------------------------

char32_t DecodeCp1252(uint8_t b) {
    if (b < 0x80 || b >= 0xA0) return b;
    const char16_t c = kCp1252High[b - 0x80];
    return c ? c : kReplacement;
}

int EncodeCp1252(char32_t c) {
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
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const size_t produced = sizeof outBytes - outLeft;
        char32_t c = kReplacement;
        if (r != static_cast<size_t>(-1) && inLeft == 0 && produced == 4) {
            c = char32_t{outBytes[0]} | char32_t{outBytes[1]} << 8 | char32_t{outBytes[2]} << 16 |
                char32_t{outBytes[3]} << 24;
            if (c > 0x10FFFF) c = kReplacement;
        }
        t.decode[static_cast<size_t>(b)] = c;
        if (c > 0xFFFF) t.unitsPerByte = 2;
        if (c != kReplacement) t.encode.emplace_back(c, static_cast<uint8_t>(b));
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
    for (char ch : in) PutCodePoint(out, decode(static_cast<uint8_t>(ch)));
    return static_cast<size_t>(out - start);
}

template <class Encode>
std::string EncodeBytes(std::u16string_view text, Encode&& encode) {
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) {
        const int b = c == kUnpaired ? -1 : encode(c);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    });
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
    return bytes.size();
}

size_t ToU16(std::string_view bytes, uint16_t charset, char16_t* out) {
    if (charset == kCharsetWindows1252) return DecodeBytes(bytes, out, DecodeCp1252);
    if (const ByteTable* t = TableFor(charset))
        return DecodeBytes(bytes, out, [t](uint8_t b) { return t->decode[b]; });
    // The system set, and the fallback for unknown or unavailable codes.
    return DecodeUtf8(bytes, out);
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
    return EncodeUtf8(text);
}

}  // namespace tools
