// A one-shot timer: once started it calls its handler on the GUI thread
// after its timeout, unless it is stopped or started again first. Start and
// Stop may come from any thread; a timer stopped before it fired never fires.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace gui {

class Timer;

namespace test {
// Fires a started timer now, as if its timeout had passed; false (and
// nothing runs) when it is not started.
bool FireTimer(Timer& timer);
}  // namespace test

class Timer {
public:
    Timer();
    // Stops the timer; a handler already running keeps what it needs.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void SetTimeout(uint32_t milliseconds);
    uint32_t GetTimeout() const;
    void SetHandler(std::function<void()> handler);

    // Restarts the count when already started.
    void Start();
    void Stop();
    // Started and not yet fired.
    bool IsActive() const;

    struct State;

private:
    friend bool test::FireTimer(Timer& timer);
    std::shared_ptr<State> state_;
};

}  // namespace gui
