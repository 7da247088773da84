// Small drawing helpers the calendar and free/busy views share: growing a
// rectangle, cutting horizontal and vertical lines to a rectangle (edges
// inside), drawing such lines and one-colour rectangles as plain fills, and
// the colours of busy types and of the style.
#pragma once

#include <cstdint>

#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"

gui::Rect InflateRectangle(const gui::Rect& rect, int32_t d);
// The line runs at a's y from a.x to b.x; false when none of it lies in
// rect, else the ends are moved into it.
bool ClipHorizontalLine(gui::Point& a, gui::Point& b, const gui::Rect& rect);
// The line runs at a's x from a.y to b.y.
bool ClipVerticalLine(gui::Point& a, gui::Point& b, const gui::Rect& rect);
// A horizontal or vertical line in the line colour, ends included, filled
// as a rectangle: the pixels a one-pixel pen gives, without stroking it.
// A slanted line, or any line while inverting, is the device's own.
void DrawStraightLine(gui::OutputDevice& device, gui::Point a, gui::Point b);
// rect in one colour, edges included: the device's fill and line colour
// become color, as DrawRect would paint it with both set so.
void FillSolidRect(gui::OutputDevice& device, const gui::Rect& rect, gui::Color color);
// Green for 2, blue for 3, red for 4, black for any other type.
gui::Color GetBusyTypeColor(uint16_t busyType);
// The face colour of the current style; the day view's boxes use it.
gui::Color GetStyleColor();
// How far apart two colours' relative luminances are: 1 (the same) to 21
// (black and white); text wants 4.5 against its background.
double GetContrastRatio(gui::Color a, gui::Color b);
// preferred when it reads at 4.5:1 on background, else black or white,
// whichever reads better.
gui::Color GetReadableTextColor(gui::Color background, gui::Color preferred);
