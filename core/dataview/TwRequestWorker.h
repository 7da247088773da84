// One worker thread of a request scheduler: waits for a request, runs it,
// reports it finished, and goes back to waiting until it is asked to stop.
// The scheduler makes, starts, retires and joins its workers and hands them
// their requests under its mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/osl/condition.h"
#include "platform/osl/thread.h"

class TwRequest;
class TwRequestScheduler;

class TwRequestWorker final : public osl::Thread {
public:
    explicit TwRequestWorker(TwRequestScheduler& scheduler);
    ~TwRequestWorker() override;

    // Asks the thread to stop and wakes it.
    void Terminate() override;

    // Worker objects alive in the process, for checking that none is left behind.
    static uint32_t LiveCount();

protected:
    void Run() override;
    void OnTerminated() override;

private:
    friend class TwRequestScheduler;
    friend bool IsCurrentRequestCancelled();

    // The worker whose thread this is; null on every other thread.
    static TwRequestWorker* Current();

    osl::Condition work_;
    TwRequestScheduler& scheduler_;
    // Written before work_ is set (by whoever starts a request on it) and
    // cleared by RequestFinished; read by the worker without the mutex.
    std::atomic<TwRequest*> request_{nullptr};
    bool busy_ = false;  // guarded by the scheduler's mutex
    // Set when the scheduler went away under this worker's own thread: the
    // worker then deletes itself when its thread ends.
    std::unique_ptr<TwRequestWorker> self_;
};

// True when the calling thread is a worker whose current request has been
// cancelled; false on every other thread, so a Synchronous request run by
// its caller never sees true. Long scans poll it to stop early.
bool IsCurrentRequestCancelled();
