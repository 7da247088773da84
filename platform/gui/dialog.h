// A dialog: Execute runs its modal loop until End, and returns the code
// given to End; Show opens it modeless and tells the code given to End to a
// handler once the dialog is closed. Destroying the dialog destroys its
// window and its children, which empties every handle on them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
    // Whether the last Execute ended by the person's answer: a button, Escape,
    // the frame's close or End. A loop that ended otherwise (the window could
    // not be made or was hidden, the program is ending, no test script) ends
    // with 0 as well, which then is no Cancel.
    bool WasAnswered() const { return answered_; }
    // Why the last Execute ended without an answer; empty after an answer.
    const std::string& GetUnansweredReason() const { return unanswered_; }
    // Opens the dialog without a modal loop; false when it runs already.
    // onEnd gets the code of End (0 for a close by the frame) as a later
    // event of the GUI thread, so it may destroy the dialog; it is not
    // called once the dialog was destroyed.
    using EndHandler = std::function<void(int16_t result)>;
    bool Show(EndHandler onEnd);
    void End(int16_t result);
    bool IsExecuting() const { return executing_; }
    bool IsShown() const { return shown_; }

private:
    Window window_;
    bool executing_ = false;
    bool shown_ = false;
    bool answered_ = false;
    std::string unanswered_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace gui
