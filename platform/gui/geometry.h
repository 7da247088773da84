// Points, sizes and rectangles in the units of their output device.
// A rectangle includes its edges; a right or bottom of kEmpty makes it empty.
#pragma once

#include <algorithm>
#include <cstdint>

namespace gui {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    static constexpr int32_t kEmpty = -32767;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = kEmpty;
    int32_t bottom = kEmpty;

    static Rect FromPosSize(Point pos, Size size) {
        Rect r{pos.x, pos.y, kEmpty, kEmpty};
        if (size.width > 0) r.right = pos.x + size.width - 1;
        if (size.height > 0) r.bottom = pos.y + size.height - 1;
        return r;
    }
    bool IsEmpty() const { return right == kEmpty || bottom == kEmpty || right < left || bottom < top; }
    int32_t GetWidth() const { return IsEmpty() ? 0 : right - left + 1; }
    int32_t GetHeight() const { return IsEmpty() ? 0 : bottom - top + 1; }
    bool Contains(Point p) const { return !IsEmpty() && p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
    // Keeps the part inside other; empty when they do not meet.
    Rect& Intersect(const Rect& other) {
        if (IsEmpty() || other.IsEmpty()) {
            right = bottom = kEmpty;
            return *this;
        }
        left = std::max(left, other.left);
        top = std::max(top, other.top);
        right = std::min(right, other.right);
        bottom = std::min(bottom, other.bottom);
        if (right < left || bottom < top) right = bottom = kEmpty;
        return *this;
    }
    bool operator==(const Rect&) const = default;
};

}  // namespace gui
