// Inverted drawing on a window outside its paint: a window's device draws
// nothing there, except in raster mode kRasterInvert, where each line,
// rectangle or polygon is toggled in the window's feedback layer. Every
// paint of the window inverts the layer's shapes last, so they stay through
// repaints until the same shape is drawn again, which takes it away, as
// inverting twice restores the pixels. A tracking outline or a marker shown
// while the mouse moves lives there. GUI thread only.
#pragma once

#include <cstddef>

#include "platform/gui/image.h"
#include "platform/gui/window.h"

namespace gui {

// How many shapes window's layer holds; 0 for an empty handle.
size_t GetFeedbackCount(const Window& window);

namespace test {
// The window as a paint draws it now, its feedback layer included; empty
// when the window is gone.
Image GrabImage(const Window& window);
}  // namespace test

}  // namespace gui
