// Runs the GUI loop for a test: a while, so posted work and timers get
// their turn.
#pragma once

#include <cstdint>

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

}  // namespace test_support
