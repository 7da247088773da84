// "tidewell help DIR" writes the help-id files and ends without a window;
// in a process of its own, as the library's start enters DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"

namespace {

namespace fs = std::filesystem;

// The death test below starts the program inside a child process, so the fixture sets up the suite
// as its base does and then picks how that child is made.
class TidewellHelpTest : public tidewell_test::ProgramTest {
protected:
    static void SetUpTestSuite() {
        // This static function hides the base's one, so the base's suite setup runs only through
        // this call.
        tidewell_test::ProgramTest::SetUpTestSuite();
        // In this style the child runs the test binary afresh and repeats the test up to
        // EXPECT_EXIT, instead of carrying on from a bare fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(TidewellHelpTest, HelpWithAFolderWritesTheHelpIdsAndEnds) {
    const fs::path help = fs::path(folder.Text()) / "help";
    fs::create_directories(help);
    // The temporary stream closes at the end of the statement, so the line is on disk before the
    // program runs.
    std::ofstream(help / "twhelp.add") << "Added.Help.Name\n";
    const std::string helpFolder = help.string();
    const auto child = [&] {
        int exitCode = -1;
        const char* argv[] = {"tidewell", "help", helpFolder.c_str()};
        const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 3, argv, exitCode);
        // 100 tells a command line that did not parse from 1, a failed check below; _Exit ends the
        // child without static destructors or atexit handlers.
        if (!arguments) std::_Exit(100);
        const int code = RunTidewell(*arguments);
        const bool written = fs::exists(folder.In("twhelp.all")) && fs::exists(folder.In("twhelp.hid"));
        std::_Exit(code == tools::kExitSuccess && written && TwClientSession::GetIfExists() == nullptr ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST(TidewellHelpCommandLineTest, OnlyHelpWithOneFolder) {
    // The list leaves out the program name; the word must match in case and exactly one folder
    // must follow.
    EXPECT_TRUE(IsHelpCommandLine({"help", "/tmp"}));
    EXPECT_FALSE(IsHelpCommandLine({"help"}));
    EXPECT_FALSE(IsHelpCommandLine({"help", "a", "b"}));
    EXPECT_FALSE(IsHelpCommandLine({"Help", "/tmp"}));
    EXPECT_FALSE(IsHelpCommandLine({}));
}

}  // namespace
