// Re-entrant mutex and a scoped guard. A thread that holds the mutex may take
// it again (the server lock is retaken by its holder); each Acquire needs its
// own Release, and only the holder can release.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace osl {

// Anything that can be locked by a Guard: mutexes and lock-like objects
// (a pause lock, an outer lock handed to a job thread).
class Lockable {
public:
    virtual ~Lockable() = default;
    virtual void Acquire() = 0;
    // True when the lock was taken.
    [[nodiscard]] virtual bool TryAcquire() = 0;
    // False when the calling thread did not hold the lock; nothing changes then.
    virtual bool Release() = 0;
};

class Mutex final : public Lockable {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Acquire() override;
    bool TryAcquire() override;
    bool Release() override;

    bool IsHeldByCurrentThread() const;

private:
    std::recursive_mutex lock_;
    // Written only by the holder, so a thread reads its own id here exactly
    // while it holds the lock.
    std::atomic<std::thread::id> owner_{};
    uint32_t depth_ = 0;  // guarded by lock_
};

class Guard {
public:
    explicit Guard(Lockable& lock) : lock_(lock) { lock_.Acquire(); }
    ~Guard() { lock_.Release(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    Lockable& lock_;
};

}  // namespace osl
