// Scrolling input beyond the upright wheel. The middle button pressed over a
// window sends its handler kCommandStartAutoScroll at the press; a handler
// that starts the auto-scroll there hears a kCommandAutoScroll at each
// repeat while the pointer stands away from the press: deltaX and deltaY
// are the steps right and down (0 for a direction not allowed), flags the
// directions the event carries. Any button or key pressed, the window going
// or EndAutoScroll end it. One auto-scroll runs at a time. GUI thread.
#pragma once

#include <cstdint>

#include "platform/gui/event.h"
#include "platform/gui/geometry.h"
#include "platform/gui/window.h"

namespace gui {

// Directions an auto-scroll allows, and the parts a step carries.
constexpr uint16_t kAutoScrollHorizontal = 1;
constexpr uint16_t kAutoScrollVertical = 2;
// Around the press the pointer scrolls nothing; beyond, a step for each
// kAutoScrollStepPixels further.
constexpr int32_t kAutoScrollStill = 8;
constexpr int32_t kAutoScrollStepPixels = 16;

// From at (window pixels); false when the window is gone, no direction is
// allowed or another auto-scroll runs.
bool StartAutoScroll(const Window& window, Point at, uint16_t directions);
bool IsAutoScrolling();
void EndAutoScroll();
// The steps of one repeat for the pointer offset pixels away from the press.
int32_t AutoScrollSteps(int32_t offset);
// Hands a command event to window's handler; false when none took it.
bool PassCommandTo(const Window& window, const CommandEvent& command);

namespace test {
// steps notches of a wheel turned sideways, toward the left when positive.
void SendSideWheel(const Window& window, Point at, int32_t steps);
// One repeat of the running auto-scroll with the pointer at at (pixels of
// its window), as the timer would; false when none runs.
bool StepAutoScroll(Point at);
}  // namespace test

}  // namespace gui
