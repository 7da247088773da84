// Moving the pixels of one part of a window, for views whose child windows
// (scroll bars, buttons) must stay where they are while their contents move.
#pragma once

#include <cstdint>

#include "platform/gui/geometry.h"
#include "platform/gui/window.h"

namespace gui {

// Moves the pixels of area (window pixels) by dx, dy; child windows stay
// put. The caller marks the uncovered strip. Nothing on an empty handle or
// an empty area.
void ScrollArea(const Window& window, int32_t dx, int32_t dy, const Rect& area);

}  // namespace gui
