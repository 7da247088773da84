/*
 * Compiles a pattern once with RE2 and then searches texts for its first match. The constructor
 * leaves re_ null whenever it refuses a pattern, and Search tests that before anything else. The
 * String overload widens its positions, calls the string_view one and narrows the results.
 */
#include "platform/tools/text_search.h"

#include <algorithm>
#include <atomic>

#include <re2/re2.h>

#include "platform/tools/string.h"

namespace tools {

namespace {

constexpr size_t kDefaultPatternLimit = 1000;
// Relaxed order is enough, as the limit is a single value that publishes no other data. A change
// affects searchers built later, not existing ones.
std::atomic<size_t> g_patternLimit{kDefaultPatternLimit};

}  // namespace

void SetSearchPatternLimit(size_t bytes) { g_patternLimit.store(bytes, std::memory_order_relaxed); }
size_t GetSearchPatternLimit() { return g_patternLimit.load(std::memory_order_relaxed); }

TextSearcher::TextSearcher(std::string_view pattern, uint16_t kind, bool caseSensitive) {
    if (kind != kKindRegex || pattern.size() > GetSearchPatternLimit()) return;
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(kMaxPatternMemory);
    options.set_case_sensitive(caseSensitive);
    auto re = std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (re->ok()) re_ = std::move(re);
}

// Defined here, where RE2 is a complete type; the header just declares it, and unique_ptr needs
// the full type to delete it.
TextSearcher::~TextSearcher() = default;
TextSearcher::TextSearcher(TextSearcher&&) noexcept = default;
TextSearcher& TextSearcher::operator=(TextSearcher&&) noexcept = default;

bool TextSearcher::Search(std::string_view text, size_t start, size_t end, size_t& matchStart,
                          size_t& matchEnd) const {
    if (!re_) return false;
    // Clamping comes before the comparison, so a start beyond the text also ends as "no match".
    end = std::min(end, text.size());
    if (start > end) return false;
    re2::StringPiece whole(text.data(), text.size());
    re2::StringPiece match;
    if (!re_->Match(whole, start, end, RE2::UNANCHORED, &match, 1)) return false;
    // An empty match may come back without a data pointer; it sits at start then.
    matchStart = match.data() ? static_cast<size_t>(match.data() - text.data()) : start;
    matchEnd = matchStart + match.size();
    return true;
}

bool TextSearcher::Search(const String& text, uint16_t start, uint16_t end, uint16_t& matchStart,
                          uint16_t& matchEnd) const {
    size_t s = 0, e = 0;
    if (!Search(text.view(), start, end, s, e)) return false;
    // The offsets lie within a String of at most 65,535 bytes, so they fit. On failure the
    // caller's variables stay untouched.
    matchStart = static_cast<uint16_t>(s);
    matchEnd = static_cast<uint16_t>(e);
    return true;
}

}  // namespace tools
