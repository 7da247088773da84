// Thread object: Start runs Run() and then OnTerminated() on a new thread.
// Run loops while Schedule() is true; Terminate asks it to stop.
//
// Lifetime: the owner Joins before destroying the object. OnTerminated may
// destroy the object itself (a retired worker does); the thread then touches
// nothing of the object afterwards, and the destructor detaches. Destroying
// from another thread an object whose thread is still running is a fault:
// debug builds abort, release builds ask it to stop and join.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace osl {

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    // Call at the end of the most derived constructor or later, so the new
    // thread sees the whole object. False when the thread could not be made
    // (a stack size the system refuses included) or an earlier one has not
    // been joined.
    [[nodiscard]] bool Start();
    // The stack the next Start gives its thread, in bytes; 0 (the default)
    // leaves the system's size.
    void SetStackSize(size_t bytes);
    // Asks the thread to stop; a subclass that waits for work overrides this
    // to wake itself as well, calling the base first.
    virtual void Terminate();
    // The keep-running test: true until Terminate.
    bool Schedule() const;
    // Waits for the thread to end. False when there is nothing to join or
    // the caller is the thread itself.
    bool Join();
    // True from a successful Start until OnTerminated has returned.
    bool IsRunning() const;
    // The 32-bit id the thread sees as CurrentId(); 0 before the first Start.
    uint32_t GetIdentifier() const;

    // A process-unique 32-bit id of the calling thread (never 0).
    static uint32_t CurrentId();
    static void Wait(uint32_t ms);
    static void Wait(std::chrono::nanoseconds time);
    static void Yield();
    // Makes the calling thread give way to the process's other threads:
    // its nice value (the system keeps one per thread) rises by steps, to
    // 19 at most. For background work that must not slow the answers to
    // requests. False when the system refuses.
    static bool LowerCurrentPriority(int steps);

protected:
    // Must not throw: an exception leaving a thread ends the process.
    virtual void Run() = 0;
    virtual void OnTerminated() {}

private:
    // Outlives the object when OnTerminated deletes it.
    struct State {
        std::atomic<bool> running{true};
    };
    struct Launch;
    static void* Enter(void* launch) noexcept;

    mutable std::mutex control_;
    pthread_t thread_{};             // guarded by control_; meaningful while joinable_
    bool joinable_ = false;          // guarded by control_
    size_t stackBytes_ = 0;          // guarded by control_
    std::shared_ptr<State> state_;   // guarded by control_
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> id_{0};
};

}  // namespace osl
