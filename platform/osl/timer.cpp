/*
 * Runs a callback on a thread of its own once a deadline passes. That thread and the object share
 * one State under its lock. Arm, Disarm and the destructor change it and notify; Run then wakes,
 * reads it afresh, and waits again, fires or ends.
 */
#include "platform/osl/timer.h"

#include <algorithm>

namespace osl {

Timer::Timer(std::function<void()> onExpiry) : state_(std::make_shared<State>()) {
    state_->onExpiry = std::move(onExpiry);
    thread_ = std::thread([state = state_] { Run(state); });
}

Timer::~Timer() {
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->stopping = true;
        state_->deadline.reset();
        state_->changed.notify_all();
    }
    // A thread cannot join itself, so when the operation destroys the timer the thread is detached
    // and finishes on its own reference to the state.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void Timer::Arm(uint32_t seconds, uint32_t nanoseconds) {
    Arm(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds));
}

void Timer::Arm(std::chrono::nanoseconds delay) {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->stopping) return;
    state_->deadline = std::chrono::steady_clock::now() + std::max(delay, std::chrono::nanoseconds(0));
    state_->changed.notify_all();
}

void Timer::Disarm() {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->deadline.reset();
    state_->changed.notify_all();
}

bool Timer::IsArmed() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->deadline.has_value();
}

void Timer::Run(const std::shared_ptr<State>& state) {
    std::unique_lock<std::mutex> hold(state->lock);
    for (;;) {
        if (state->stopping) return;
        if (!state->deadline) {
            state->changed.wait(hold);
            continue;
        }
        const auto deadline = *state->deadline;
        if (state->changed.wait_until(hold, deadline) != std::cv_status::timeout) continue;
        // The deadline may change while the wait is ending, so a timeout counts only if the
        // deadline is still the one waited for.
        if (state->stopping || state->deadline != deadline) continue;
        state->deadline.reset();
        hold.unlock();
        if (state->onExpiry) state->onExpiry();
        hold.lock();
    }
}

}  // namespace osl
