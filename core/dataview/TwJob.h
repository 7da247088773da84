// Jobs: units of work one thread hands to another that runs its queued jobs
// one after the other. The core offers two runners: the event poster the
// client registers (TwEventPoster; it runs jobs on the client's
// user-interface thread) and TwJobThread, a thread of its own with a job
// queue. Every runner runs a job the same way: Execute, then Done, then
// destroy it.
#pragma once

#include <memory>

class TwJobCompletionLink;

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

    // The link of a TwJobCompletionListener.
    void SetCompletionLink(std::shared_ptr<TwJobCompletionLink> link) { completion_ = std::move(link); }
    const std::shared_ptr<TwJobCompletionLink>& GetCompletionLink() const { return completion_; }

private:
    std::shared_ptr<TwJobCompletionLink> completion_;
};
