// Counting semaphore: Post adds one to the count, Acquire takes one (waiting
// while the count is 0), TryAcquire takes one only when there is one.
//
// The count and the number of sleeping takers share one word, so a post
// learns whether to wake anyone from the same change that adds its count:
// after that change it touches only the word's address (a futex wake), and
// a taker woken by it may destroy the semaphore at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace osl {

class Semaphore {
public:
    explicit Semaphore(uint32_t initial = 0) : state_(initial) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Acquire();
    // Acquire that may first look for a count for up to spin before it
    // sleeps, so a post that follows within that time needs no wake-up. It
    // spins only while its waits have been shorter than spin and its thread
    // has had its processor to itself: on a busy machine it sleeps at once.
    void Acquire(std::chrono::microseconds spin);
    // True when a count was taken.
    [[nodiscard]] bool TryAcquire();
    // False, with the count unchanged, when it is already at its maximum.
    [[nodiscard]] bool Post();

    uint32_t Count() const;

private:
    void Sleep();
    void LearnWait(std::chrono::nanoseconds waited, std::chrono::microseconds spin);

    // Low 32 bits: the count (the futex word); high 32 bits: the takers
    // asleep on it.
    std::atomic<uint64_t> state_;
    // How long an Acquire(spin) has lately waited, smoothed; written by
    // takers only.
    std::atomic<int64_t> usualWaitNs_{0};
};

}  // namespace osl
