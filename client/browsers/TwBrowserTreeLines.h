// Where a list browser draws the tree column of one row while it groups:
// the vertical lines of the levels above the row, and for a group row the
// horizontal line to its expander and the expander image itself. Worked out
// from the tree-column cell alone, so painting and the expander's click
// test agree.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/geometry.h"

struct TwBrowserTreeLines {
    // The cell widened 2 pixels to the left, 1 to the right and (but for the
    // last row) 1 down: what is filled and where the lines run.
    gui::Rect area;
    int32_t indent = 0;  // pixels per level
    std::vector<int32_t> verticals;  // x of each vertical line, from area.top to area.bottom
    bool hasHorizontal = false;      // group rows: a line at horizontalY from horizontalX to area.right
    int32_t horizontalX = 0;
    int32_t horizontalY = 0;
    gui::Rect expander;  // group rows: the expander image; empty otherwise
};

// level: the row node's level (1 for the first grouping key, groups + 1
// for an item row); image: the expander image's size.
TwBrowserTreeLines GetBrowserTreeLines(const gui::Rect& cell, uint16_t level, uint16_t groups, bool isGroup,
                                       bool lastRow, gui::Size image);

// The slot of a level in the tree column whose image a click on a group row
// toggles: indent × (level − 1) from the cell's left, one indent wide (the
// last level's slot reaching to the right edge), the image centred in it.
gui::Rect GetBrowserExpanderRect(const gui::Rect& cell, uint16_t level, uint16_t groups, gui::Size image);
