#include "platform/osl/semaphore.h"

#include <limits>

namespace osl {

void Semaphore::Acquire() {
    std::unique_lock<std::mutex> hold(lock_);
    available_.wait(hold, [&] { return count_ > 0; });
    --count_;
}

bool Semaphore::TryAcquire() {
    std::lock_guard<std::mutex> hold(lock_);
    if (count_ == 0) return false;
    --count_;
    return true;
}

bool Semaphore::Post() {
    // Notified under the lock so a woken taker may destroy the semaphore.
    std::lock_guard<std::mutex> hold(lock_);
    if (count_ == std::numeric_limits<uint32_t>::max()) return false;
    ++count_;
    available_.notify_one();
    return true;
}

uint32_t Semaphore::Count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

}  // namespace osl
