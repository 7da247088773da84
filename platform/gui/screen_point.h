// Points on the screen (as help requests carry them) and in a window's
// pixels, and the screen's size. GUI thread.
#pragma once

#include "platform/gui/geometry.h"
#include "platform/gui/window.h"

namespace gui {

// The window's pixel under a screen point; the point unchanged for an
// empty handle.
Point MapFromScreen(const Window& window, Point screen);

// The primary screen's size in pixels; empty when there is no screen.
Size GetScreenSize();

}  // namespace gui
