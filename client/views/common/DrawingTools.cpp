#include "client/views/common/DrawingTools.h"

#include <algorithm>

#include "platform/gui/settings.h"

gui::Rect InflateRectangle(const gui::Rect& rect, int32_t d) {
    return gui::Rect{rect.left - d, rect.top - d, rect.right + d, rect.bottom + d};
}

namespace {

// Cuts the span lo..hi of one axis to [low, high]; on equal values b is both.
bool ClipSpan(int32_t& a, int32_t& b, int32_t low, int32_t high) {
    int32_t& lo = a < b ? a : b;
    int32_t& hi = a > b ? a : b;
    if (hi < low || lo > high) return false;
    lo = std::max(lo, low);
    hi = std::min(hi, high);
    return true;
}

}  // namespace

bool ClipHorizontalLine(gui::Point& a, gui::Point& b, const gui::Rect& rect) {
    if (a.y < rect.top || a.y > rect.bottom) return false;
    return ClipSpan(a.x, b.x, rect.left, rect.right);
}

bool ClipVerticalLine(gui::Point& a, gui::Point& b, const gui::Rect& rect) {
    if (a.x < rect.left || a.x > rect.right) return false;
    return ClipSpan(a.y, b.y, rect.top, rect.bottom);
}

gui::Color GetBusyTypeColor(uint16_t busyType) {
    struct Entry {
        uint16_t type;
        gui::Color color;
    };
    static constexpr Entry kColors[] = {{2, 0x008000}, {3, 0x0000FF}, {4, 0xFF0000}};
    for (const Entry& e : kColors) {
        if (e.type == busyType) return e.color;
    }
    return 0;
}

gui::Color GetStyleColor() {
    return gui::Settings::GetStyle().face;
}
