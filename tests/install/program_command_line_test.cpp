// Every program answers the same way on its command line: --help says what
// it is and how to call it on standard output, --version names it and the
// project's version, both end with 0 and start nothing; a wrong option is
// one line on standard error naming the program, and exit code 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"twserver", "qdaemon", "qschdled", "qadmind",
                                 "prpctl",   "qdadmin", "setup",    "setup_pack", "tidewell", "tw_runas",
                                 "tw_mailread"};

std::string BinFolder() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path().string();
}

class ProgramCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const test_support::TempFolder* folder : {&home_, &config_, &runtime_}) ASSERT_TRUE(folder->IsValid());
    }

    // Runs a program in an environment of its own: nothing it could start
    // or write lands anywhere but in the folders here.
    test_support::ProgramRun Run(const std::string& program, const std::vector<std::string>& args) {
        return test_support::RunToEnd(BinFolder() + "/" + program, args, "",
                                      std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + home_.Text(),
                                                               "QUORHOME=" + config_.Text(),
                                                               "XDG_RUNTIME_DIR=" + runtime_.Text(),
                                                               "QT_QPA_PLATFORM=offscreen"},
                                      std::chrono::seconds(60));
    }

    test_support::TempFolder home_{"tw-cl-home"};
    test_support::TempFolder config_{"tw-cl-config"};
    test_support::TempFolder runtime_{"tw-cl-run"};
};

TEST_F(ProgramCommandLineTest, HelpVersionAndAWrongOptionAnswerAlike) {
    for (const std::string program : kPrograms) {
        SCOPED_TRACE(program);
        const test_support::ProgramRun help = Run(program, {"--help"});
        EXPECT_EQ(help.code, 0) << help.err;
        EXPECT_TRUE(help.out.starts_with(program + ": ")) << help.out;
        EXPECT_NE(help.out.find("\nusage: " + program), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_TRUE(help.err.empty()) << help.err;

        const test_support::ProgramRun version = Run(program, {"--version"});
        EXPECT_EQ(version.code, 0) << version.err;
        EXPECT_EQ(version.out, program + " (Tidewell " + TW_TEST_PROJECT_VERSION + ")\n");
        EXPECT_TRUE(version.err.empty()) << version.err;

        const test_support::ProgramRun wrong = Run(program, {"--no-such-option"});
        EXPECT_EQ(wrong.code, 2);
        EXPECT_TRUE(wrong.out.empty()) << wrong.out;
        EXPECT_EQ(wrong.err, program + ": error: unknown option --no-such-option; try " + program + " --help\n");
    }
    // Nothing was started or written: a manager would have made its pipe in
    // the runtime folder and its profile in the configuration folder.
    for (const test_support::TempFolder* folder : {&home_, &config_, &runtime_}) {
        EXPECT_TRUE(fs::is_empty(folder->Path())) << folder->Text();
    }
}

// Where the display shows nothing, setup would wait on a dialog nobody
// sees: it ends at once, for a removal as for an installation, and says
// what would run it; the folder stays as it was.
TEST_F(ProgramCommandLineTest, SetupOnADisplayThatShowsNothingAsksForAResponseFile) {
    const test_support::TempFolder tree("tw-cl-tree");
    ASSERT_TRUE(tree.IsValid());
    const std::string kept = tree.Write("kept", "x");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--prefix", (tree.Path() / "new").string()},
                                                 std::vector<std::string>{"/REMOVE", "--prefix", tree.Text()}}) {
        SCOPED_TRACE(args[0]);
        const test_support::ProgramRun run = Run("setup", args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "setup: error: the display shows nothing (QT_QPA_PLATFORM is offscreen), so nobody could "
                           "answer setup's dialogs; give --response FILE to install or remove without them\n");
    }
    EXPECT_FALSE(fs::exists(tree.Path() / "new"));
    EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
