#include "rox/RoxReadTurn.h"

#include "platform/osl/spin_pause.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// How long one side spins for the other's short hold of the turn before it
// gives up (a caller) or sleeps (the reader).
constexpr std::chrono::microseconds kShortHold{20};

}  // namespace

bool RoxReadTurn::TryTake() {
    const Clock::time_point until = Clock::now() + kShortHold;
    for (;;) {
        int state = kFree;
        if (state_.compare_exchange_weak(state, kCaller)) return true;
        if (state == kFree) continue;
        // Another caller's turn lasts a whole message; the reader's look
        // at the socket is short, and its read may be this caller's reply.
        if (state != kReader || Clock::now() >= until) return false;
        for (int i = 0; i < 16; ++i) osl::SpinPause();
    }
}

void RoxReadTurn::Release(bool readAhead) {
    state_.store(kFree);
    if (readAhead || readerWaits_.load()) wait_.Wake();
}

void RoxReadTurn::HandToReader() {
    state_.store(kHanded);
    wait_.Wake();
}

void RoxReadTurn::Stop() {
    stopped_.store(true);
    wait_.Wake();
}

RoxReadTurn::Next RoxReadTurn::ReaderTake(const std::function<bool()>& readAhead) {
    for (;;) {
        if (stopped_.load()) return Next::kStop;
        const int state = state_.load();
        if (state == kHanded) {
            state_.store(kReader);
            return Next::kHandedOver;
        }
        if (state == kCaller) {
            WaitForCaller();
            continue;
        }
        if (!readAhead() && !osl::SocketWait::HasBytes(socket_)) {
            // A caller that takes the turn meanwhile reads what comes; this
            // wait then ends with it and finds the turn taken.
            wait_.WaitForBytesOrWake(socket_);
            continue;
        }
        int free = kFree;
        if (!state_.compare_exchange_strong(free, kReader)) continue;
        // A caller may have read the bytes between the look and the take.
        if (readAhead() || osl::SocketWait::HasBytes(socket_)) return Next::kRead;
        ReaderRelease();
    }
}

void RoxReadTurn::WaitForCaller() {
    const Clock::time_point until = Clock::now() + kShortHold;
    while (state_.load() == kCaller && Clock::now() < until) {
        for (int i = 0; i < 16; ++i) osl::SpinPause();
    }
    if (state_.load() != kCaller) return;
    // Release looks at this after it frees the turn: one of the two sees
    // the other.
    readerWaits_.store(true);
    if (state_.load() == kCaller && !stopped_.load()) wait_.WaitForWake();
    readerWaits_.store(false);
}
