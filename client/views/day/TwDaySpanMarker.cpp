/*
 * Builds the two brackets of a span as line segments cut to a rectangle and draws them inverted.
 * Lines hands each bracket to Bracket, which lays out its rows, and Add drops the rows outside the
 * rectangle.
 */
#include "client/views/day/TwDaySpanMarker.h"

namespace {

using Line = TwDaySpanMarker::Line;

void Add(std::vector<Line>& lines, const gui::Rect& rect, int32_t y, int32_t from, int32_t to) {
    if (y < rect.top || y > rect.bottom) return;
    lines.push_back({{from, y}, {to, y}});
}

// Full lines on the edge row and the row outside it, stubs on the three
// rows inside (inward: +1 below the top, -1 above the bottom).
void Bracket(std::vector<Line>& lines, const gui::Rect& rect, int32_t outer, int32_t edge, int32_t inward) {
    Add(lines, rect, outer, rect.left, rect.right);
    Add(lines, rect, edge, rect.left, rect.right);
    for (int32_t i = 1; i <= 3; ++i) {
        const int32_t y = edge + i * inward;
        Add(lines, rect, y, rect.left, rect.left + 1);
        Add(lines, rect, y, rect.right - 1, rect.right);
    }
}

}  // namespace

std::vector<Line> TwDaySpanMarker::Lines(const gui::Rect& rect, int32_t top, int32_t bottom) {
    std::vector<Line> lines;
    if (rect.IsEmpty()) return lines;
    if (top + 2 >= rect.top && rect.bottom >= top - 1) Bracket(lines, rect, top - 1, top, 1);
    // For bottom 200 the full lines are on rows 200 and 199 and the stubs on 198 to 196.
    if (bottom >= rect.top && rect.bottom >= bottom - 3) Bracket(lines, rect, bottom, bottom - 1, -1);
    return lines;
}

// Erasing needs the same left and right edges as drawing, since the stubs stand at them. The
// device's raster mode is put back so that later drawing is not inverted.
void TwDaySpanMarker::Draw(gui::OutputDevice& device, const gui::Rect& rect, int32_t top, int32_t bottom) {
    const uint16_t mode = device.GetRasterMode();
    device.SetRasterMode(gui::kRasterInvert);
    for (const Line& line : Lines(rect, top, bottom)) device.DrawLine(line.from, line.to);
    device.SetRasterMode(mode);
}
