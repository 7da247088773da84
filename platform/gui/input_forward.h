// Input handed on from one window to another as the user gave it: a key
// that arrived at a list lands in the editor the list opened over a cell,
// a press that opened the editor already acts on it. The window's handler
// hears the input first, as for input of the user. GUI thread only.
#pragma once

#include "platform/gui/event.h"
#include "platform/gui/window.h"

namespace gui {

// Press and release of key (its code with modifiers, its character) in window.
void PassKeyTo(const Window& window, const KeyEvent& key);
// A press of mouse (window pixels) and its release in window, or in the
// window's innermost child under the point.
void PassMouseTo(const Window& window, const MouseEvent& mouse);
// A wheel command (its delta steps, at its point in window pixels) turned
// in window; sideways with kWheelHorizontal.
void PassWheelTo(const Window& window, const CommandEvent& wheel);

}  // namespace gui
