// Quitting ends the loop for good: later posts are refused, so nobody waits
// for an event that never runs. Its own program, as quitting is final.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"

namespace {

TEST(ApplicationQuit, PostAfterQuitReturnsZeroAndDropsPendingEvents) {
    gui::test::Enable();
    bool pendingRan = false;
    std::thread worker([&] {
        EXPECT_NE(gui::Application::PostUserEvent([](uint32_t) { gui::Application::Quit(); }), 0u);
        EXPECT_NE(gui::Application::PostUserEvent([&](uint32_t) { pendingRan = true; }), 0u);
    });
    worker.join();
    gui::Application::Run();  // returns once the first event quits
    EXPECT_TRUE(gui::Application::HasQuit());
    EXPECT_FALSE(pendingRan);
    EXPECT_EQ(gui::Application::PostUserEvent([](uint32_t) {}), 0u);
    std::thread late([] { EXPECT_EQ(gui::Application::PostUserEvent([](uint32_t) {}), 0u); });
    late.join();
    gui::Application::Run();  // returns at once
}

}  // namespace
