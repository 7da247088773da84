#include "client/session/TwGuiJobQueue.h"

#include <algorithm>
#include <utility>

#include "core/dataview/TwJob.h"
#include "platform/gui/application.h"

TwGuiJobQueue::TwGuiJobQueue() {
    retry_.SetTimeout(kRetryMilliseconds);
    retry_.SetHandler([this] { RunJobs(); });
}

TwGuiJobQueue::~TwGuiJobQueue() {
    retry_.Stop();
    std::deque<std::unique_ptr<TwJob>> jobs;
    {
        osl::Guard hold(lock_);
        if (event_ != 0) (void)gui::Application::RemoveUserEvent(event_);
        event_ = 0;
        jobs.swap(jobs_);
    }
}

void TwGuiJobQueue::PostJob(std::unique_ptr<TwJob> job) {
    if (!job) return;
    osl::Guard hold(lock_);
    jobs_.push_back(std::move(job));
    PostRunEvent();
}

void TwGuiJobQueue::RevokeJob(TwJob* job) {
    if (job == nullptr) return;
    std::unique_ptr<TwJob> revoked;
    osl::Guard hold(lock_);
    const auto it = std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& queued) { return queued.get() == job; });
    if (it == jobs_.end()) return;  // running or gone: not ours to destroy
    revoked = std::move(*it);
    jobs_.erase(it);
}

// One run event at a time: a burst of posts is served by one run.
void TwGuiJobQueue::PostRunEvent() {
    if (event_ != 0) return;
    event_ = gui::Application::PostUserEvent([this](uint32_t) {
        {
            osl::Guard hold(lock_);
            event_ = 0;
        }
        RunJobs();
    });
}

void TwGuiJobQueue::RunJobs() {
    if (running_) return;
    running_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{running_};  // on every way out, a throwing job's too
    retry_.Stop();
    for (;;) {
        std::unique_ptr<TwJob> job;
        {
            osl::Guard hold(lock_);
            if (jobs_.empty()) break;
            // Asked under the lock, so a revoke cannot destroy it meanwhile.
            if (!jobs_.front()->IsReady()) {
                retry_.Start();
                break;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job->Execute();
        job->Done();
    }
}

size_t TwGuiJobQueue::GetJobCount() const {
    osl::Guard hold(lock_);
    return jobs_.size();
}
