// Where the parts of a standalone schedule window go: the tool box across
// the top, as high as its lines need, the status line across the bottom
// while it has something to say, and the frame's component window in the
// rest. A plain function, so the layout is tested without a window.
#pragma once

#include <cstdint>

#include "platform/gui/geometry.h"

struct TwWindowPlace {
    gui::Point pos;
    gui::Size size;
    bool operator==(const TwWindowPlace&) const = default;
};

struct TwStandaloneLayout {
    TwWindowPlace toolBox;
    TwWindowPlace component;
    TwWindowPlace status;
    bool operator==(const TwStandaloneLayout&) const = default;
};

// output: the window's inner area; toolBoxHeight: what the tool box's lines
// need (0 for an empty box); statusHeight: the status line's (0 while it is
// hidden), which the tool box leaves room for. Nothing is ever given a
// negative size.
TwStandaloneLayout LayoutStandaloneWindow(gui::Size output, int32_t toolBoxHeight, int32_t statusHeight = 0);
