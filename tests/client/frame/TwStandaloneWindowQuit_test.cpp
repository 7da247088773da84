// Closing the last top-level window ends the application; closing one of
// two does not. Alone in its program: after the quit no event runs.
#include "client/frame/TwStandaloneWindow.h"

#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "standalone_window_fixture.h"

namespace {

class TwStandaloneWindowQuitTest : public frame_test::StandaloneWindowFixture {};

TEST_F(TwStandaloneWindowQuitTest, ClosingTheLastWindowQuits) {
    TwStandaloneWindow& first = TwStandaloneWindow::Open(*events, nullptr);
    TwStandaloneWindow& second = TwStandaloneWindow::Open(*other, nullptr);
    first.Execute(TwStandaloneWindow::kClose);
    RunFor(50);
    EXPECT_FALSE(gui::Application::HasQuit());
    second.Execute(TwStandaloneWindow::kClose);
    EXPECT_TRUE(gui::Application::HasQuit());
}

}  // namespace
