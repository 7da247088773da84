// The client's event poster for the core: jobs posted to it run on the GUI
// thread, one after the other in posting order. A job that is not ready yet
// stays at the head and holds the later ones; the queue asks it again when
// its retry timer fires or when the next job is posted, so a job that waits
// long costs a few runs a second, not a busy loop of events.
//
// The list is guarded by lock_ (posts may come from any thread); jobs run
// on the GUI thread without it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/dataview/TwEventPoster.h"
#include "platform/gui/timer.h"
#include "platform/osl/mutex.h"

class TwGuiJobQueue final : public TwEventPoster {
public:
    // How long a job that is not ready waits before it is asked again.
    static constexpr uint32_t kRetryMilliseconds = 50;

    TwGuiJobQueue();
    // Destroys the queued jobs unrun; no event posted before runs after.
    ~TwGuiJobQueue() override;
    TwGuiJobQueue(const TwGuiJobQueue&) = delete;
    TwGuiJobQueue& operator=(const TwGuiJobQueue&) = delete;

    void PostJob(std::unique_ptr<TwJob> job) override;
    void RevokeJob(TwJob* job) override;

    // Runs the queued jobs that are ready, in order (GUI thread). A call
    // made while one runs (a job that pumps events) returns at once.
    void RunJobs();

    size_t GetJobCount() const;

private:
    void PostRunEvent();

    mutable osl::Mutex lock_;
    std::deque<std::unique_ptr<TwJob>> jobs_;  // guarded by lock_
    uint32_t event_ = 0;                       // guarded by lock_; the pending run event
    bool running_ = false;                     // GUI thread only
    gui::Timer retry_;
};
