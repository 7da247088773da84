#include "platform/gui/text_layout_cache.h"

#include <QHashFunctions>

#include <climits>
#include <utility>

#include "platform/gui/text_document.h"

namespace gui {

bool TextLayoutCache::Key::operator==(const Key& other) const {
    return width == other.width && height == other.height && text == other.text && font == other.font &&
           contour == other.contour;
}

size_t TextLayoutCache::KeyHash::operator()(const Key& key) const {
    size_t seed = qHash(key.text);
    const auto mix = [&seed](size_t v) { seed ^= v + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2); };
    mix(qHash(key.font));
    mix(static_cast<size_t>(static_cast<uint32_t>(key.width)));
    mix(static_cast<size_t>(static_cast<uint32_t>(key.height)));
    for (const Point& p : key.contour)
        mix((static_cast<size_t>(static_cast<uint32_t>(p.x)) << 32) ^ static_cast<uint32_t>(p.y));
    return seed;
}

TextLayoutCache::Key TextLayoutCache::MakeKey(const QString& text, const QFont& font, Size paper,
                                              const std::vector<Point>& contour) {
    // Without an outline the paper's height changes nothing in the lines:
    // every line is laid out, and what falls below is cut when drawn.
    const bool outlined = contour.size() >= 3;
    return Key{text, font, paper.width > 0 ? paper.width : 0, outlined ? paper.height : 0,
               outlined ? contour : std::vector<Point>()};
}

bool TextLayoutCache::Holds(const QString& text, const QFont& font, Size paper,
                            const std::vector<Point>& contour) const {
    return index_.contains(MakeKey(text, font, paper, contour));
}

const TextLayoutCache::Layouts& TextLayoutCache::Get(const QString& text, const QFont& font, Size paper,
                                                     const std::vector<Point>& contour) {
    Key key = MakeKey(text, font, paper, contour);
    if (const auto found = index_.find(key); found != index_.end()) {
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->layouts;
    }
    Layouts layouts =
        FlowParagraphs(SplitParagraphs(text), font, {key.width, paper.height}, key.contour, INT_MAX, true);
    characters_ += static_cast<size_t>(text.size());
    entries_.push_front(Entry{key, std::move(layouts)});
    index_.emplace(std::move(key), entries_.begin());
    Trim();
    return entries_.front().layouts;
}

void TextLayoutCache::Clear() {
    index_.clear();
    entries_.clear();
    characters_ = 0;
}

void TextLayoutCache::Trim() {
    // The newest entry stays even alone over the bound: it is about to be drawn.
    while (entries_.size() > 1 && (entries_.size() > maxEntries_ || characters_ > maxCharacters_)) {
        Entry& last = entries_.back();
        characters_ -= static_cast<size_t>(last.key.text.size());
        index_.erase(last.key);
        entries_.pop_back();
    }
}

}  // namespace gui
