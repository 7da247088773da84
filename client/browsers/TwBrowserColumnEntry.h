// What a list browser keeps for one entry of its configuration's Columns:
// the windows that paint the column's cells (normal, cursor with focus,
// cursor without focus) and the handle of the column's Field in the data
// source's class (0xFFFF when the class has none).
#pragma once

#include <cstdint>

#include "platform/gui/window.h"

struct TwBrowserColumnEntry {
    gui::Window display;
    gui::Window focusedCursor;
    gui::Window unfocusedCursor;
    uint16_t propertyHandle = 0xFFFF;
};
