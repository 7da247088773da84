// Mouse tracking: once started on a window, its handler hears every move as
// a kTracking event and then one final call with kTrackingEnd, set when the
// button is let go (the release reaches the handler after it), with
// kTrackingCancel too when Escape or a lost grab ends the tracking. One
// tracking runs at a time. GUI thread.
#pragma once

#include "platform/gui/window.h"

namespace gui {

// False when the window is gone or another tracking runs.
bool StartTracking(const Window& window);
bool IsTracking();
// Ends the running tracking with its final call (kTrackingEnd), as a
// release would.
void EndTracking();
// Ends the running tracking as a lost grab does (kTrackingCancel too) and
// lets go of its mouse grab. A modal loop calls it first: while the grab
// holds, the blocked window would take every click meant for the box, and
// the release that ends the tracking would never come.
void CancelTracking();

namespace test {
// The window loses the mouse grab as when another program takes it.
void LoseTrackingGrab(const Window& window);
}  // namespace test

}  // namespace gui
