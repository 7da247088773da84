/*
 * Keeps a byte text inside a std::string and holds it to a length that fits 16 bits. Input is cut
 * before it is stored, or Cap trims the result right after, and the narrowing casts of positions
 * rely on that. Numbers are written through Decimal and read through ReadNumber, which leaves the
 * target type's range to its callers. ToUpper decodes UTF-8 through ICU, while the comparisons
 * work byte by byte and fold ASCII letters alone.
 */
#include "platform/tools/string.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tools {

namespace {

template <class N>
std::string Decimal(N n) {
    // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars
    // cannot run out of room and its error code needs no check. It writes no terminator, hence the
    // string built from the pointer range.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, res.ptr);
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads blanks, a sign and leading digits. The magnitude saturates well above
// every target range, so the caller's clamp sees any overflow.
struct NumberRead {
    bool negative = false;
    uint64_t magnitude = 0;
};

NumberRead ReadNumber(std::string_view s, bool allowMinus) {
    NumberRead r;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // When minus is not allowed, a '-' stays unread and stops the digit loop at once, so "-5"
    // gives magnitude 0.
    if (i < s.size() && (s[i] == '+' || (allowMinus && s[i] == '-'))) {
        r.negative = s[i] == '-';
        ++i;
    }
    constexpr uint64_t kCeiling = uint64_t{1} << 40;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        r.magnitude = r.magnitude * 10 + static_cast<uint64_t>(s[i] - '0');
        // Capping at every digit keeps the next step at no more than 10 * 2^40 + 9, so a digit run
        // of any length cannot wrap 64 bits.
        if (r.magnitude > kCeiling) r.magnitude = kCeiling;
    }
    return r;
}

template <class T>
T ClampSigned(NumberRead r) {
    constexpr int64_t lo = std::numeric_limits<T>::min();
    constexpr int64_t hi = std::numeric_limits<T>::max();
    // The magnitude is at most 2^40, so both the cast and the negation fit. For int16_t, "-40000"
    // becomes -40000 here and is clamped to -32768.
    int64_t v = r.negative ? -static_cast<int64_t>(r.magnitude) : static_cast<int64_t>(r.magnitude);
    return static_cast<T>(std::clamp(v, lo, hi));
}

}  // namespace

// A string_view must not be built from a null pointer, so null is sorted out first.
String::String(const char* text) : s_(text ? std::string_view(text).substr(0, kMaxLen) : std::string_view()) {}
String::String(std::string_view text) : s_(text.substr(0, kMaxLen)) {}
String::String(std::string text) : s_(std::move(text)) { Cap(); }
String::String(int32_t n) : s_(Decimal(n)) {}
String::String(uint32_t n) : s_(Decimal(n)) {}
String::String(int64_t n) : s_(Decimal(n)) {}
String::String(uint64_t n) : s_(Decimal(n)) {}

String& String::Assign(std::string_view text) {
    s_.assign(text.substr(0, kMaxLen));
    return *this;
}

String& String::Append(std::string_view text) {
    s_.append(text.substr(0, Room()));
    return *this;
}

String& String::Append(char ch) {
    if (Room() > 0) s_.push_back(ch);
    return *this;
}

String& String::AppendNumber(int32_t n) { return Append(Decimal(n)); }
String& String::AppendNumber(uint32_t n) { return Append(Decimal(n)); }
String& String::AppendNumber(int64_t n) { return Append(Decimal(n)); }
String& String::AppendNumber(uint64_t n) { return Append(Decimal(n)); }

String String::Copy(uint16_t pos, uint16_t len) const {
    // substr throws when pos lies beyond the size, so that case is answered here. The default len
    // of 65,535 needs no special case, as no text is longer.
    if (pos >= s_.size()) return String();
    return String(std::string_view(s_).substr(pos, len));
}

String& String::Erase(uint16_t pos, uint16_t len) {
    // Like substr, erase throws for a position beyond the size.
    if (pos < s_.size()) s_.erase(pos, len);
    return *this;
}

String& String::Fill(uint16_t n, char ch) {
    s_.assign(n, ch);
    return *this;
}

String& String::ToUpper() {
    std::string out;
    out.reserve(s_.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(s_.data());
    const int32_t len = static_cast<int32_t>(s_.size());
    int32_t i = 0;
    while (i < len) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, len, c);
        // U8_NEXT reports an ill-formed sequence as a negative c but still moves i forward, so the
        // loop progresses and the bytes from start to i are copied unchanged.
        if (c < 0) {
            out.append(s_, static_cast<size_t>(start), static_cast<size_t>(i - start));
            continue;
        }
        // U8_APPEND_UNSAFE checks no capacity; U8_MAX_LENGTH bytes hold any code point.
        uint8_t enc[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(enc, n, u_toupper(c));
        out.append(reinterpret_cast<const char*>(enc), static_cast<size_t>(n));
    }
    s_ = std::move(out);
    // Capitals may be longer than their small letters, so the result can exceed the limit.
    Cap();
    return *this;
}

uint16_t String::ReplaceFirst(std::string_view from, std::string_view to, uint16_t pos) {
    const uint16_t at = Search(from, pos);
    if (at == kNotFound) return kNotFound;
    // to may point into this text; take a copy before the text moves.
    const std::string replacement(to);
    s_.replace(at, from.size(), replacement);
    Cap();
    return at;
}

uint16_t String::Search(std::string_view text, uint16_t from) const {
    if (text.empty() || from >= s_.size()) return kNotFound;
    const size_t at = s_.find(text, from);
    // A non-empty match starts at 65,534 at the latest, so the cast loses nothing and cannot yield
    // kNotFound.
    return at == std::string::npos ? kNotFound : static_cast<uint16_t>(at);
}

uint16_t String::Search(char ch, uint16_t from) const {
    return Search(std::string_view(&ch, 1), from);
}

uint16_t String::GetTokenCount(char sep) const {
    if (s_.empty()) return 0;
    const size_t count = static_cast<size_t>(std::count(s_.begin(), s_.end(), sep)) + 1;
    // Without the minimum, 65,536 tokens would wrap to 0.
    return static_cast<uint16_t>(std::min<size_t>(count, 0xFFFF));
}

// Scans from the beginning on each call, skipping n separators. For token 1 of "a;b;c", start
// moves to 2, end is found at 3 and the result is "b". After a final separator start equals the
// size, which substr accepts and answers with an empty view.
String String::GetToken(uint16_t n, char sep) const {
    size_t start = 0;
    for (uint16_t i = 0; i < n; ++i) {
        const size_t next = s_.find(sep, start);
        if (next == std::string::npos) return String();
        start = next + 1;
    }
    const size_t end = s_.find(sep, start);
    return String(std::string_view(s_).substr(start, end == std::string::npos ? std::string::npos : end - start));
}

int String::CompareIgnoreCaseAscii(const char* text, uint16_t n) const {
    if (!text) text = "";
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared unsigned, so those of multi-byte characters sort after ASCII. Both
        // end checks below return at the terminator, which keeps i from running past the end of
        // text.
        const unsigned char b = static_cast<unsigned char>(AsciiLower(text[i]));
        if (i >= s_.size()) return b == 0 ? 0 : -1;
        if (b == 0) return 1;
        const unsigned char a = static_cast<unsigned char>(AsciiLower(s_[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

int16_t String::ToInt16() const { return ClampSigned<int16_t>(ReadNumber(s_, true)); }
int32_t String::ToInt32() const { return ClampSigned<int32_t>(ReadNumber(s_, true)); }

uint32_t String::ToUInt32() const {
    const NumberRead r = ReadNumber(s_, false);
    return static_cast<uint32_t>(std::min<uint64_t>(r.magnitude, std::numeric_limits<uint32_t>::max()));
}

namespace {

// One body serves 8-bit and 16-bit units. Equal sizes are required first, so one index is valid
// for both views.
template <class Char>
bool EqualsIgnoreAsciiCaseOf(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        Char x = a[i];
        Char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<Char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<Char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) { return EqualsIgnoreAsciiCaseOf(a, b); }
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) { return EqualsIgnoreAsciiCaseOf(a, b); }

}  // namespace tools
