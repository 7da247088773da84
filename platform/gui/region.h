// An area made of rectangles, in the units of its output device: what a
// device's drawing is clipped to. Rectangles include their edges, as Rect does.
#pragma once

#include <vector>

#include "platform/gui/geometry.h"

namespace gui {

class Region {
public:
    Region() = default;  // empty
    explicit Region(const Rect& rect);

    Region& Union(const Rect& rect);
    Region& Exclude(const Rect& rect);
    Region& Intersect(const Rect& rect);

    bool IsEmpty() const { return rects_.empty(); }
    bool Contains(Point p) const;
    // Disjoint rectangles that make up the area.
    const std::vector<Rect>& GetRects() const { return rects_; }
    // The smallest rectangle around the area; empty when the area is.
    Rect GetBounds() const;

    bool operator==(const Region&) const = default;

private:
    std::vector<Rect> rects_;
};

}  // namespace gui
