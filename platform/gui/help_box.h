// Help boxes: a short text shown over an area of a window, as a tool tip
// (style 0), at the area's top (9) or at its bottom (33). Under the test
// hooks a box is logged instead of shown. GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/geometry.h"
#include "platform/gui/window.h"

namespace gui {

constexpr uint16_t kHelpBoxTip = 0;
constexpr uint16_t kHelpBoxTop = 9;
constexpr uint16_t kHelpBoxBottom = 33;

// area in the window's pixels; an empty text hides the box shown.
void ShowHelpBox(const Window& window, const Rect& area, std::string_view text, uint16_t style);

namespace test {

struct HelpBoxRecord {
    std::string text;
    Rect area;
    uint16_t style = 0;
    bool operator==(const HelpBoxRecord&) const = default;
};
std::vector<HelpBoxRecord> TakeHelpBoxLog();
// The user pauses over at (window pixels): mode kHelpQuick, or asks for
// balloon help there: kHelpBalloon. The window's handler hears the request.
void RequestHelp(const Window& window, Point at, uint16_t mode);

}  // namespace test

}  // namespace gui
