// Helpers for the scheduler and job tests: a gate a test opens once, a count
// a test can wait on, and a request whose work is a lambda.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/dataview/TwRequest.h"
#include "core/dataview/TwRequestScheduler.h"

namespace reqtest {

class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        wake_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool open_ = false;
};

class Count {
public:
    void Add() {
        std::lock_guard<std::mutex> hold(lock_);
        ++value_;
        wake_.notify_all();
    }
    void WaitFor(int n) {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return value_ >= n; });
    }
    int Get() {
        std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    int value_ = 0;
};

// Who a request belongs to and what it concerns.
struct Shape {
    Shape(uint32_t f = 0, uintptr_t v = 1, std::u16string u = {}, std::u16string n = {})
        : flags(f), view(v), uid(std::move(u)), name(std::move(n)) {}
    uint32_t flags;
    uintptr_t view;
    std::u16string uid;
    std::u16string name;
};

class LambdaRequest : public TwRequest {
public:
    using Work = std::function<void(LambdaRequest&)>;

    LambdaRequest(TwRequestScheduler* scheduler, const Shape& shape, Work work, Count* destroyed = nullptr)
        : TwRequest(u"Test", TwOwnerView(nullptr, shape.view), scheduler, shape.flags),
          work_(std::move(work)),
          destroyed_(destroyed) {
        SetContainerUid(binding::UString(shape.uid));
        SetContainerName(binding::UString(shape.name));
    }
    ~LambdaRequest() override {
        if (destroyed_) destroyed_->Add();
    }
    void Run() override {
        if (work_) work_(*this);
    }

private:
    Work work_;
    Count* destroyed_;
};

inline std::unique_ptr<LambdaRequest> MakeOwned(TwRequestScheduler& s, Shape shape, LambdaRequest::Work work,
                                                Count* destroyed = nullptr) {
    shape.flags |= TwRequestFlags::Owned;
    return std::make_unique<LambdaRequest>(&s, shape, std::move(work), destroyed);
}

// Spins until the condition holds; the state it watches changes under the
// scheduler's own locks, so no sleep is needed.
template <class Pred>
void SpinUntil(Pred pred) {
    while (!pred()) std::this_thread::yield();
}

}  // namespace reqtest
