/*
 * Runs a plain function on a thread that can start suspended, be asked to stop, and be made to
 * wait for a time or until woken. Run blocks on resumed_ before it calls the function, and the
 * function calls KeepRunning to serve waits arranged by other threads and learn whether to go on.
 * stateLock_ guards the flags the threads share, while resumed_ and wakeEvent_ do the blocking.
 * The free functions at the end forward to these methods and give a null thread an answer of its
 * own.
 */
#include "daemons/manager/ThreadObject.h"

#include <algorithm>
#include <limits>

uint32_t TimeValueToMilliseconds(TimeValue time) {
    // Computed in 64 bits, as 32 would wrap beyond 4,294,967 seconds. Parts of a millisecond are
    // cut off: 2 s and 1,999,999 ns give 2001, while 5,000,000 s is held at 4,294,967,295.
    const uint64_t ms = uint64_t{time.seconds} * 1000u + time.nanoseconds / 1000000u;
    return static_cast<uint32_t>(std::min<uint64_t>(ms, std::numeric_limits<uint32_t>::max()));
}

ThreadObject::ThreadObject(ThreadFunction function, void* argument, bool createdSuspended)
    : function_(function), argument_(argument), createdSuspended_(createdSuspended) {
    SetStackSize(kThreadStackBytes);
    if (!createdSuspended_) {
        // Counts as resumed already, so a later Resume returns false and the destructor does not
        // cancel the function.
        resumeCalled_ = true;
        resumed_.Set();
    }
}

// The order matters: cancelled_ is set before resumed_ releases Run, so a thread never resumed
// ends without calling its function. Join then blocks until a running function returns, because
// that thread still uses these members.
ThreadObject::~ThreadObject() {
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        if (!resumeCalled_) cancelled_ = true;
    }
    RequestStop();
    resumed_.Set();
    (void)Join();
}

std::unique_ptr<ThreadObject> ThreadObject::Create(ThreadFunction function, void* argument, bool suspended) {
    if (function == nullptr) return nullptr;
    auto thread = std::make_unique<ThreadObject>(function, argument, suspended);
    if (!thread->Start()) return nullptr;
    return thread;
}

void ThreadObject::Run() {
    // A suspended thread exists but does nothing of its own before Resume.
    resumed_.Wait();
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        if (cancelled_) return;
    }
    // Called without stateLock_, which KeepRunning, TimedWait and Wake take themselves.
    function_(argument_);
}

bool ThreadObject::Resume() {
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        if (resumeCalled_) return false;
        resumeCalled_ = true;
    }
    resumed_.Set();
    return true;
}

void ThreadObject::RequestStop() {
    Terminate();
}

bool ThreadObject::IsCurrentThread() const {
    return GetIdentifier() == CurrentId();
}

bool ThreadObject::WaitForWake(uint32_t ms) {
    // The event is reset after the wait, not before, so a wake that comes
    // between arranging and waiting still ends the wait.
    const bool woken = wakeEvent_.Wait(ms) == osl::Condition::Result::Set;
    wakeEvent_.Reset();
    return woken;
}

bool ThreadObject::KeepRunning() {
    osl::Thread::Yield();
    uint32_t ms = 0;
    bool pending = false;
    {
        // The request is copied out so that the lock is free during the wait; Wake needs it to set
        // the event.
        std::lock_guard<std::mutex> hold(stateLock_);
        pending = waitPending_;
        ms = waitMs_;
    }
    if (pending) {
        (void)WaitForWake(ms);
        std::lock_guard<std::mutex> hold(stateLock_);
        // Cleared only after the wait: until then Wake can end it, and a TimedWait from another
        // thread gets kWaitPending.
        waitPending_ = false;
    }
    return Schedule();
}

// On its own thread this blocks for the time given. From another thread it only leaves a request,
// which takes effect at the thread's next KeepRunning.
ThreadObject::WaitResult ThreadObject::TimedWait(TimeValue time) {
    const uint32_t ms = TimeValueToMilliseconds(time);
    if (IsCurrentThread()) {
        {
            std::lock_guard<std::mutex> hold(stateLock_);
            waitPending_ = true;
            waitMs_ = ms;
        }
        const bool woken = WaitForWake(ms);
        std::lock_guard<std::mutex> hold(stateLock_);
        waitPending_ = false;
        return woken ? kWoken : kTimedOut;
    }
    std::lock_guard<std::mutex> hold(stateLock_);
    if (waitPending_) return kWaitPending;
    waitPending_ = true;
    waitMs_ = ms;
    return kWaitArranged;
}

void ThreadObject::Wake() {
    std::lock_guard<std::mutex> hold(stateLock_);
    // A wake with no wait pending is dropped, not saved up for the next one.
    if (waitPending_) wakeEvent_.Set();
}

bool ThreadObject::Join() {
    return osl::Thread::Join();
}

std::unique_ptr<ThreadObject> CreateSuspendedThread(ThreadFunction function, void* argument) {
    return ThreadObject::Create(function, argument, true);
}

std::unique_ptr<ThreadObject> CreateRunningThread(ThreadFunction function, void* argument) {
    return ThreadObject::Create(function, argument, false);
}

bool ResumeThread(ThreadObject* thread) {
    return thread != nullptr && thread->Resume();
}

void RequestThreadStop(ThreadObject* thread) {
    if (thread != nullptr) thread->RequestStop();
}

bool ThreadKeepRunning(ThreadObject* thread) {
    return thread != nullptr && thread->KeepRunning();
}

uint32_t TimedWaitThread(ThreadObject* thread, TimeValue time) {
    return thread != nullptr ? thread->TimedWait(time) : ThreadObject::kInvalidObject;
}

void WakeThread(ThreadObject* thread) {
    if (thread != nullptr) thread->Wake();
}

bool JoinThread(ThreadObject* thread) {
    return thread != nullptr && thread->Join();
}

void DestroyThread(std::unique_ptr<ThreadObject>& thread) {
    thread.reset();
}

void SleepFor(TimeValue time) {
    // WakeThread cannot cut this sleep short, as it does not wait on wakeEvent_.
    osl::Thread::Wait(TimeValueToMilliseconds(time));
}

bool IsThreadRunning(const ThreadObject* thread) {
    return thread != nullptr && (thread->IsCurrentThread() || thread->IsRunning());
}

uint32_t GetCurrentThreadId() {
    return osl::Thread::CurrentId();
}
