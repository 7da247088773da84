// The program's command line and its desktop: help and version end at once,
// a wrong option is a usage error, and the desktop window loads a schedule
// component into its frame and lets everything go when it closes.
#include "tidewell/TidewellProgram.h"

#include <gtest/gtest.h>

#include "client/frame/TwTaskWindow.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell_test_support.h"

namespace {

class TidewellProgramTest : public tidewell_test::ProgramTest {};

TEST_F(TidewellProgramTest, HelpVersionAndUsageErrorsEndAtOnce) {
    const struct {
        std::vector<const char*> argv;
        int exitCode;
    } kCases[] = {
        {{"tidewell", "--help"}, tools::kExitSuccess},
        {{"tidewell", "--version"}, tools::kExitSuccess},
        {{"tidewell", "--load"}, tools::kExitUsage},
        {{"tidewell", "--nosuch"}, tools::kExitUsage},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.argv.back());
        int exitCode = -1;
        testing::internal::CaptureStdout();
        test_support::DiagnosticRecorder recorder;
        EXPECT_FALSE(tools::ProgramArguments::Parse(DescribeTidewell(), static_cast<int>(c.argv.size()), c.argv.data(),
                                                    exitCode));
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(exitCode, c.exitCode);
    }
    int exitCode = -1;
    const char* argv[] = {"tidewell", "--standalone", "--load", ".component:tw/cmbview", "help", "/tmp"};
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 6, argv, exitCode);
    ASSERT_TRUE(arguments);
    EXPECT_TRUE(arguments->Has("standalone"));
    EXPECT_EQ(arguments->Get("load").value_or(""), ".component:tw/cmbview");
    EXPECT_EQ(arguments->Operands(), (std::vector<std::string>{"help", "/tmp"}));
}

TEST_F(TidewellProgramTest, TheDesktopWindowLoadsAComponentAndLetsGoWhenItCloses) {
    frame_test::RegisterFakeComponents();
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(".component:tw/cmbview?cfg=standard&title=T");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TidewellDesktopWindow::GetOpen(), window.get());
    EXPECT_TRUE(window->GetWindow().IsVisible());
    EXPECT_EQ(window->GetWindow().GetOutputSize().width, TidewellDesktopWindow::kWidth);
    EXPECT_TRUE(IsClientLibraryInitialized());
    EXPECT_TRUE(window->GetFrame().GetController());
    EXPECT_EQ(TwTaskWindow::GetTaskWindows().size(), 1u);
    EXPECT_EQ(binding::Narrow(window->GetFrame().GetMenuBar()), ".component:tw517/304");
    CloseDesktop(std::move(window));
    EXPECT_TRUE(TwTaskWindow::GetTaskWindows().empty());
    EXPECT_EQ(TidewellDesktopWindow::GetOpen(), nullptr);
    EXPECT_FALSE(IsClientLibraryInitialized());  // the desktop's end stopped it
}

}  // namespace
