/*
 * Keeps one process-wide byte count and makes callers wait on a condition variable while it leaves
 * no room. Acquire tests and takes in one step under the lock, while WaitForRoom only looks, so
 * room it saw may be gone when its caller acts. Add never waits and can push the count past the
 * budget.
 */
#include "rox/RoxHeldBytes.h"

#include "platform/tools/diagnostics.h"
#include "rox/RoxLimits.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
std::condition_variable g_released;  // with g_lock
uint64_t g_held = 0;                 // guarded by g_lock
bool g_pausing = false;              // guarded by g_lock; a pause was logged

// Needs g_lock.
bool FitsLocked(uint64_t n) {
    const uint64_t budget = RoxLimits::GetHeldBytes();
    // Subtracts rather than adds, so a huge n cannot overflow. With a budget of 100 and 60 held,
    // 40 fits and 41 does not; with nothing held, 500 fits too.
    return g_held == 0 || (g_held < budget && n <= budget - g_held);
}

// Needs g_lock.
void SayPausingLocked() {
    if (g_pausing) return;
    g_pausing = true;
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "rox",
                    "reading from peers pauses: their messages hold " + std::to_string(g_held) +
                        " bytes, the most allowed");
}

}  // namespace

bool RoxHeldBytes::Acquire(uint64_t n, std::chrono::milliseconds wait, const std::function<bool()>& abandoned) {
    std::unique_lock<std::mutex> hold(g_lock);
    if (!FitsLocked(n)) {
        SayPausingLocked();
        // abandoned() runs with g_lock held, so it must not call back into this class.
        const bool fits = g_released.wait_for(hold, wait, [&] { return FitsLocked(n) || (abandoned && abandoned()); });
        // The wait also succeeds when abandoned() turns true, so the fit is tested again.
        if (!fits || !FitsLocked(n)) return false;
    }
    g_held += n;
    return true;
}

void RoxHeldBytes::Add(uint64_t n) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_held += n;
}

void RoxHeldBytes::Release(uint64_t n) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Stops at zero, since an unsigned count would wrap: releasing 50 with 30 held leaves 0.
        g_held -= n < g_held ? n : g_held;
        if (g_held < RoxLimits::GetHeldBytes()) g_pausing = false;
    }
    g_released.notify_all();
}

bool RoxHeldBytes::WaitForRoom(std::chrono::milliseconds wait, const std::function<bool()>& abandoned) {
    std::unique_lock<std::mutex> hold(g_lock);
    if (g_held < RoxLimits::GetHeldBytes()) return true;
    SayPausingLocked();
    (void)g_released.wait_for(hold, wait,
                              [&] { return g_held < RoxLimits::GetHeldBytes() || (abandoned && abandoned()); });
    return g_held < RoxLimits::GetHeldBytes();
}

void RoxHeldBytes::WakeWaiters() {
    // Taken and let go, so a waiter between its check and its wait hears it.
    { std::lock_guard<std::mutex> hold(g_lock); }
    g_released.notify_all();
}

uint64_t RoxHeldBytes::GetHeld() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_held;
}
