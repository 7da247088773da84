// The one GUI application of the process. It is made on first use by the
// thread that calls Start; that thread is the GUI thread, and every window
// call comes on it. Other threads reach it through user events and timers.
//
// Invariant: every event the GUI thread dispatches (user events, timers,
// window handlers) runs while it holds the global lock, so a thread that
// holds the lock knows no handler runs meanwhile.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/osl/mutex.h"

namespace gui {

// Work of a posted user event; datum is the value given to the post.
using UserEventHandler = std::function<void(uint32_t datum)>;

class Application {
public:
    Application() = delete;

    // Makes the application when there is none; the calling thread becomes
    // the GUI thread. Mains call it first, on the main thread.
    static void Start();
    static bool IsStarted();
    static bool IsGuiThread();

    // Has handler run once on the GUI thread, in the order this thread posted.
    // The event's id; 0 when the application is not started or has quit, so
    // no caller waits for an event that never runs. Any thread.
    [[nodiscard]] static uint32_t PostUserEvent(UserEventHandler handler, uint32_t datum = 0);
    // True when the event was still pending: it will not run. Any thread.
    static bool RemoveUserEvent(uint32_t id);

    // Runs the event loop until Quit (GUI thread).
    static void Run();
    // Runs events until done() holds or the application quits (GUI thread).
    // done is tested after each event; a thread that makes it true posts an
    // event (Wake) so the loop looks again.
    static void RunUntil(const std::function<bool()>& done);
    // Posts an empty event, so a waiting loop tests its condition. Any thread.
    static void Wake();
    // Ends the loop for good: pending events are dropped and later posts
    // refused. Any thread.
    static void Quit();
    static bool HasQuit();

    // The recursive global lock; the GUI thread holds it while it dispatches.
    static osl::Mutex& GetGlobalLock();

    // Sounds the beep (counted instead when the test hooks are on).
    static void Beep();
};

}  // namespace gui
