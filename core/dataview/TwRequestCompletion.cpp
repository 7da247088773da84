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
        // Taken, not copied, as the worker moved it in: the exception is
        // then held and freed on the waiter's thread alone.
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}
