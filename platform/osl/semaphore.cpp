#include "platform/osl/semaphore.h"

#include "platform/osl/spin_pause.h"

#include <linux/futex.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace osl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kSleeper = uint64_t{1} << 32;
constexpr uint64_t kCountMask = kSleeper - 1;

// The futex word is the low half of the state.
static_assert(std::endian::native == std::endian::little);
static_assert(std::atomic<uint64_t>::is_always_lock_free && sizeof(std::atomic<uint64_t>) == sizeof(uint64_t));

uint32_t CountOf(uint64_t state) { return static_cast<uint32_t>(state & kCountMask); }

uint32_t* Word(std::atomic<uint64_t>* state) { return reinterpret_cast<uint32_t*>(state); }

// Sleeps while the word reads 0; any wake, signal or change returns.
void FutexWait(uint32_t* word) {
    (void)syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr, 0u);
}

// The word may belong to a semaphore already destroyed: the kernel then
// finds no sleeper there (or wakes one that looks again and sleeps on).
void FutexWakeOne(uint32_t* word) {
    (void)syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0u);
}

long InvoluntarySwitches() {
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nivcsw : 0;
}

// What a thread knows of its processor. When the scheduler took the
// processor from it since it last looked, other work wants that processor:
// a spin would only take time from that work and from the thread that is to
// post, so the thread sleeps at once for a while.
struct SpinGate {
    Clock::time_point closedUntil{};
    long switches = -1;
};
thread_local SpinGate t_gate;

constexpr auto kBusyPause = std::chrono::milliseconds(50);

}  // namespace

void Semaphore::Acquire() {
    if (TryAcquire()) return;
    Sleep();
}

void Semaphore::Sleep() {
    uint64_t state = state_.fetch_add(kSleeper, std::memory_order_relaxed) + kSleeper;
    for (;;) {
        if (CountOf(state) > 0) {
            if (state_.compare_exchange_weak(state, state - kSleeper - 1, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
                return;
            }
            continue;
        }
        FutexWait(Word(&state_));
        state = state_.load(std::memory_order_relaxed);
    }
}

void Semaphore::Acquire(std::chrono::microseconds spin) {
    if (TryAcquire()) return;
    const Clock::time_point start = Clock::now();
    SpinGate& gate = t_gate;
    if (spin.count() > 0 && std::chrono::nanoseconds(usualWaitNs_.load(std::memory_order_relaxed)) <= spin &&
        start >= gate.closedUntil) {
        if (gate.switches < 0) gate.switches = InvoluntarySwitches();
        const Clock::time_point until = start + spin;
        bool taken = false;
        Clock::time_point now = start;
        while (!taken && now < until) {
            // The count is only looked at here; it is taken by a swap.
            for (int i = 0; i < 16 && CountOf(state_.load(std::memory_order_relaxed)) == 0; ++i) SpinPause();
            taken = TryAcquire();
            now = Clock::now();
        }
        const long switches = InvoluntarySwitches();
        if (switches != gate.switches) gate.closedUntil = now + kBusyPause;
        gate.switches = switches;
        if (taken) {
            LearnWait(now - start, spin);
            return;
        }
    }
    Sleep();
    LearnWait(Clock::now() - start, spin);
}

void Semaphore::LearnWait(std::chrono::nanoseconds waited, std::chrono::microseconds spin) {
    // A long sleep counts as twice the spin, so a few quick waits after it
    // bring the spin back.
    const int64_t sample = std::min<int64_t>(waited.count(), std::chrono::nanoseconds(spin).count() * 2);
    const int64_t usual = usualWaitNs_.load(std::memory_order_relaxed);
    usualWaitNs_.store(usual + (sample - usual) / 4, std::memory_order_relaxed);
}

bool Semaphore::TryAcquire() {
    uint64_t state = state_.load(std::memory_order_relaxed);
    while (CountOf(state) > 0) {
        if (state_.compare_exchange_weak(state, state - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

bool Semaphore::Post() {
    uint64_t state = state_.load(std::memory_order_relaxed);
    do {
        if (CountOf(state) == std::numeric_limits<uint32_t>::max()) return false;
    } while (!state_.compare_exchange_weak(state, state + 1, std::memory_order_release, std::memory_order_relaxed));
    // From here on only the word's address is used (see the header).
    if (state >= kSleeper) FutexWakeOne(Word(&state_));
    return true;
}

uint32_t Semaphore::Count() const { return CountOf(state_.load(std::memory_order_acquire)); }

}  // namespace osl
