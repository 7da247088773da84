// Where the parts of a standalone schedule window go: the tool box across
// the top, as high as its lines need, the status line across the bottom
// while it has something to say, and the frame's component window in the
// rest. A plain function, so the layout is tested without a window.
#pragma once

#include <cstdint>
#include <vector>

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

// Where a new window of size goes when windows are open already (their
// places and sizes, oldest first): beside the first, else below it, where
// the screen has room; else a step right and down from the newest, back
// to the screen's corner when that would leave the screen. With no window
// open, or no screen known, its place is left as it was (nothing: the
// caller keeps it).
inline constexpr int32_t kNewWindowStep = 32;
struct TwOpenWindow {
    gui::Point pos;
    gui::Size size;
};
bool PlaceNewStandaloneWindow(const std::vector<TwOpenWindow>& open, gui::Size size, gui::Size screen, gui::Point& out);
