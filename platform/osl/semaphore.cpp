#include "platform/osl/semaphore.h"

#include <limits>

namespace osl {

namespace {

// Tells the processor this thread waits, so a spin costs its sibling little.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void Semaphore::Acquire() {
    std::unique_lock<std::mutex> hold(lock_);
    available_.wait(hold, [&] { return count_.load(std::memory_order_relaxed) > 0; });
    count_.fetch_sub(1, std::memory_order_relaxed);
}

void Semaphore::Acquire(std::chrono::microseconds spin) {
    const auto until = std::chrono::steady_clock::now() + spin;
    for (;;) {
        // The count is only looked at here; it is taken under the lock.
        for (int i = 0; i < 16 && count_.load(std::memory_order_relaxed) == 0; ++i) Pause();
        if (TryAcquire()) return;
        if (std::chrono::steady_clock::now() >= until) break;
    }
    Acquire();
}

bool Semaphore::TryAcquire() {
    std::lock_guard<std::mutex> hold(lock_);
    if (count_.load(std::memory_order_relaxed) == 0) return false;
    count_.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

bool Semaphore::Post() {
    // Notified under the lock so a woken taker may destroy the semaphore.
    std::lock_guard<std::mutex> hold(lock_);
    if (count_.load(std::memory_order_relaxed) == std::numeric_limits<uint32_t>::max()) return false;
    count_.fetch_add(1, std::memory_order_relaxed);
    available_.notify_one();
    return true;
}

uint32_t Semaphore::Count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_.load(std::memory_order_relaxed);
}

}  // namespace osl
