// What a caller who waits for a queued request hears of it: nothing until the
// request is over, then either that its changes are stored for good (its
// work has run and the writes of its container have been taken without a
// failure), or the exception that ended it. A request that never runs (the
// server stopped it while it waited) ends with RbSystemException: it made
// no change.
//
// This is the one place where a write is acknowledged to its caller. Writes
// that come to share one storage commit will complete here once that
// commit is durable, never before.
//
// Threads: the waiter and the thread that runs the request; the first
// outcome stands.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>

class TwRequestCompletion {
public:
    TwRequestCompletion() = default;
    TwRequestCompletion(const TwRequestCompletion&) = delete;
    TwRequestCompletion& operator=(const TwRequestCompletion&) = delete;

    // The changes are stored.
    void Succeed();
    // The request ended with failure; nothing, or only part, is stored.
    void Fail(std::exception_ptr failure);
    bool IsDone() const;

    // Returns once the request is over; raises its failure.
    void Wait();

private:
    mutable std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;         // guarded by lock_
    std::exception_ptr failure_;    // guarded by lock_
};
