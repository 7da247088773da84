// At most one pending call of a stored callback, run later on the GUI thread
// through a user event or a timer of timeout 0; a new post replaces a
// pending one, so a burst of posts gives one call with the last argument.
// Owners (browsers, forms, views) embed one to defer their own work.
//
// Every member is guarded by the GUI's global lock, which is recursive and
// held by the GUI thread while it dispatches: so a call taken out of the
// queue for dispatch can no longer be cancelled, and one cancelled first
// never runs. The callback runs without the lock held by this object (the
// GUI thread's dispatch still holds it), and it may destroy the owner, and
// with it this object. While a modal dialog is up the GUI thread lets the
// lock go between events, so a worker's Post never waits for the dialog to
// close, and the call it posts runs inside the dialog's loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/timer.h"

namespace osl {
class Mutex;
}

class TwMainThreadCall {
public:
    using Callback = std::function<void(uint32_t argument)>;

    // Without a callback every post does nothing.
    explicit TwMainThreadCall(Callback callback);
    // Cancels a pending call; a running callback that destroyed its owner
    // returns into a call that no longer touches this object.
    ~TwMainThreadCall();
    TwMainThreadCall(const TwMainThreadCall&) = delete;
    TwMainThreadCall& operator=(const TwMainThreadCall&) = delete;

    // Replaces any pending call by one with argument, by timer when timed,
    // else by a user event. Any thread.
    void Post(uint32_t argument, bool timed = false);
    // Runs a pending call now, on the calling thread, and only here.
    void Flush();
    // Drops a pending call unrun.
    void Cancel();
    bool IsPending() const;
    bool IsRunning() const;

private:
    // The handler of the user event (fromTimer false) and of the timer.
    void OnEvent(bool fromTimer);
    void Invoke(uint32_t argument);
    bool IsPendingLocked() const;
    void CancelLocked();

    Callback callback_;
    uint32_t userEvent_ = 0;              // the posted user event; 0 for none
    std::unique_ptr<gui::Timer> timer_;   // made by the first timed post, kept
    bool running_ = false;                // set while the callback runs
    bool* destroyed_ = nullptr;           // the running invocation's flag, or null
    uint32_t argument_ = 0;               // of the pending call
    osl::Mutex& mutex_;                   // the GUI's global lock
};
