/*
 * Computes the tree column's geometry from integer cell sizes and draws nothing itself. One indent
 * is the cell's width divided by the number of groups, rounded down.
 */
#include "client/browsers/TwBrowserTreeLines.h"

#include <algorithm>

TwBrowserTreeLines GetBrowserTreeLines(const gui::Rect& cell, uint16_t level, uint16_t groups, bool isGroup,
                                       bool lastRow, gui::Size image) {
    TwBrowserTreeLines lines;
    if (cell.IsEmpty() || groups == 0) return lines;
    lines.area = cell;
    lines.area.left -= 2;
    lines.area.right += 1;
    if (!lastRow) lines.area.bottom += 1;
    lines.indent = cell.GetWidth() / groups;
    const uint16_t deepest = std::min(level, groups);
    // With the cell's left at 0, width 60 and 3 groups, the indent is 20; an item row at level 4
    // is capped to 3 and gets lines at 18 and 38.
    for (uint16_t k = 1; k < deepest; ++k) lines.verticals.push_back(lines.area.left + k * lines.indent);
    // Level 0 has to leave here, as deepest - 1 would be negative below.
    if (!isGroup || level == 0) return lines;
    lines.hasHorizontal = true;
    lines.horizontalX = lines.area.left + (deepest - 1) * lines.indent;
    lines.horizontalY = lines.area.bottom - 1;
    const int32_t x = cell.left + lines.indent * (level - 1) + (lines.indent - image.width) / 2;
    const int32_t y = cell.top + (cell.GetHeight() - image.height) / 2;
    lines.expander = gui::Rect::FromPosSize({x, y}, image);
    return lines;
}

gui::Rect GetBrowserExpanderRect(const gui::Rect& cell, uint16_t level, uint16_t groups, gui::Size image) {
    // Item rows, one level past the groups, have no expander and get an empty rectangle.
    if (cell.IsEmpty() || groups == 0 || level == 0 || level > groups) return gui::Rect();
    const int32_t indent = cell.GetWidth() / groups;
    gui::Rect slot = cell;
    slot.left = cell.left + indent * (level - 1);
    if (level < groups) slot.right = slot.left + indent - 1;
    const int32_t x = slot.left + (slot.GetWidth() - image.width) / 2;
    const int32_t y = slot.top + (slot.GetHeight() - image.height) / 2;
    return gui::Rect::FromPosSize({x, y}, image);
}
