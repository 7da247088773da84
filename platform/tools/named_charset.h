// Character sets named by text, as files name them ("Shift_JIS",
// "ISO-8859-2", "KOI8-R"), through ICU's converters. A whole text decodes to
// UTF-16; a feed of bytes tells whether the last one left a character
// unfinished, so a reader can tell a separator or escape byte from the
// second byte of a character. Names are words a file gives: anything but
// letters, digits and "-_.:+" (or longer than kMaxNameLength) is refused
// before it reaches ICU. An instance belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct UConverter;

namespace tools {

class NamedCharset {
public:
    static constexpr size_t kMaxNameLength = 64;

    explicit NamedCharset(std::string_view name);
    NamedCharset(const NamedCharset&) = delete;
    NamedCharset& operator=(const NamedCharset&) = delete;
    ~NamedCharset();

    // False when the name is refused or names no set ICU has.
    bool IsKnown() const noexcept { return converter_ != nullptr; }
    // True when a character may take more than one byte.
    bool IsMultiByte() const noexcept;
    // The text in UTF-16; ill-formed bytes become U+FFFD. Restarts the feed.
    std::u16string Decode(std::string_view bytes);

    // The feed starts a new text.
    void Restart() noexcept;
    void Feed(std::string_view bytes);
    // True when the bytes fed so far end inside a character.
    bool InsideCharacter() const noexcept;

private:
    UConverter* converter_ = nullptr;
};

}  // namespace tools
