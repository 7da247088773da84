// A one-shot timer for threads without an event loop: Arm starts a
// countdown of {seconds, nanoseconds}, replacing one that is pending; on
// expiry the owner's operation runs on the timer's own thread, outside the
// timer's lock, so it may arm the timer again, disarm it or destroy it. A
// timer disarmed (or re-armed) before it expired does not fire for that
// arming. Destruction disarms and waits for an operation that is running,
// unless it happens inside that operation.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace osl {

class Timer {
public:
    explicit Timer(std::function<void()> onExpiry);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void Arm(uint32_t seconds, uint32_t nanoseconds);
    void Arm(std::chrono::nanoseconds delay);
    void Disarm();
    bool IsArmed() const;

private:
    // Outlives the object when the operation destroys it.
    struct State {
        std::function<void()> onExpiry;
        std::mutex lock;
        std::condition_variable changed;
        std::optional<std::chrono::steady_clock::time_point> deadline;  // guarded by lock
        bool stopping = false;                                          // guarded by lock
    };

    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace osl
