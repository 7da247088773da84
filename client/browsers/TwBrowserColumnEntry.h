// What a list browser keeps for one entry of its configuration's Columns:
// the windows that paint the column's cells (normal, cursor with focus,
// cursor without focus), the handle of the column's Field in the data
// source's class (0xFFFF when the class has none), and what a narrow layout
// uses to keep dates whole.
#pragma once

#include <cstdint>

#include "platform/gui/window.h"

struct TwBrowserColumnEntry {
    gui::Window display;
    gui::Window focusedCursor;
    gui::Window unfocusedCursor;
    uint16_t propertyHandle = 0xFFFF;
    // The width shown while the layout lends room to the date columns (a
    // date column or one that gave); -1 while the configured Width shows.
    int32_t lentWidth = -1;
    // A date column's least width once measured; -1 before.
    int32_t leastDateWidth = -1;
    // The Width the configuration or the user last gave the column, which
    // every automatic layout starts from; -1 before the columns are built.
    double givenWidth = -1;
};
