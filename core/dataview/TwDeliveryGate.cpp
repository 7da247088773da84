/*
 * Keeps wakes while a change is undecided and runs them once it settles, with a per-thread pointer
 * naming the gate in force.
 */
#include "core/dataview/TwDeliveryGate.h"

#include <utility>

namespace {

thread_local std::shared_ptr<TwDeliveryGate> tCurrent;

}  // namespace

TwDeliveryGate::State TwDeliveryGate::GetState() const {
    std::lock_guard hold(lock_);
    return state_;
}

void TwDeliveryGate::OnSettled(std::function<void()> wake) {
    if (!wake) return;
    {
        std::lock_guard hold(lock_);
        if (state_ == State::kWaiting) {
            wakes_.push_back(std::move(wake));
            return;
        }
    }
    // Outside the lock, since a wake that calls GetState would otherwise deadlock.
    wake();
}

void TwDeliveryGate::Settle(bool stored) {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard hold(lock_);
        if (state_ != State::kWaiting) return;
        state_ = stored ? State::kStored : State::kRefused;
        // Swapped under the lock that changes the state, so a racing OnSettled either gets into
        // this list or runs its wake itself.
        wakes.swap(wakes_);
    }
    for (const auto& wake : wakes) wake();
}

const std::shared_ptr<TwDeliveryGate>& TwDeliveryGate::Current() { return tCurrent; }

TwDeliveryGate::Use::Use(std::shared_ptr<TwDeliveryGate> gate) : previous_(std::exchange(tCurrent, std::move(gate))) {}

TwDeliveryGate::Use::~Use() { tCurrent = std::move(previous_); }
