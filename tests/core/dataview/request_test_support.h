// Helpers for the scheduler and job tests: short names of the request flags
// and a request whose work is a lambda (the gate and the count come from the
// shared test support).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/dataview/TwRequest.h"
#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwRequestScheduler.h"
#include "tests/support/test_support.h"

namespace reqtest {

using test_support::Count;
using test_support::Gate;

// Short names of the request flags for tables of cases.
constexpr uint32_t kExcl = TwRequestFlags::Exclusive;
constexpr uint32_t kSync = TwRequestFlags::Synchronous;
constexpr uint32_t kOwned = TwRequestFlags::Owned;
constexpr uint32_t kSpv = TwRequestFlags::SerialPerView;
constexpr uint32_t kSpc = TwRequestFlags::SerialPerContainer;
constexpr uint32_t kBlock = TwRequestFlags::Blocking;
constexpr uint32_t kStrict = TwRequestFlags::StrictPerView;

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
