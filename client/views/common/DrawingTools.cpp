#include "client/views/common/DrawingTools.h"

#include <algorithm>
#include <cmath>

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

void DrawStraightLine(gui::OutputDevice& device, gui::Point a, gui::Point b) {
    // Inverted, each pixel must toggle once, as the device's line does.
    if ((a.x != b.x && a.y != b.y) || device.GetRasterMode() == gui::kRasterInvert) {
        device.DrawLine(a, b);
        return;
    }
    const gui::Color fill = device.GetFillColor();
    device.SetFillColor(device.GetLineColor());
    device.FillRect({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    device.SetFillColor(fill);
}

void FillSolidRect(gui::OutputDevice& device, const gui::Rect& rect, gui::Color color) {
    device.SetFillColor(color);
    device.SetLineColor(color);
    // The fill covers the outline's pixels; inverted, the outline toggles
    // the edges back, so the device's own call keeps that.
    if (device.GetRasterMode() == gui::kRasterInvert)
        device.DrawRect(rect);
    else
        device.FillRect(rect);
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

namespace {

// The relative luminance of an sRGB colour (0xRRGGBB).
double Luminance(gui::Color color) {
    const auto channel = [color](int shift) {
        const double c = static_cast<double>((color >> shift) & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
}

// What text is held to against its background.
constexpr double kReadableContrast = 4.5;

}  // namespace

double GetContrastRatio(gui::Color a, gui::Color b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

gui::Color GetReadableTextColor(gui::Color background, gui::Color preferred) {
    if (GetContrastRatio(preferred, background) >= kReadableContrast) return preferred;
    constexpr gui::Color kBlack = 0x000000;
    constexpr gui::Color kWhite = 0xFFFFFF;
    return GetContrastRatio(kBlack, background) >= GetContrastRatio(kWhite, background) ? kBlack : kWhite;
}
