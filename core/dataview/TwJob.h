// Jobs: units of work one thread hands to another that runs its queued jobs
// one after the other. The core offers two runners: the event poster the
// client registers (it runs jobs on the client's user-interface thread) and
// TwJobThread, a thread of its own with a job queue. Every runner runs a job
// the same way: Execute, then Done, then destroy it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/osl/condition.h"
#include "platform/osl/mutex.h"
#include "platform/osl/thread.h"

class TwJob;
class TwJobCompletionListener;

// Shared by a completion listener and the jobs that report to it. The
// listener clears it when it goes, so a job that outlives its listener only
// runs. Notify and Detach exclude each other: once Detach has returned no
// notification is in progress or will follow.
class TwJobCompletionLink {
public:
    explicit TwJobCompletionLink(TwJobCompletionListener* listener) : listener_(listener) {}
    TwJobCompletionLink(const TwJobCompletionLink&) = delete;
    TwJobCompletionLink& operator=(const TwJobCompletionLink&) = delete;

    void Notify(TwJob& job);
    void Detach();
    bool IsAttached() const;

private:
    // Re-entrant, so a listener may let itself go from inside its notification.
    mutable osl::Mutex mutex_;
    TwJobCompletionListener* listener_;  // guarded by mutex_
};

// Told of every finished job that carries its link. A derived listener whose
// JobFinished uses its own members calls DetachJobs first in its destructor.
class TwJobCompletionListener {
public:
    TwJobCompletionListener() : link_(std::make_shared<TwJobCompletionLink>(this)) {}
    virtual ~TwJobCompletionListener() { DetachJobs(); }
    TwJobCompletionListener(const TwJobCompletionListener&) = delete;
    TwJobCompletionListener& operator=(const TwJobCompletionListener&) = delete;

    // Runs on the thread that ran the job, right after its work.
    virtual void JobFinished(TwJob& job) = 0;

    // The link to hand to jobs (TwJob::SetCompletionLink).
    const std::shared_ptr<TwJobCompletionLink>& GetCompletionLink() const { return link_; }

protected:
    void DetachJobs() { link_->Detach(); }

private:
    std::shared_ptr<TwJobCompletionLink> link_;
};

class TwJob {
public:
    TwJob() = default;
    // A runner destroys the job after Done; a queue that drops it destroys it too.
    virtual ~TwJob() = default;
    TwJob(const TwJob&) = delete;
    TwJob& operator=(const TwJob&) = delete;

    // False leaves the job at the head of its queue, to be asked again.
    virtual bool IsReady() { return true; }
    // Called by the runner right after Execute.
    virtual void Done() {}
    // The job's work.
    virtual void Run() = 0;

    // Runs the job, then tells the completion listener, if it is still there.
    void Execute();

    void SetCompletionLink(std::shared_ptr<TwJobCompletionLink> link) { completion_ = std::move(link); }
    const std::shared_ptr<TwJobCompletionLink>& GetCompletionLink() const { return completion_; }

private:
    std::shared_ptr<TwJobCompletionLink> completion_;
};

// An owning array of jobs with a 16-bit count; slots may be empty.
class TwJobList {
public:
    static constexpr uint16_t kMaxCount = 0xFFFF;

    // Appends a job or an empty slot; false (and the job destroyed) when full.
    bool Append(std::unique_ptr<TwJob> job);
    uint16_t Count() const { return static_cast<uint16_t>(jobs_.size()); }
    // The job in a slot; null for an empty slot or a position past the end.
    TwJob* Get(uint16_t position) const;
    // Destroys the jobs in the count slots from start and removes the slots;
    // a range reaching past the end stops at the end.
    void DeleteRange(uint16_t start, uint16_t count);

private:
    std::vector<std::unique_ptr<TwJob>> jobs_;
};

// Where jobs go to run on another thread. The client registers one for its
// user-interface thread; a TwJobThread is one as well.
class TwEventPoster {
public:
    virtual ~TwEventPoster() = default;
    // Takes the job over and runs it later, in posting order.
    virtual void PostJob(std::unique_ptr<TwJob> job) = 0;
    // Removes the job from the queue and destroys it when it is still
    // queued; a job not queued (running, done, never posted) is not touched.
    virtual void RevokeJob(TwJob* job) = 0;
};

// Registers the process-wide poster (not owned; it must outlive its use),
// replacing any earlier one; null unregisters. Returns the poster.
TwEventPoster* SetEventPoster(TwEventPoster* poster);
TwEventPoster* GetEventPoster();
// Hands the job to the registered poster. Without one the job is destroyed
// unrun, traced, and false is returned.
bool PostEvent(std::unique_ptr<TwJob> job);
// Passes the job to the registered poster's revoke; nothing without one.
void RevokeEvent(TwJob* job);

// A thread with a job queue. Jobs run one at a time in arrival order, under
// the outer lock given at construction, never under the queue's mutex. A job
// that is not ready stays at the head; the thread lets go of the outer lock
// and asks again at the next Add or Wake, or after kNotReadyRetryMs.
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
    // Removes and destroys the job when it is still queued; otherwise nothing.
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
