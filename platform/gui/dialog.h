// A modal dialog: Execute runs its modal loop until End, and returns the
// code given to End. Destroying the dialog destroys its window and its
// children, which empties every handle on them.
#pragma once

#include <cstdint>

#include "platform/gui/window.h"

namespace gui {

class Dialog {
public:
    Dialog(const Window& parent, uint32_t style);
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    Window GetWindow() const { return window_; }
    // 0 when the window is gone. With the test hooks on, the next dialog
    // script runs inside the loop; without one the dialog ends at once with 0.
    [[nodiscard]] int16_t Execute();
    void End(int16_t result);
    bool IsExecuting() const { return executing_; }

private:
    Window window_;
    bool executing_ = false;
};

}  // namespace gui
