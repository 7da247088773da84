/*
 * Keeps flowed layouts in a list ordered by last use, with a hash index from each key to its list
 * node. Get tries the front entry, then the index, and only then lays the text out, adds it in
 * front and trims the back. The list, the index and the character count describe the same entries
 * and must change together. Keys are normalised first, so that requests which give the same lines
 * share one entry.
 */
#include "platform/gui/text_layout_cache.h"

#include <QHashFunctions>

#include <climits>
#include <utility>

#include "platform/gui/text_document.h"

namespace gui {

// The hash is left out because it follows from the compared fields. The cheap numbers come first,
// so most unequal keys never reach the text or font.
bool TextLayoutCache::Key::operator==(const Key& other) const {
    return width == other.width && height == other.height && text == other.text && font == other.font &&
           contour == other.contour;
}

namespace {

// Without an outline the paper's height changes nothing in the lines:
// every line is laid out, and what falls below is cut when drawn.
bool Outlined(const std::vector<Point>& contour) { return contour.size() >= 3; }

// Every width that means no wrapping becomes 0, so papers of width -5 and 0 share an entry.
int32_t KeyWidth(Size paper) { return paper.width > 0 ? paper.width : 0; }

int32_t KeyHeight(Size paper, const std::vector<Point>& contour) { return Outlined(contour) ? paper.height : 0; }

}  // namespace

TextLayoutCache::Key TextLayoutCache::MakeKey(const QString& text, const QFont& font, Size paper,
                                              const std::vector<Point>& contour) const {
    const bool outlined = Outlined(contour);
    Key key{text, font, KeyWidth(paper), KeyHeight(paper, contour), outlined ? contour : std::vector<Point>()};
    // The font hash is worked out again only when the font differs from the last one.
    if (!fontHashed_ || !(font == hashedFont_)) {
        hashedFont_ = font;
        fontHash_ = qHash(font);
        fontHashed_ = true;
    }
    size_t seed = qHash(key.text);
    const auto mix = [&seed](size_t v) { seed ^= v + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2); };
    mix(fontHash_);
    mix(static_cast<size_t>(static_cast<uint32_t>(key.width)));
    mix(static_cast<size_t>(static_cast<uint32_t>(key.height)));
    // Each point fills one 64-bit value, x above y: (1, 2) gives 0x0000000100000002. Going through
    // uint32_t keeps a negative y from spreading its sign bits over x.
    for (const Point& p : key.contour)
        mix((static_cast<size_t>(static_cast<uint32_t>(p.x)) << 32) ^ static_cast<uint32_t>(p.y));
    key.hash = seed;
    return key;
}

// Compares in place, without building a key, so a hit costs no hashing and no copy of the outline.
// It must normalise its arguments just as MakeKey does.
bool TextLayoutCache::IsFront(const QString& text, const QFont& font, Size paper,
                              const std::vector<Point>& contour) const {
    if (entries_.empty()) return false;
    const Key& front = entries_.front().key;
    if (front.width != KeyWidth(paper) || front.height != KeyHeight(paper, contour) || front.text != text)
        return false;
    if (Outlined(contour) ? front.contour != contour : !front.contour.empty()) return false;
    return front.font == font;
}

// Leaves the order of use alone, so asking does not save an entry from being dropped.
bool TextLayoutCache::Holds(const QString& text, const QFont& font, Size paper,
                            const std::vector<Point>& contour) const {
    return IsFront(text, font, paper, contour) || index_.contains(MakeKey(text, font, paper, contour));
}

const TextLayoutCache::Layouts& TextLayoutCache::Get(const QString& text, const QFont& font, Size paper,
                                                     const std::vector<Point>& contour) {
    if (IsFront(text, font, paper, contour)) return entries_.front().layouts;
    Key key = MakeKey(text, font, paper, contour);
    if (const auto found = index_.find(key); found != index_.end()) {
        // Splicing moves the node without copying it, so the iterator in the index stays valid.
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->layouts;
    }
    // All lines are laid out, whatever the height of the current drawing, and the glyph shapes are
    // kept for the next one.
    Layouts layouts =
        FlowParagraphs(SplitParagraphs(text), font, {key.width, paper.height}, key.contour, INT_MAX, true);
    characters_ += static_cast<size_t>(text.size());
    // The list takes a copy of the key and the index the original, and the entry must be in front
    // before begin() is stored.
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
        // The index is cleared by the entry's own key, so this comes before the entry is popped.
        Entry& last = entries_.back();
        characters_ -= static_cast<size_t>(last.key.text.size());
        index_.erase(last.key);
        entries_.pop_back();
    }
}

}  // namespace gui
