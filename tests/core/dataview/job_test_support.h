// Helpers for the job tests: a journal of what happened to jobs, in order
// across threads, and a job that records its steps in one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dataview/TwJob.h"
#include "platform/osl/thread.h"
#include "tests/support/test_support.h"

namespace jobtest {

using test_support::Count;

// What happened to the jobs, in order, across threads.
class Journal {
public:
    void Add(std::string entry) {
        std::lock_guard<std::mutex> hold(lock_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> hold(lock_);
        return entries_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> entries_;
};

class RecordingJob : public TwJob {
public:
    RecordingJob(std::string name, Journal* journal, Count* destroyed = nullptr)
        : name_(std::move(name)), journal_(journal), destroyed_(destroyed) {}
    ~RecordingJob() override {
        if (journal_) journal_->Add(name_ + ".dtor");
        if (destroyed_) destroyed_->Add();
    }
    bool IsReady() override {
        if (journal_) journal_->Add(name_ + ".ready");
        return ready_ == nullptr || ready_->load();
    }
    void Done() override {
        if (journal_) journal_->Add(name_ + ".done");
    }
    void Run() override {
        ranOn = osl::Thread::CurrentId();
        if (journal_) journal_->Add(name_ + ".run");
        if (work_) work_();
    }

    std::function<void()> work_;
    std::atomic<bool>* ready_ = nullptr;
    uint32_t ranOn = 0;

private:
    std::string name_;
    Journal* journal_;
    Count* destroyed_;
};

inline std::unique_ptr<RecordingJob> Job(std::string name, Journal* journal, Count* destroyed = nullptr) {
    return std::make_unique<RecordingJob>(std::move(name), journal, destroyed);
}

}  // namespace jobtest
