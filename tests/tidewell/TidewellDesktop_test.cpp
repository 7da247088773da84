// tidewell without options: the desktop window opens, titled after the
// default server, and the program ends with 0 when it closes, the library
// stopped. Alone: the close quits the
// application.
#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"

namespace {

class TidewellDesktopTest : public tidewell_test::ProgramTest {};

TEST_F(TidewellDesktopTest, TheDesktopWindowOpensAndTheProgramEndsWhenItCloses) {
    int exitCode = -1;
    const char* argv[] = {"tidewell"};
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 1, argv, exitCode);
    ASSERT_TRUE(arguments);
    bool checked = false;
    (void)gui::Application::PostUserEvent([&checked](uint32_t) {
        TidewellDesktopWindow* window = TidewellDesktopWindow::GetOpen();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->GetWindow().IsVisible());
        // Nothing shown yet: the title names the default server, here the
        // local calendar.
        EXPECT_EQ(window->GetWindow().GetText(), "Local calendar - Tidewell");
        EXPECT_TRUE(IsClientLibraryInitialized());
        checked = true;
        EXPECT_TRUE(gui::test::RequestClose(window->GetWindow()));
    });
    EXPECT_EQ(RunTidewell(*arguments), tools::kExitSuccess);
    EXPECT_TRUE(checked);
    EXPECT_EQ(TidewellDesktopWindow::GetOpen(), nullptr);
    EXPECT_FALSE(IsClientLibraryInitialized());
}

}  // namespace
