#include "platform/osl/condition.h"

#include <chrono>

namespace osl {

void Condition::Set() {
    // Notified under the lock: a waiter may destroy the condition as soon as
    // its Wait returns, which it cannot do before this lock is released.
    std::lock_guard<std::mutex> hold(lock_);
    set_ = true;
    ++sets_;
    wake_.notify_all();
}

void Condition::Reset() {
    std::lock_guard<std::mutex> hold(lock_);
    set_ = false;
}

bool Condition::Check() const {
    std::lock_guard<std::mutex> hold(lock_);
    return set_;
}

Condition::Result Condition::Wait(std::optional<uint32_t> timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    if (set_) return Result::Set;
    const uint64_t seen = sets_;
    // A Set since this wait began counts even if a Reset came before we woke.
    auto signalled = [&] { return set_ || sets_ != seen; };
    ++waiters_;
    bool woken = true;
    if (!timeoutMs) {
        wake_.wait(hold, signalled);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*timeoutMs);
        woken = wake_.wait_until(hold, deadline, signalled);
    }
    --waiters_;
    return woken ? Result::Set : Result::Timeout;
}

uint32_t Condition::Waiters() const {
    std::lock_guard<std::mutex> hold(lock_);
    return waiters_;
}

}  // namespace osl
