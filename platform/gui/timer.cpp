#include "platform/gui/timer.h"

#include <QCoreApplication>
#include <QTimer>

#include <mutex>
#include <utility>

#include "platform/gui/application.h"

namespace gui {

// Shared with the pending shots, so a timer may go while one is queued. A
// shot fires only when its start is still the latest and the timer active.
struct Timer::State {
    std::mutex lock;
    std::function<void()> handler;  // guarded by lock
    uint32_t timeout = 0;           // guarded by lock
    uint64_t start = 0;             // guarded by lock; counts starts and stops
    bool active = false;            // guarded by lock
};

namespace {

void Fire(const std::shared_ptr<Timer::State>& state, uint64_t start) {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (!state->active || state->start != start) return;
        state->active = false;
        handler = state->handler;
    }
    if (handler) handler();
}

void Arm(const std::shared_ptr<Timer::State>& state, uint64_t start, uint32_t timeout) {
    QTimer::singleShot(static_cast<int>(timeout), QCoreApplication::instance(), [state, start] { Fire(state, start); });
}

}  // namespace

Timer::Timer() : state_(std::make_shared<State>()) {}

Timer::~Timer() {
    Stop();
}

void Timer::SetTimeout(uint32_t milliseconds) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->timeout = milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : milliseconds;
}

uint32_t Timer::GetTimeout() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->timeout;
}

void Timer::SetHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->handler = std::move(handler);
}

void Timer::Start() {
    if (!Application::IsStarted()) return;
    uint64_t start = 0;
    uint32_t timeout = 0;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        start = ++state_->start;
        timeout = state_->timeout;
        state_->active = true;
    }
    if (Application::IsGuiThread()) {
        Arm(state_, start, timeout);
    } else {
        // Armed on the GUI thread, whose loop owns the timers.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [state = state_, start, timeout] { Arm(state, start, timeout); },
            Qt::QueuedConnection);
    }
}

void Timer::Stop() {
    std::lock_guard<std::mutex> guard(state_->lock);
    ++state_->start;
    state_->active = false;
}

bool Timer::IsActive() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->active;
}

namespace test {

bool FireTimer(Timer& timer) {
    uint64_t start = 0;
    {
        std::lock_guard<std::mutex> guard(timer.state_->lock);
        if (!timer.state_->active) return false;
        start = timer.state_->start;
    }
    Fire(timer.state_, start);
    return true;
}

}  // namespace test

}  // namespace gui
