#include "daemons/manager/ProcessRecord.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Python() {
    return os2::FindInPath("python3").value_or("");
}

// Runs a Python line as the program, with the options; the finished record.
std::unique_ptr<ProcessRecord> RunPython(const std::string& line, uint32_t options,
                                         std::optional<std::string_view> folder = std::nullopt,
                                         const std::vector<std::string>* environment = nullptr) {
    std::unique_ptr<ProcessRecord> record;
    EXPECT_EQ(ExecuteProcess(Python(), {"-c", line}, options, folder, environment, record), kExecuteDone);
    return record;
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Python().empty()) GTEST_SKIP() << "python3 runs the test programs";
        ASSERT_TRUE(folder_.IsValid());
    }
    test_support::TempFolder folder_{"tw-process"};
};

TEST_F(ProcessTest, MissingProgramStartsNothing) {
    const std::string missing = folder_.In("no-such-program");
    const std::string marker = folder_.In("started");
    std::unique_ptr<ProcessRecord> record;
    EXPECT_EQ(ExecuteProcess(missing, {}, kExecuteWait, std::nullopt, nullptr, record), kExecuteNotFound);
    EXPECT_EQ(ExecuteProcess(folder_.In("no-folder/program"), {}, 0, std::nullopt, nullptr, record),
              kExecuteNotFound);
    EXPECT_EQ(ExecuteProcess("tw-no-such-program", {}, kExecuteSearchPath, std::nullopt, nullptr, record),
              kExecuteNotFound);
    EXPECT_EQ(ExecuteProcess(std::nullopt, {}, 0, std::nullopt, nullptr, record), kExecuteNotFound);
    EXPECT_EQ(record, nullptr);
    // A file that is no program is there, but cannot start.
    const std::string text = folder_.Write("notes.txt", "text");
    EXPECT_EQ(ExecuteProcess(text, {}, 0, std::nullopt, nullptr, record), kExecuteFailed);
    EXPECT_EQ(record, nullptr);
}

TEST_F(ProcessTest, WaitRecordsTheExitCode) {
    auto record = RunPython("import sys; sys.exit(7)", kExecuteWait);
    ASSERT_NE(record, nullptr);
    EXPECT_GT(record->processId, 0u);
    EXPECT_EQ(record->sessionId, 0u);
    EXPECT_EQ(record->ended, 1u);
    EXPECT_EQ(record->exitCode, 7u);

    record = RunPython("import os, signal; os.kill(os.getpid(), signal.SIGTERM)", kExecuteWait);
    EXPECT_EQ(record->exitCode, 128u + SIGTERM);

    // Without the option the caller joins.
    record = RunPython("import sys; sys.exit(3)", 0);
    EXPECT_EQ(record->ended, 0u);
    EXPECT_EQ(JoinProcess(*record), kExecuteDone);
    EXPECT_EQ(record->exitCode, 3u);
    EXPECT_EQ(JoinProcess(*record), kExecuteDone);

    // No program given: the first argument is the program.
    std::unique_ptr<ProcessRecord> own;
    ASSERT_EQ(ExecuteProcess(std::nullopt, {Python(), "-c", "import sys; sys.exit(5)"}, kExecuteWait, std::nullopt,
                             nullptr, own),
              kExecuteDone);
    EXPECT_EQ(own->exitCode, 5u);
    // Found along PATH.
    ASSERT_EQ(ExecuteProcess("python3", {"-c", "import sys; sys.exit(4)"}, kExecuteWait | kExecuteSearchPath,
                             std::nullopt, nullptr, own),
              kExecuteDone);
    EXPECT_EQ(own->exitCode, 4u);
}

TEST_F(ProcessTest, WorkingFolderIsTheChildsOnly) {
    folder_.Write("marker", "");
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    const std::string check = "import os, sys; sys.exit(0 if os.path.exists('marker') else 1)";
    struct Case {
        const char* what;
        std::optional<std::string> folder;
        uint32_t exitCode;
    };
    const Case cases[] = {
        {"absolute folder", folder_.Text(), 0},
        {"relative folder is ignored", std::filesystem::relative(folder_.Path()).string(), 1},
        {"missing folder is ignored", folder_.In("missing"), 1},
        {"no folder", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = RunPython(check, kExecuteWait, c.folder);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->exitCode, c.exitCode);
        char after[PATH_MAX];
        ASSERT_NE(::getcwd(after, sizeof after), nullptr);
        EXPECT_STREQ(after, before);
    }
}

TEST_F(ProcessTest, BackgroundChildRunsInItsOwnSessionAndLeavesNoZombie) {
    auto record = RunPython("import os, sys; sys.exit(0 if os.getsid(0) == os.getpid() else 9)",
                            kExecuteBackground | kExecuteNoInput);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->reaped, nullptr);
    EXPECT_FALSE(record->child.IsValid());
    EXPECT_EQ(JoinProcess(*record), kExecuteDone);
    EXPECT_EQ(record->exitCode, 0u);
    // Reaped already: no zombie is left for anyone to wait for.
    const pid_t pid = static_cast<pid_t>(record->processId);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(ProcessTest, WaitAndBackgroundTogetherStartWithNoOptions) {
    auto record = RunPython("import os, sys; sys.exit(0 if os.getsid(0) == os.getpid() else 9)",
                            kExecuteWait | kExecuteBackground);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ended, 0u);  // not waited for
    EXPECT_EQ(record->reaped, nullptr);
    EXPECT_EQ(JoinProcess(*record), kExecuteDone);
    EXPECT_EQ(record->exitCode, 9u);  // in the manager's session
}

TEST_F(ProcessTest, NoInputAndAWholeEnvironment) {
    auto record = RunPython(
        "import os, sys; sys.exit(0 if os.stat(0).st_rdev == os.stat('/dev/null').st_rdev else 1)",
        kExecuteWait | kExecuteNoInput);
    EXPECT_EQ(record->exitCode, 0u);

    ::setenv("TW_MANAGER_ONLY", "1", 1);
    const std::vector<std::string> environment{"TW_GIVEN=yes"};
    record = RunPython(
        "import os, sys; sys.exit(0 if os.environ.get('TW_GIVEN') == 'yes' and "
        "'TW_MANAGER_ONLY' not in os.environ else 1)",
        kExecuteWait, std::nullopt, &environment);
    EXPECT_EQ(record->exitCode, 0u);
    ::unsetenv("TW_MANAGER_ONLY");

    const std::vector<std::string> loader{"LD_PRELOAD=/tmp/x.so"};
    std::unique_ptr<ProcessRecord> refused;
    EXPECT_EQ(ExecuteProcess(Python(), {}, kExecuteWait, std::nullopt, &loader, refused), kExecuteFailed);
}

TEST_F(ProcessTest, SearchPathTakesAbsoluteFoldersOnly) {
    const std::string program = folder_.Write("tw-found", "");
    const std::string list = std::string("relative;;") + folder_.In("none") + ";" + folder_.Text();
    ::setenv("TW_SEARCH", list.c_str(), 1);
    char buffer[PATH_MAX];
    EXPECT_EQ(SearchPath("tw-found", "TW_SEARCH", ';', buffer, sizeof buffer), kExecuteDone);
    EXPECT_EQ(std::string(buffer), program);
    EXPECT_EQ(SearchPath("tw-found", "TW_SEARCH", ';', buffer, 8), kExecuteFailed);
    EXPECT_EQ(SearchPath("tw-missing", "TW_SEARCH", ';', buffer, sizeof buffer), kExecuteNotFound);
    EXPECT_EQ(SearchPath("../tw-found", "TW_SEARCH", ';', buffer, sizeof buffer), kExecuteNotFound);
    // Split at the other separator the list is one folder that is not there.
    EXPECT_EQ(SearchPath("tw-found", "TW_SEARCH", 0, buffer, sizeof buffer), kExecuteNotFound);
    ::unsetenv("TW_SEARCH");

    ASSERT_EQ(GetOwnProgramName(buffer, sizeof buffer), kExecuteDone);
    EXPECT_EQ(std::string(buffer), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(GetOwnProgramName(buffer, 4), kExecuteFailed);
}

}  // namespace
