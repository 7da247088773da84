#include "core/dataview/TwJobThread.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

namespace {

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
