// Inside the layer: flowed text layouts kept between paints. A layout is
// made once per (text, font, paper width, outline) and handed out again
// until one of those changes; the least recently used go first once more
// than maxEntries layouts or maxCharacters characters are kept, so a view
// of many boxes shapes each title once and memory stays bounded.
// GUI thread only.
#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gui/geometry.h"

namespace gui {

class TextLayoutCache {
public:
    TextLayoutCache(size_t maxEntries, size_t maxCharacters) : maxEntries_(maxEntries), maxCharacters_(maxCharacters) {}

    using Layouts = std::vector<std::unique_ptr<QTextLayout>>;

    // Every line of text flowed into paper and contour, from the cache or
    // laid out now. Valid until the next call.
    const Layouts& Get(const QString& text, const QFont& font, Size paper, const std::vector<Point>& contour);

    // Whether those lines are kept, without using them.
    bool Holds(const QString& text, const QFont& font, Size paper, const std::vector<Point>& contour) const;
    size_t GetCount() const { return entries_.size(); }
    void Clear();

private:
    struct Key {
        QString text;
        QFont font;
        int32_t width = 0;
        int32_t height = 0;  // only with an outline: it cuts the lines there
        std::vector<Point> contour;
        size_t hash = 0;  // taken once: finding, adding and dropping an entry reuse it
        bool operator==(const Key& other) const;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const { return key.hash; }
    };
    struct Entry {
        Key key;
        Layouts layouts;
    };

    Key MakeKey(const QString& text, const QFont& font, Size paper, const std::vector<Point>& contour) const;
    // Whether the most recently used entry is the one for these: a view
    // fits a title and draws it right after, so most lookups end here.
    bool IsFront(const QString& text, const QFont& font, Size paper, const std::vector<Point>& contour) const;
    void Trim();

    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    size_t characters_ = 0;
    // The font's hash, kept while the same font comes (a copy shares its
    // data, which compares at once): hashing a font reads its families.
    mutable QFont hashedFont_;
    mutable size_t fontHash_ = 0;
    mutable bool fontHashed_ = false;
    const size_t maxEntries_;
    const size_t maxCharacters_;
};

}  // namespace gui
