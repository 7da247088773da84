// The 8-bit text of the tools layer: bytes in the system character set
// (UTF-8), with 16-bit lengths and positions. kNotFound (0xFFFF) means "not
// found" as a result and "up to the end" as a length.
// Invariant: a text never holds more than kMaxLen (65,535) bytes. Every
// operation that would grow it further keeps the first kMaxLen bytes and drops
// the rest (a byte cut, which may split a multi-byte character).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

class String {
public:
    static constexpr uint16_t kNotFound = 0xFFFF;
    static constexpr size_t kMaxLen = 0xFFFF;

    String() = default;
    String(const char* text);  // null reads as empty
    String(std::string_view text);
    String(std::string text);
    // Decimal form of a number.
    explicit String(int32_t n);
    explicit String(uint32_t n);
    explicit String(int64_t n);
    explicit String(uint64_t n);
    // A char or bool would silently become a number; say what is meant instead.
    String(char) = delete;
    String(bool) = delete;

    uint16_t Len() const { return static_cast<uint16_t>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    const std::string& str() const { return s_; }
    std::string_view view() const { return s_; }
    const char* c_str() const { return s_.c_str(); }
    operator std::string_view() const { return s_; }
    // The byte at pos, or '\0' past the end.
    char operator[](uint16_t pos) const { return pos < s_.size() ? s_[pos] : '\0'; }

    String& Assign(std::string_view text);
    String& Append(std::string_view text);
    String& Append(char ch);
    String& AppendNumber(int32_t n);
    String& AppendNumber(uint32_t n);
    String& AppendNumber(int64_t n);
    String& AppendNumber(uint64_t n);
    String& operator+=(std::string_view text) { return Append(text); }
    String& operator+=(char ch) { return Append(ch); }
    void Clear() { s_.clear(); }

    // The part from pos of at most len bytes; empty when pos is past the end.
    String Copy(uint16_t pos, uint16_t len = kNotFound) const;
    // Removes at most len bytes from pos; nothing when pos is past the end.
    String& Erase(uint16_t pos = 0, uint16_t len = kNotFound);
    // Makes the text n copies of ch.
    String& Fill(uint16_t n, char ch);
    // Upper-cases every well-formed UTF-8 character by its simple Unicode
    // mapping (locale-free); ill-formed bytes are kept as they are.
    String& ToUpper();
    // Replaces the first occurrence of from at or after pos with to.
    // Returns where it was replaced, kNotFound when from does not occur or is empty.
    uint16_t ReplaceFirst(std::string_view from, std::string_view to, uint16_t pos = 0);

    // Position of the first occurrence at or after from; kNotFound when absent.
    // An empty text is never found (so kNotFound never doubles as a position).
    uint16_t Search(std::string_view text, uint16_t from = 0) const;
    uint16_t Search(char ch, uint16_t from = 0) const;

    // Tokens are split at every sep: "" has none, "a;b" and "a;" have two.
    // The count saturates at 65,535 (only a text of 65,535 separators has
    // more, and its extra token is empty).
    uint16_t GetTokenCount(char sep) const;
    // Token n (from 0); empty beyond the last.
    String GetToken(uint16_t n, char sep) const;

    // Compares at most n bytes with an ASCII text, ASCII letters regardless of
    // case; the end of either text sorts before any byte. <0, 0 (equal) or >0.
    int CompareIgnoreCaseAscii(const char* text, uint16_t n = kNotFound) const;

    // Leading decimal digits after optional blanks (space, tab) and sign ('+'
    // for all, '-' for the signed reads). No digits read as 0. A value beyond
    // the type's range saturates at its minimum or maximum.
    int16_t ToInt16() const;
    uint32_t ToUInt32() const;
    int32_t ToInt32() const;

    friend bool operator==(const String& a, const String& b) { return a.s_ == b.s_; }
    friend bool operator==(const String& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const String& a, const char* b) {
        return a.view() == std::string_view(b ? b : "");
    }
    friend bool operator==(const String& a, const std::string& b) { return a.s_ == b; }

private:
    size_t Room() const { return kMaxLen - s_.size(); }
    void Cap() {
        if (s_.size() > kMaxLen) s_.resize(kMaxLen);
    }

    std::string s_;
};

// Equal texts when ASCII letters match regardless of case (other units exactly).
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);

}  // namespace tools
