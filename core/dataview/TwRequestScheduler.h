// The request scheduler: keeps posted requests pending, admits them by the
// flag rules, runs asynchronous ones on worker threads (TwRequestWorker) made
// on demand up to a maximum and lets the caller of a Synchronous one run it
// itself once admitted.
//
// Invariants: the mutex is never held while a request runs or while an Owned
// request is destroyed (its destructor may release a data view, whose lock
// comes before ours); every busy worker runs exactly one request of the
// running list; a request starts only while the running list holds fewer
// than the maximum. Lowering the maximum stops nothing that runs: until
// enough running requests finish, the running list and the busy workers may
// exceed it (and nothing new starts), and a worker beyond the maximum is
// retired when its request finishes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/dataview/TwRequest.h"
#include "core/dataview/TwRequestWorker.h"
#include "platform/osl/condition.h"
#include "platform/osl/mutex.h"

class TwRequestScheduler {
public:
    static constexpr uint32_t kDefaultMaximum = 5;
    // A maximum of 0 would let nothing start and leave every synchronous
    // caller waiting for ever, so the maximum is kept within these bounds.
    static constexpr uint32_t kLeastMaximum = 1;
    static constexpr uint32_t kMostMaximum = 256;

    explicit TwRequestScheduler(uint32_t maximum = kDefaultMaximum);
    // Cancels what is pending (Owned requests are destroyed, synchronous
    // callers return without running), marks running requests cancelled and
    // waits for them to finish, then stops and joins every worker. It may run
    // on one of its own workers (the last release of the server may happen in
    // a request's run or an Owned request's destructor): that worker is let go
    // and deletes itself when its loop ends, and its request, if it was the
    // one running, is finished without the scheduler. Callers must not post
    // to the scheduler once its destruction has begun on another thread.
    ~TwRequestScheduler();
    TwRequestScheduler(const TwRequestScheduler&) = delete;
    TwRequestScheduler& operator=(const TwRequestScheduler&) = delete;

    // A request that must not carry Owned; the caller keeps it. Returns after
    // it has run for a Synchronous request, at once otherwise.
    void Post(TwRequest& request);
    // An Owned request; the scheduler destroys it when it is done.
    void Post(std::unique_ptr<TwRequest> request);

    // Marks a pending or running request cancelled. A pending one is removed
    // (destroyed when Owned; a waiting synchronous caller returns without
    // running it) and the next requests are admitted; a running one is only
    // marked. A request that is neither pending nor running (finished,
    // destroyed, not posted) is not touched, so a stale pointer is harmless.
    void Cancel(TwRequest* request);

    // Stores the new maximum (clamped to kLeastMaximum..kMostMaximum). Idle
    // workers beyond it are retired at once, busy ones when their request
    // finishes; raising it admits what now fits.
    void SetMaximum(uint32_t maximum);
    uint32_t GetMaximum() const;

    // Pause returns once no request runs; nothing starts until Resume. Used
    // by the server while it is built. Pausing from inside a request waits
    // for ever.
    void Pause();
    void Resume();
    // A lock whose acquire pauses and whose release resumes; try-acquire
    // always fails.
    osl::Lockable& GetPauseLock() { return pauseLock_; }

    // Returns once no request is running (and so, unless paused, none is
    // pending). Owned requests of the last finish may still be being
    // destroyed on their worker (WaitForFinishedRequests).
    void WaitUntilIdle();
    // Returns once every owned request that finished so far, on any
    // scheduler, is destroyed: what it held (a view, a server) is let go.
    static void WaitForFinishedRequests();

    // True when the calling thread runs a request of any scheduler (a
    // worker's, or a synchronous one on its caller's thread): a wait there
    // for requests posted behind it would never end.
    static bool IsRunningRequest() { return RunFrame::innermost != nullptr; }

    // The last serial handed out: a request that starts after this call
    // gets a larger one.
    uint64_t GetSerial() const;
    // The start serial of the running request that started first;
    // UINT64_MAX when none runs.
    uint64_t GetOldestRunningStart() const;

    size_t GetRunningCount() const;
    size_t GetPendingCount() const;
    size_t GetWorkerCount() const;
    // The osl thread ids of the workers, in creation order.
    std::vector<uint32_t> GetWorkerThreadIds() const;

private:
    friend class TwRequestWorker;

    // A posted request and, for an Owned one, its ownership.
    struct Entry {
        TwRequest* request = nullptr;
        std::unique_ptr<TwRequest> owned;
    };

    class PauseLock final : public osl::Lockable {
    public:
        explicit PauseLock(TwRequestScheduler& scheduler) : scheduler_(scheduler) {}
        void Acquire() override { scheduler_.Pause(); }
        bool TryAcquire() override { return false; }
        bool Release() override {
            scheduler_.Resume();
            return true;
        }

    private:
        TwRequestScheduler& scheduler_;
    };

    // A request being run by this thread, by a worker or a synchronous
    // caller. Frames nest when a request's work posts a synchronous request.
    // When the scheduler is destroyed under a frame (by the request's own
    // work), it marks the frame and hands over an Owned request, so the
    // runner finishes without touching the scheduler again.
    struct RunFrame {
        RunFrame(TwRequestScheduler* s, TwRequest* r, TwRequestWorker* w);
        ~RunFrame() { Pop(); }
        RunFrame(const RunFrame&) = delete;
        RunFrame& operator=(const RunFrame&) = delete;

        // Leaves this thread's frames; the destructor does it otherwise.
        void Pop();

        // This thread's innermost frame; null when it runs no request.
        static thread_local RunFrame* innermost;

        TwRequestScheduler* scheduler;
        TwRequest* request;
        TwRequestWorker* worker;  // null for a synchronous caller
        RunFrame* outer = nullptr;
        bool popped = false;
        bool schedulerGone = false;
        std::unique_ptr<TwRequest> orphan;
    };

    using WorkerList = std::vector<std::unique_ptr<TwRequestWorker>>;

    void PostEntry(Entry entry);
    // Synchronous path on the caller's thread: wait for admission, run, finish.
    void Wait(TwRequest& request);
    void RequestFinished(TwRequestWorker* worker, TwRequest* request);
    void SetPaused(bool paused);

    // The following run only with mutex_ held.
    void Dispatch();
    bool CanStart(size_t index) const;
    bool StartRequest(size_t index);
    TwRequestWorker* GetIdleWorker();
    void Retire(size_t position);
    // Moves finished retired workers into out, to be joined without the mutex.
    void TakeFinishedRetired(WorkerList& out);
    uint64_t NextSerial() { return ++serial_; }

    mutable osl::Mutex mutex_;
    bool paused_ = false;   // guarded by mutex_
    bool closing_ = false;  // guarded by mutex_; set once destruction begins
    // Set while the running list is empty.
    osl::Condition idle_;
    // Set on each finish while closing, so the destructor re-checks.
    osl::Condition drained_;
    PauseLock pauseLock_{*this};
    WorkerList workers_;            // guarded by mutex_; creation order
    WorkerList retired_;            // guarded by mutex_; stopping, not yet joined
    std::vector<Entry> pending_;    // guarded by mutex_; posting order
    std::vector<Entry> running_;    // guarded by mutex_
    uint32_t maximum_;              // guarded by mutex_
    // The worker that has just finished, offered first to the next request;
    // non-null only inside RequestFinished's dispatch.
    TwRequestWorker* reuseWorker_ = nullptr;  // guarded by mutex_
    // Synchronous requests posted whose caller has not yet reported them
    // finished; the destructor waits for them.
    uint32_t callersInFlight_ = 0;  // guarded by mutex_
    uint64_t serial_ = 0;           // guarded by mutex_
};
