/*
 * Computes geometry and moves no window: one function stacks three full-width strips, the other
 * picks a new window's corner from the open ones.
 */
#include "client/frame/TwStandaloneLayout.h"

#include <algorithm>

TwStandaloneLayout LayoutStandaloneWindow(gui::Size output, int32_t toolBoxHeight, int32_t statusHeight) {
    const int32_t width = std::max(0, output.width);
    const int32_t height = std::max(0, output.height);
    // The status strip takes its height first: height 100, box 90, status 20 gives strips of 80, 0
    // and 20, never negative.
    const int32_t status = std::clamp(statusHeight, 0, height);
    const int32_t box = std::clamp(toolBoxHeight, 0, height - status);
    return TwStandaloneLayout{{{0, 0}, {width, box}},
                              {{0, box}, {width, height - box - status}},
                              {{0, height - status}, {width, status}}};
}

bool PlaceNewStandaloneWindow(const std::vector<TwOpenWindow>& open, gui::Size size, gui::Size screen, gui::Point& out) {
    // On false, out keeps its old value.
    if (open.empty() || screen.width <= 0 || screen.height <= 0) return false;
    const auto fits = [&](gui::Point at) {
        return at.x >= 0 && at.y >= 0 && at.x + size.width <= screen.width && at.y + size.height <= screen.height;
    };
    const TwOpenWindow& first = open.front();
    // Right of the first window wins over below it; touching the screen's edge still fits.
    for (const gui::Point beside : {gui::Point{first.pos.x + first.size.width, first.pos.y},
                                    gui::Point{first.pos.x, first.pos.y + first.size.height}}) {
        if (fits(beside)) {
            out = beside;
            return true;
        }
    }
    // A step from the newest keeps the title bars and left edges of the
    // others in sight, even on a screen no larger than one window.
    const TwOpenWindow& newest = open.back();
    gui::Point step{newest.pos.x + kNewWindowStep, newest.pos.y + kNewWindowStep};
    const int32_t roomX = std::max(screen.width - size.width, 0);
    const int32_t roomY = std::max(screen.height - size.height, 0);
    // Without spare room one step from the origin is still allowed; past the limit both
    // coordinates restart at 0.
    if (step.x > std::max(roomX, kNewWindowStep) || step.y > std::max(roomY, kNewWindowStep)) step = {0, 0};
    for (const TwOpenWindow& window : open) {
        // Needed after a restart, when a window may already sit at 0, 0.
        if (window.pos.x == step.x && window.pos.y == step.y) step = {step.x + kNewWindowStep, step.y + kNewWindowStep};
    }
    out = step;
    return true;
}
