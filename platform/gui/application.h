// The one GUI application of the process. Only the host makes it: the first
// Start, called by a program's main or a test main, names the GUI thread, and
// every window call comes on that thread. Nothing else starts it: a window,
// text engine or printer used before then, or on another thread, is an error
// reported through the diagnostics. Other threads reach the GUI thread
// through user events and timers.
//
// Invariant: every event the GUI thread dispatches (user events, timers,
// window handlers) runs while it holds the global lock, so a thread that
// holds the lock knows no handler runs meanwhile. A nested event loop (a
// modal dialog, a message box, RunUntil inside a handler) lets go of every
// hold while it waits and takes the lock again for each event it delivers,
// as the outer loop does; so a worker that needs the lock never waits for a
// dialog to close. A handler that runs a nested loop therefore sees what
// other threads changed under the lock meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/osl/mutex.h"

namespace gui {

// Work of a posted user event; datum is the value given to the post.
using UserEventHandler = std::function<void(uint32_t datum)>;

class Application {
public:
    Application() = delete;

    // Makes the application when there is none; the calling thread becomes
    // the GUI thread. Only hosts call it (a main or a test main), first, on
    // their main thread. Without a display (no DISPLAY, WAYLAND_DISPLAY or
    // QT_QPA_PLATFORM) it starts offscreen, so layout and metrics still work;
    // that is reported. A later call from another thread changes nothing and
    // is reported.
    static void Start();
    static bool IsStarted();
    static bool IsGuiThread();
    // True where GUI objects may be used now: on the GUI thread, or before
    // the start on the process's main thread (the one the host will name).
    // Elsewhere reports that what was used there is misplaced, and is false.
    static bool CheckThread(std::string_view what);
    // True on the GUI thread of the started application; otherwise reports
    // that what needs it (a window, a text engine) and is false.
    static bool CheckGuiThread(std::string_view what);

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
    // event (Wake) so the loop looks again. Inside a handler it is a nested
    // loop: the global lock is let go while it runs (GlobalLockRelease).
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

    // True while a modal loop (a dialog, a message box, a file dialog) or a
    // popup menu runs, so work that would disturb the user waits or drops.
    static bool IsBusy();
};

// Marks the application busy for its life; the layer's modal loops and
// popups run inside one.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Lets go of every hold the calling thread has on the global lock and takes
// them all back when it goes. Every nested event loop of the layer runs
// inside one; a thread that waits for another which may need the lock (a
// join, a wait for a worker) makes one too.
class GlobalLockRelease {
public:
    GlobalLockRelease();
    ~GlobalLockRelease();
    GlobalLockRelease(const GlobalLockRelease&) = delete;
    GlobalLockRelease& operator=(const GlobalLockRelease&) = delete;

private:
    int depth_ = 0;  // holds let go
};

}  // namespace gui
