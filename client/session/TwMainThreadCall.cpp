#include "client/session/TwMainThreadCall.h"

#include <utility>

#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

TwMainThreadCall::TwMainThreadCall(Callback callback)
    : callback_(std::move(callback)), mutex_(gui::Application::GetGlobalLock()) {}

TwMainThreadCall::~TwMainThreadCall() {
    osl::Guard hold(mutex_);
    CancelLocked();
    timer_.reset();
    if (destroyed_ != nullptr) *destroyed_ = true;
}

void TwMainThreadCall::Post(uint32_t argument, bool timed) {
    osl::Guard hold(mutex_);
    if (!callback_) return;
    argument_ = argument;
    CancelLocked();
    if (timed) {
        if (!timer_) {
            timer_ = std::make_unique<gui::Timer>();
            timer_->SetTimeout(0);
            timer_->SetHandler([this] { OnEvent(true); });
        }
        timer_->Start();
    } else {
        userEvent_ = gui::Application::PostUserEvent([this](uint32_t) { OnEvent(false); });
    }
}

void TwMainThreadCall::OnEvent(bool fromTimer) {
    mutex_.Acquire();
    // A timer that fired and a user event that was dispatched were not
    // cancelled before (both happen under the lock), so either is the call.
    if (fromTimer || userEvent_ != 0) {
        userEvent_ = 0;
        const uint32_t argument = argument_;
        mutex_.Release();
        Invoke(argument);
        return;
    }
    mutex_.Release();
}

void TwMainThreadCall::Invoke(uint32_t argument) {
    bool destroyed = false;
    Callback callback;  // a copy: the callback may destroy this object
    {
        osl::Guard hold(mutex_);
        running_ = true;
        destroyed_ = &destroyed;
        callback = callback_;
    }
    if (callback) callback(argument);
    if (destroyed) return;  // the owner went with this object
    osl::Guard hold(mutex_);
    running_ = false;
    destroyed_ = nullptr;
}

void TwMainThreadCall::Flush() {
    mutex_.Acquire();
    if (!IsPendingLocked()) {
        mutex_.Release();
        return;
    }
    CancelLocked();
    const uint32_t argument = argument_;
    mutex_.Release();
    Invoke(argument);
}

void TwMainThreadCall::Cancel() {
    osl::Guard hold(mutex_);
    CancelLocked();
}

bool TwMainThreadCall::IsPending() const {
    osl::Guard hold(mutex_);
    return IsPendingLocked();
}

bool TwMainThreadCall::IsRunning() const {
    osl::Guard hold(mutex_);
    return running_;
}

// A started timer, not a kept one: the timer stays after it fired, and a
// Flush then must not run the call a second time.
bool TwMainThreadCall::IsPendingLocked() const { return userEvent_ != 0 || (timer_ && timer_->IsActive()); }

void TwMainThreadCall::CancelLocked() {
    if (userEvent_ != 0) {
        (void)gui::Application::RemoveUserEvent(userEvent_);
        userEvent_ = 0;
    }
    if (timer_) timer_->Stop();
}
