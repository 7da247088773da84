/*
 * Keeps an area as a list of rectangles and leaves the set arithmetic to QRegion: each change
 * converts the list, applies one operation and converts the result back, which leaves the
 * rectangles disjoint.
 */
#include "platform/gui/region.h"

#include <QRegion>

namespace gui {

namespace {

// Built from corners, since both types count the right and bottom edges as inside: 0 to 9 is ten
// pixels wide and comes back as 9.
QRect ToQRect(const Rect& r) {
    return r.IsEmpty() ? QRect() : QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

QRegion ToQRegion(const std::vector<Rect>& rects) {
    QRegion region;
    for (const Rect& r : rects) region += ToQRect(r);
    return region;
}

std::vector<Rect> FromQRegion(const QRegion& region) {
    std::vector<Rect> rects;
    for (const QRect& r : region) rects.push_back(Rect{r.left(), r.top(), r.right(), r.bottom()});
    return rects;
}

}  // namespace

Region::Region(const Rect& rect) {
    if (!rect.IsEmpty()) rects_.push_back(rect);
}

Region& Region::Union(const Rect& rect) {
    rects_ = FromQRegion(ToQRegion(rects_) + ToQRect(rect));
    return *this;
}

Region& Region::Exclude(const Rect& rect) {
    rects_ = FromQRegion(ToQRegion(rects_) - ToQRect(rect));
    return *this;
}

// An empty rect clears the region, whereas Union and Exclude then leave the area unchanged.
Region& Region::Intersect(const Rect& rect) {
    rects_ = FromQRegion(ToQRegion(rects_) & ToQRect(rect));
    return *this;
}

bool Region::Contains(Point p) const {
    for (const Rect& r : rects_) {
        if (r.Contains(p)) return true;
    }
    return false;
}

Rect Region::GetBounds() const {
    const QRect b = ToQRegion(rects_).boundingRect();
    return b.isEmpty() ? Rect{} : Rect{b.left(), b.top(), b.right(), b.bottom()};
}

}  // namespace gui
