// Manual-reset condition: created unset; Set wakes every thread waiting at
// that moment and stays set until Reset, so a Wait while set returns at once.
// A Set followed at once by a Reset still wakes every thread that was waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace osl {

class Condition {
public:
    enum class Result { Set, Timeout };

    Condition() = default;
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    void Set();
    void Reset();
    // True while set.
    bool Check() const;

    // Without a limit waits until set; with one, gives Timeout when the
    // limit (in milliseconds) passes while still unset. A limit of 0 only tests.
    Result Wait(std::optional<uint32_t> timeoutMs = std::nullopt);

    // Threads blocked in Wait right now.
    uint32_t Waiters() const;

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool set_ = false;        // guarded by lock_
    uint64_t sets_ = 0;       // guarded by lock_; counts Set calls so a waiter sees a Set it missed
    uint32_t waiters_ = 0;    // guarded by lock_
};

}  // namespace osl
