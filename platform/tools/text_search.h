// Pattern search over 8-bit texts for the filters' pattern operator. Kind 1 is
// a regular expression in RE2 syntax over UTF-8; RE2 runs in linear time, so a
// pattern from a client cannot stall the server. Patterns longer than the
// process's limit (SetSearchPatternLimit) or that do not compile make an
// invalid searcher, which finds nothing; nothing is thrown or logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace re2 {
class RE2;
}

namespace tools {

class String;

// Longest pattern, in bytes, a searcher accepts. Default 1000.
void SetSearchPatternLimit(size_t bytes);
size_t GetSearchPatternLimit();

class TextSearcher {
public:
    static constexpr uint16_t kKindRegex = 1;
    // Memory one compiled pattern may use (RE2 max_mem), including the search
    // caches; a pattern that needs more is invalid.
    static constexpr int64_t kMaxPatternMemory = 8 << 20;

    // Any kind but kKindRegex makes an invalid searcher.
    TextSearcher(std::string_view pattern, uint16_t kind, bool caseSensitive);
    ~TextSearcher();
    TextSearcher(TextSearcher&&) noexcept;
    TextSearcher& operator=(TextSearcher&&) noexcept;

    bool IsValid() const { return re_ != nullptr; }

    // Finds the first match inside text[start, end) (end is clamped to the
    // text's size). The bytes outside the range are context: '^' does not
    // match at a start above 0, '$' not at an end before the text's end.
    // matchEnd is one past the match's last byte. False when nothing matches,
    // start > end, or the searcher is invalid.
    bool Search(std::string_view text, size_t start, size_t end, size_t& matchStart, size_t& matchEnd) const;
    // The same over a tools::String; end may be String::kNotFound (to the end).
    // A match that ends a 65,535-byte text has matchEnd 65,535.
    bool Search(const String& text, uint16_t start, uint16_t end, uint16_t& matchStart, uint16_t& matchEnd) const;

private:
    std::unique_ptr<re2::RE2> re_;  // null when invalid
};

}  // namespace tools
