// The binding's 16-bit string: an immutable UTF-16 text behind a shared
// buffer, so copies are cheap and may cross threads freely. Positions are
// code units; every operation clamps what it is given and never reads past
// the end.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace binding {

class UString {
public:
    static constexpr int32_t kNotFound = -1;
    // Character-set codes for ToBytes/FromBytes.
    static constexpr uint16_t kCharsetWindows1252 = 1;
    static constexpr uint16_t kCharsetUtf8 = 9;

    UString() noexcept = default;
    // A null pointer gives the empty string.
    UString(const char16_t* text);  // NOLINT: literals convert on purpose
    UString(std::u16string_view text);
    UString(std::u16string&& text);

    // Converts 8-bit text of the given character set.
    static UString FromBytes(std::string_view bytes, uint16_t charset);
    std::string ToBytes(uint16_t charset) const;

    int32_t Length() const noexcept { return static_cast<int32_t>(View().size()); }
    bool IsEmpty() const noexcept { return !text_ || text_->empty(); }
    std::u16string_view View() const noexcept;
    // Always NUL-terminated.
    const char16_t* Data() const noexcept { return text_ ? text_->c_str() : u""; }
    // The unit at pos, or 0 outside the text.
    char16_t At(int32_t pos) const noexcept;

    // -1, 0 or 1 by code units; 0 exactly when both are equal.
    int32_t Compare(const UString& other) const noexcept;
    // Stable for the life of the process (and across processes).
    uint32_t Hash() const noexcept;

    // Position of the first occurrence at or after from, or kNotFound.
    int32_t Find(const UString& text, int32_t from = 0) const noexcept;
    int32_t Find(char16_t ch, int32_t from = 0) const noexcept;
    // Part of the text; start and length are clamped to the text, a negative
    // length means "to the end".
    UString Copy(int32_t start, int32_t length = -1) const;

    // Tokens are the pieces between separators; the empty text has none,
    // any other text one more than it has separators.
    int32_t TokenCount(char16_t separator) const noexcept;
    // Token n (from 0), or the empty string when there is no such token.
    UString Token(int32_t n, char16_t separator) const;

    UString Concat(const UString& tail) const;
    UString& operator+=(const UString& tail) { return *this = Concat(tail); }
    friend UString operator+(const UString& a, const UString& b) { return a.Concat(b); }

    friend bool operator==(const UString& a, const UString& b) noexcept {
        return a.View() == b.View();
    }
    friend std::strong_ordering operator<=>(const UString& a, const UString& b) noexcept {
        return a.Compare(b) <=> 0;
    }

private:
    std::shared_ptr<const std::u16string> text_;  // null for the empty text
};

// The tree's one conversion between UTF-8 texts and binding strings. Both are
// total: ill-formed bytes become U+FFFD, unpaired surrogates U+FFFD in UTF-8.
std::string Narrow(const UString& text);
UString Wide(std::string_view text);

struct UStringHash {
    size_t operator()(const UString& s) const noexcept { return s.Hash(); }
};

}  // namespace binding
