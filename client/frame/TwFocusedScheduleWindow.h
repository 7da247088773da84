// The schedule window that last had the focus, for work that starts outside
// any window (a macro of the suite) and must reach one. Only a weak link is
// kept: a window that is gone is no longer found. GUI thread.
#pragma once

#include "client/frame/TwFrame.h"

class TwFocusedScheduleWindow {
public:
    // frame's window took the focus: its root frame is kept.
    static void Set(TwFrame& frame);
    // The window's root frame; null when none had the focus or it is gone.
    static TwFrame* Get();
    // Forgets the window (a test's end).
    static void Clear();
};
