#include "core/dataview/TwJob.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

namespace {

// Written once by the client before it posts, read without a lock.
std::atomic<TwEventPoster*> g_poster{nullptr};

// Jobs that fail where nobody is waiting to hear of it.
void TraceJobEvent(std::string_view message, std::string_view detail = {}) noexcept {
    try {
        std::string line(message);
        if (!detail.empty()) {
            line += ": ";
            line += detail;
        }
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwJob", line);
    } catch (...) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwJob", message);
    }
}

}  // namespace

// --- completion ------------------------------------------------------------

void TwJobCompletionLink::Notify(TwJob& job) {
    osl::Guard hold(mutex_);
    if (listener_) listener_->JobFinished(job);
}

void TwJobCompletionLink::Detach() {
    osl::Guard hold(mutex_);
    listener_ = nullptr;
}

bool TwJobCompletionLink::IsAttached() const {
    osl::Guard hold(mutex_);
    return listener_ != nullptr;
}

void TwJob::Execute() {
    Run();
    if (completion_) completion_->Notify(*this);
}

// --- TwJobList ---------------------------------------------------------------

bool TwJobList::Append(std::unique_ptr<TwJob> job) {
    if (jobs_.size() >= kMaxCount) return false;
    jobs_.push_back(std::move(job));
    return true;
}

TwJob* TwJobList::Get(uint16_t position) const {
    return position < jobs_.size() ? jobs_[position].get() : nullptr;
}

void TwJobList::DeleteRange(uint16_t start, uint16_t count) {
    if (count == 0 || start >= jobs_.size()) return;
    const size_t end = std::min<size_t>(size_t{start} + count, jobs_.size());
    // Destroyed in slot order before the slots go, as a caller walking the
    // list would see it.
    for (size_t i = start; i < end; ++i) jobs_[i].reset();
    jobs_.erase(jobs_.begin() + start, jobs_.begin() + static_cast<std::ptrdiff_t>(end));
}

// --- event poster ------------------------------------------------------------

TwEventPoster* SetEventPoster(TwEventPoster* poster) {
    g_poster.store(poster, std::memory_order_release);
    return poster;
}

TwEventPoster* GetEventPoster() {
    return g_poster.load(std::memory_order_acquire);
}

bool PostEvent(std::unique_ptr<TwJob> job) {
    if (!job) return false;
    TwEventPoster* poster = GetEventPoster();
    if (!poster) {
        TraceJobEvent("posted before an event poster was registered; dropped");
        return false;
    }
    poster->PostJob(std::move(job));
    return true;
}

void RevokeEvent(TwJob* job) {
    if (!job) return;
    if (TwEventPoster* poster = GetEventPoster()) poster->RevokeJob(job);
}

// --- TwJobThread -------------------------------------------------------------

TwJobThread::TwJobThread(osl::Lockable* outerLock) : outerLock_(outerLock) {
    if (!thread_.Start()) throw binding::RbSystemException(u"the job thread could not be started");
}

TwJobThread::~TwJobThread() {
    if (osl::Thread::CurrentId() == thread_.GetIdentifier()) {
        // Joining itself is impossible and going on would free what the loop uses.
        TraceJobEvent("a job thread was destroyed by one of its own jobs");
        std::abort();
    }
    Stop();
    thread_.Join();
    // Jobs never run are destroyed in arrival order, here rather than by the
    // container's destructor.
    while (!jobs_.empty()) jobs_.pop_front();
}

void TwJobThread::Add(std::unique_ptr<TwJob> job) {
    if (!job) return;
    osl::Guard hold(mutex_);
    jobs_.push_back(std::move(job));
    wake_.Set();
}

void TwJobThread::Remove(TwJob* job) {
    if (!job) return;
    std::unique_ptr<TwJob> removed;
    {
        osl::Guard hold(mutex_);
        auto it = std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
        if (it == jobs_.end()) return;
        removed = std::move(*it);
        jobs_.erase(it);
    }
}

void TwJobThread::Wake() {
    wake_.Set();
}

void TwJobThread::Stop() {
    thread_.Terminate();
    wake_.Set();
}

void TwJobThread::Run() {
    bool headNotReady = false;
    while (thread_.Schedule()) {
        if (headNotReady) {
            wake_.Wait(kNotReadyRetryMs);
        } else {
            wake_.Wait();
        }
        // Reset before the queue is looked at: a job added later sets it again.
        wake_.Reset();
        if (!thread_.Schedule()) break;
        if (outerLock_) outerLock_->Acquire();
        headNotReady = WorkThroughQueue();
        if (outerLock_) outerLock_->Release();
    }
}

bool TwJobThread::WorkThroughQueue() {
    while (thread_.Schedule()) {
        std::unique_ptr<TwJob> job;
        bool failed = false;
        {
            // The ready test runs under the mutex so a Remove cannot destroy
            // the head while it is being asked.
            osl::Guard hold(mutex_);
            if (jobs_.empty()) return false;
            bool ready = false;
            try {
                ready = jobs_.front()->IsReady();
            } catch (...) {
                failed = true;
            }
            if (!ready && !failed) return true;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (failed) {
            TraceJobEvent("the ready test of a job failed; dropped");
            continue;
        }
        try {
            job->Execute();
            job->Done();
        } catch (const std::exception& e) {
            TraceJobEvent("a job ended by an exception", e.what());
        } catch (...) {
            TraceJobEvent("a job ended by an exception of unknown type");
        }
        // job is destroyed here, before the queue is looked at again.
    }
    return false;
}
