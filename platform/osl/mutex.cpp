#include "platform/osl/mutex.h"

namespace osl {

void Mutex::Acquire() {
    lock_.lock();
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool Mutex::TryAcquire() {
    if (!lock_.try_lock()) return false;
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

bool Mutex::Release() {
    // Unlocking a mutex this thread does not hold is undefined; refuse instead.
    if (!IsHeldByCurrentThread()) return false;
    if (--depth_ == 0) owner_.store(std::thread::id{}, std::memory_order_relaxed);
    lock_.unlock();
    return true;
}

bool Mutex::IsHeldByCurrentThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

}  // namespace osl
