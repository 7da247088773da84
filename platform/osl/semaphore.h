// Counting semaphore: Post adds one to the count, Acquire takes one (waiting
// while the count is 0), TryAcquire takes one only when there is one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace osl {

class Semaphore {
public:
    explicit Semaphore(uint32_t initial = 0) : count_(initial) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Acquire();
    // Acquire that first looks for a count for up to spin before it sleeps:
    // a post that follows within that time is taken without a wake-up.
    void Acquire(std::chrono::microseconds spin);
    // True when a count was taken.
    [[nodiscard]] bool TryAcquire();
    // False, with the count unchanged, when it is already at its maximum.
    [[nodiscard]] bool Post();

    uint32_t Count() const;

private:
    mutable std::mutex lock_;
    std::condition_variable available_;
    // Changed under lock_ only; atomic so that a spinning Acquire may look.
    std::atomic<uint32_t> count_;
};

}  // namespace osl
