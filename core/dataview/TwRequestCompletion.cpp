#include "core/dataview/TwRequestCompletion.h"

#include <utility>

void TwRequestCompletion::Succeed() { Fail(nullptr); }

void TwRequestCompletion::Fail(std::exception_ptr failure) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (finished_) return;
        finished_ = true;
        failure_ = std::move(failure);
    }
    done_.notify_all();
}

bool TwRequestCompletion::IsDone() const {
    std::lock_guard<std::mutex> hold(lock_);
    return finished_;
}

void TwRequestCompletion::Wait() {
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [this] { return finished_; });
        failure = failure_;
    }
    if (failure) std::rethrow_exception(failure);
}
