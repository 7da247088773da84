// A thread with a job queue, and an event poster. Jobs run one at a time in
// arrival order, under the outer lock given at construction, never under
// the queue's mutex. A job that is not ready stays at the head; the thread
// lets go of the outer lock and asks again at the next Add or Wake, or after
// kNotReadyRetryMs.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwJob.h"
#include "platform/osl/condition.h"
#include "platform/osl/mutex.h"
#include "platform/osl/thread.h"

class TwJobThread final : public TwEventPoster {
public:
    static constexpr uint32_t kNotReadyRetryMs = 20;

    // The outer lock may be null. Throws RbSystemException when no thread
    // can be started.
    explicit TwJobThread(osl::Lockable* outerLock = nullptr);
    // Stops the thread: the job in progress finishes, jobs still queued are
    // destroyed unrun. Must not run on the job thread itself (a job may not
    // destroy its own runner); that is refused by ending the process.
    ~TwJobThread() override;

    void Add(std::unique_ptr<TwJob> job);
    // Removes and destroys the job when it is still queued; otherwise nothing:
    // a job not in the queue may be running right now, or still be its caller's.
    void Remove(TwJob* job);
    // Asks the thread to look at its queue again (a job may have become ready).
    void Wake();
    // Asks the thread to stop after the job in progress; no later job runs.
    void Stop();
    // The osl id of the job thread.
    uint32_t GetThreadId() const { return thread_.GetIdentifier(); }

    void PostJob(std::unique_ptr<TwJob> job) override { Add(std::move(job)); }
    void RevokeJob(TwJob* job) override { Remove(job); }

private:
    class Runner final : public osl::Thread {
    public:
        explicit Runner(TwJobThread& owner) : owner_(owner) {}
        void Run() override { owner_.Run(); }

    private:
        TwJobThread& owner_;
    };

    void Run();
    // Runs the queue until it is empty or its head is not ready; true for the latter.
    bool WorkThroughQueue();

    Runner thread_{*this};
    osl::Condition wake_;
    osl::Mutex mutex_;
    osl::Lockable* outerLock_;
    std::deque<std::unique_ptr<TwJob>> jobs_;  // guarded by mutex_; arrival order
};
