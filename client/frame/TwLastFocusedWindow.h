// The schedule window that last had the focus, kept as a weak link: what acts
// on "the current window" from outside it (the macros that delete what its
// filter shows) finds it here, and finds nothing once it is gone. GUI thread.
#pragma once

class TwFrame;

class TwLastFocusedWindow {
public:
    // root is a window's root frame; its own focus events call this.
    static void Set(TwFrame& root);
    // Null when no window had the focus or the last one is gone.
    static TwFrame* Get();
    static void Clear();
};
