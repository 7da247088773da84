// Runs the GUI loop for a test: a while, so posted work and timers get
// their turn; or until a test's wish holds, with a bound.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/application.h"
#include "platform/gui/timer.h"

namespace test_support {

inline void RunGuiFor(uint32_t milliseconds) {
    bool done = false;
    gui::Timer timer;
    timer.SetTimeout(milliseconds);
    timer.SetHandler([&done] { done = true; });
    timer.Start();
    gui::Application::RunUntil([&done] { return done; });
}

// How long a test waits for a state before it calls it missed. A state
// comes as soon as it can, so a quiet machine never waits this long; a
// machine with a dozen other programs on the same cores, or a sanitizer
// build, may take many times as long as a quiet one, and a missed state
// must mean a fault, never a slow machine.
inline constexpr uint32_t kStateLimitMs = 120000;

// Runs the GUI thread's events until done() holds or limit ms passed.
// done() is looked at after each event, and every 20 ms for what other
// threads change (a peer's accept) while the GUI thread has nothing to do.
inline bool Settle(const std::function<bool()>& done, uint32_t limit = kStateLimitMs) {
    bool late = false;
    gui::Timer guard;
    guard.SetTimeout(limit);
    guard.SetHandler([&late] { late = true; });
    guard.Start();
    gui::Timer look;
    look.SetTimeout(20);
    look.SetHandler([&look] { look.Start(); });
    look.Start();
    gui::Application::RunUntil([&] { return late || done(); });
    return done();
}

}  // namespace test_support
