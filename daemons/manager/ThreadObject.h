// The daemon manager's threads: created suspended and started by a resume,
// stopped cooperatively (the thread asks ThreadKeepRunning between steps),
// and able to carry out a timed wait that another thread arranges for it and
// may cut short with a wake. Built on osl::Thread and osl::Condition.
//
// Suspending, killing or re-prioritising another thread is not offered: it
// has no safe POSIX form, and the manager never needs it. Threads carry no
// window-system message queue or anchor block: the manager has no windows
// and serves its pipe instead. A thread-local word is osl::ThreadLocalSlot;
// a thread object for a thread made elsewhere is not offered, since an
// object owns the thread it joins; the store, read and compare helpers and
// the mapping of system error numbers have nothing to stand for here.
// Mutexes are osl::Mutex: re-entrant, released as often as taken, with
// TryAcquire for the try without waiting.
//
// Every thread of the manager has a stack of kThreadStackBytes.
//
// Lifetime: JoinThread before DestroyThread. Destroying a thread that was
// never resumed ends it without running its function; destroying a running
// one asks it to stop and waits for it.
#pragma once

#include "platform/osl/condition.h"
#include "platform/osl/thread.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

constexpr size_t kThreadStackBytes = 1024000;

// A time in seconds and nanoseconds.
struct TimeValue {
    uint32_t seconds = 0;
    uint32_t nanoseconds = 0;
};

// seconds × 1000 + nanoseconds / 1,000,000, held to 32 bits.
uint32_t TimeValueToMilliseconds(TimeValue time);

using ThreadFunction = void (*)(void* argument);

class ThreadObject final : private osl::Thread {
public:
    // Results of TimedWait.
    enum WaitResult : uint32_t {
        kTimedOut = 0,
        kWoken = 1,
        kWaitArranged = 2,
        kWaitPending = 3,
        kInvalidObject = 4,
    };

    ThreadObject(ThreadFunction function, void* argument, bool createdSuspended);
    ~ThreadObject() override;

    // The thread's 32-bit id (osl::Thread's).
    uint32_t GetThreadId() const { return GetIdentifier(); }
    bool IsCreatedSuspended() const { return createdSuspended_; }

    // Starts a suspended thread; false when it runs already.
    bool Resume();
    void RequestStop();
    // False once a stop is requested; carries out a timed wait arranged for
    // this thread first.
    bool KeepRunning();
    // For the calling thread itself: waits up to time (kWoken or
    // kTimedOut). For another thread: arranges the wait for its next
    // KeepRunning (kWaitArranged), or kWaitPending when one is arranged.
    WaitResult TimedWait(TimeValue time);
    // Cuts short a timed wait arranged for this thread.
    void Wake();
    bool Join();
    bool IsCurrentThread() const;
    using osl::Thread::IsRunning;

    // Creates and starts the thread object; null when the thread cannot be made.
    static std::unique_ptr<ThreadObject> Create(ThreadFunction function, void* argument, bool suspended);

private:
    void Run() override;
    // Waits for the event up to ms; true when woken.
    bool WaitForWake(uint32_t ms);

    const ThreadFunction function_;
    void* const argument_;
    const bool createdSuspended_;
    osl::Condition resumed_;
    osl::Condition wakeEvent_;
    mutable std::mutex stateLock_;
    bool resumeCalled_ = false;   // guarded by stateLock_
    bool cancelled_ = false;      // guarded by stateLock_; set when destroyed before it was resumed
    bool waitPending_ = false;    // guarded by stateLock_
    uint32_t waitMs_ = 0;         // guarded by stateLock_
};

// The operations as the manager calls them; each tolerates a null object.
std::unique_ptr<ThreadObject> CreateSuspendedThread(ThreadFunction function, void* argument);
std::unique_ptr<ThreadObject> CreateRunningThread(ThreadFunction function, void* argument);
bool ResumeThread(ThreadObject* thread);
void RequestThreadStop(ThreadObject* thread);
bool ThreadKeepRunning(ThreadObject* thread);
uint32_t TimedWaitThread(ThreadObject* thread, TimeValue time);
void WakeThread(ThreadObject* thread);
bool JoinThread(ThreadObject* thread);
void DestroyThread(std::unique_ptr<ThreadObject>& thread);
void SleepFor(TimeValue time);
// True for the calling thread, or while the thread has not ended; false for
// a null object.
bool IsThreadRunning(const ThreadObject* thread);
// The calling thread's id, as GetThreadId gives it for a thread object.
uint32_t GetCurrentThreadId();
