/*
 * Starts real programs, mostly one-line Python scripts and small shell scripts, and judges by
 * their exit codes what they found on their side: folder, session, environment, descriptors or
 * name. ExecuteProcess returns whether the start worked and hands out a ProcessRecord; the exit
 * code gets there at once with kExecuteWait, otherwise through JoinProcess or another call that
 * collects the child. Working folder and environment variables belong to the whole test process,
 * so tests that change them put them back. Where a start must fail, the record has to stay null or
 * a marker file has to be absent.
 */
#include "daemons/manager/ProcessRecord.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Empty when there is no python3 along the path, which the fixture turns into a skip.
std::string Python() {
    return os2::FindInPath("python3").value_or("");
}

// Runs a Python line as the program, with the options; the finished record.
std::unique_ptr<ProcessRecord> RunPython(const std::string& line, uint32_t options,
                                         std::optional<std::string_view> folder = std::nullopt,
                                         const std::vector<std::string>* environment = nullptr) {
    std::unique_ptr<ProcessRecord> record;
    // The record is finished only with kExecuteWait; with other options the caller still has to
    // join it. A failed start is reported here, and callers that go on to use the record check it
    // for null.
    EXPECT_EQ(ExecuteProcess(Python(), {"-c", line}, options, folder, environment, nullptr, record), kExecuteDone);
    return record;
}

// Polls until done holds, for a long while on a slow machine; false if it never did.
bool Eventually(const std::function<bool()>& done) {
    // 3000 rounds of 10 ms, about 30 seconds in all, but it returns as soon as the condition
    // holds.
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests may take Python() as
        // a full path.
        if (Python().empty()) GTEST_SKIP() << "python3 runs the test programs";
        ASSERT_TRUE(folder_.IsValid());
    }
    test_support::TempFolder folder_{"tw-process"};
};

TEST_F(ProcessTest, MissingProgramStartsNothing) {
    const std::string missing = folder_.In("no-such-program");
    const std::string marker = folder_.In("started");
    std::unique_ptr<ProcessRecord> record;
    EXPECT_EQ(ExecuteProcess(missing, {}, kExecuteWait, std::nullopt, nullptr, nullptr, record), kExecuteNotFound);
    // A missing folder on the way to the program counts as not found as well, not as a failed
    // start.
    EXPECT_EQ(ExecuteProcess(folder_.In("no-folder/program"), {}, 0, std::nullopt, nullptr, nullptr, record),
              kExecuteNotFound);
    EXPECT_EQ(ExecuteProcess("tw-no-such-program", {}, kExecuteSearchPath, std::nullopt, nullptr, nullptr, record),
              kExecuteNotFound);
    // With neither a program nor arguments there is no name to start.
    EXPECT_EQ(ExecuteProcess(std::nullopt, {}, 0, std::nullopt, nullptr, nullptr, record), kExecuteNotFound);
    // One record went through all four calls, so none of them may have filled it.
    EXPECT_EQ(record, nullptr);
    // A file that is no program is there, but cannot start.
    const std::string text = folder_.Write("notes.txt", "text");
    EXPECT_EQ(ExecuteProcess(text, {}, 0, std::nullopt, nullptr, nullptr, record), kExecuteFailed);
    EXPECT_EQ(record, nullptr);
}

TEST_F(ProcessTest, WaitRecordsTheExitCode) {
    auto record = RunPython("import sys; sys.exit(7)", kExecuteWait);
    ASSERT_NE(record, nullptr);
    EXPECT_GT(record->processId, 0u);
    EXPECT_EQ(record->sessionId, 0u);
    // With kExecuteWait the call itself collects the child, so no join is needed before the exit
    // code is read.
    EXPECT_EQ(record->ended, 1u);
    EXPECT_EQ(record->exitCode, 7u);

    record = RunPython("import os, signal; os.kill(os.getpid(), signal.SIGTERM)", kExecuteWait);
    // A program ended by a signal is recorded as 128 plus the signal's number: SIGTERM is 15, so
    // 143.
    EXPECT_EQ(record->exitCode, 128u + SIGTERM);

    // Without the option the caller joins.
    record = RunPython("import sys; sys.exit(3)", 0);
    // Stays 0 even if the child has already exited, since nothing has collected it yet.
    EXPECT_EQ(record->ended, 0u);
    EXPECT_EQ(JoinProcess(*record), kExecuteDone);
    EXPECT_EQ(record->exitCode, 3u);
    // A second join finds the record ended and succeeds without waiting again.
    EXPECT_EQ(JoinProcess(*record), kExecuteDone);

    // No program given: the first argument is the program.
    std::unique_ptr<ProcessRecord> own;
    ASSERT_EQ(ExecuteProcess(std::nullopt, {Python(), "-c", "import sys; sys.exit(5)"}, kExecuteWait, std::nullopt,
                             nullptr, nullptr, own),
              kExecuteDone);
    EXPECT_EQ(own->exitCode, 5u);
    // Found along PATH.
    ASSERT_EQ(ExecuteProcess("python3", {"-c", "import sys; sys.exit(4)"}, kExecuteWait | kExecuteSearchPath,
                             std::nullopt, nullptr, nullptr, own),
              kExecuteDone);
    EXPECT_EQ(own->exitCode, 4u);
}

TEST_F(ProcessTest, WorkingFolderIsTheChildsOnly) {
    // The child looks for this file by its bare name, so it exits 0 only when it runs inside
    // folder_.
    folder_.Write("marker", "");
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    const std::string check = "import os, sys; sys.exit(0 if os.path.exists('marker') else 1)";
    struct Case {
        const char* what;
        std::optional<std::string> folder;
        uint32_t exitCode;
    };
    // An unusable folder does not stop the start: the child runs where the test runs and exits 1.
    // The relative one leads to the right folder, so only its form can be why it is ignored.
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
        // Changing folder for the child must not move the test process itself.
        EXPECT_STREQ(after, before);
    }
}

// The child compares its session id with its own process id. They are equal only for the leader of
// a session, so exit code 0 means it was given one of its own.
TEST_F(ProcessTest, BackgroundChildRunsInItsOwnSessionAndLeavesNoZombie) {
    auto record = RunPython("import os, sys; sys.exit(0 if os.getsid(0) == os.getpid() else 9)",
                            kExecuteBackground | kExecuteNoInput);
    ASSERT_NE(record, nullptr);
    // The record of a background program holds reaped in place of a child of its own, and the join
    // below gets the exit code without waiting for the process itself.
    ASSERT_NE(record->reaped, nullptr);
    EXPECT_FALSE(record->child.IsValid());
    EXPECT_EQ(JoinProcess(*record), kExecuteDone);
    EXPECT_EQ(record->exitCode, 0u);
    // Reaped already: no zombie is left for anyone to wait for.
    const pid_t pid = static_cast<pid_t>(record->processId);
    // A finished child that nobody had collected would be returned here by its id. With -1 and
    // ECHILD there is none left.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Signal 0 sends nothing and only asks whether the process exists.
    EXPECT_NE(::kill(pid, 0), 0);
}

// The two options exclude each other, and together both are dropped: the call neither waits nor
// makes a session.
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
    // Compares device numbers, so descriptor 0 has to be /dev/null itself and not merely an empty
    // input.
    auto record = RunPython(
        "import os, sys; sys.exit(0 if os.stat(0).st_rdev == os.stat('/dev/null').st_rdev else 1)",
        kExecuteWait | kExecuteNoInput);
    EXPECT_EQ(record->exitCode, 0u);

    ::setenv("TW_MANAGER_ONLY", "1", 1);
    // A given environment replaces the inherited one and is not added to it, so the variable set
    // just above must be absent in the child. Python() is a full path, so the missing PATH does no
    // harm.
    const std::vector<std::string> environment{"TW_GIVEN=yes"};
    record = RunPython(
        "import os, sys; sys.exit(0 if os.environ.get('TW_GIVEN') == 'yes' and "
        "'TW_MANAGER_ONLY' not in os.environ else 1)",
        kExecuteWait, std::nullopt, &environment);
    EXPECT_EQ(record->exitCode, 0u);
    ::unsetenv("TW_MANAGER_ONLY");

    const std::vector<std::string> loader{"LD_PRELOAD=/tmp/x.so"};
    std::unique_ptr<ProcessRecord> refused;
    // An LD_PRELOAD entry is answered with a failed start; it is not quietly left out of the list.
    EXPECT_EQ(ExecuteProcess(Python(), {}, kExecuteWait, std::nullopt, &loader, nullptr, refused), kExecuteFailed);
}

TEST_F(ProcessTest, SearchPathTakesAbsoluteFoldersOnly) {
    const std::string program = folder_.Write("tw-found", "");
    // Four entries: a relative name, an empty one, a folder that is not there and the one with the
    // file. The search has to pass the first three without giving up.
    const std::string list = std::string("relative;;") + folder_.In("none") + ";" + folder_.Text();
    ::setenv("TW_SEARCH", list.c_str(), 1);
    char buffer[PATH_MAX];
    EXPECT_EQ(SearchPath("tw-found", "TW_SEARCH", ';', buffer, sizeof buffer), kExecuteDone);
    EXPECT_EQ(std::string(buffer), program);
    // Eight bytes cannot hold the path. That is a failure, distinct from a file that is not there.
    EXPECT_EQ(SearchPath("tw-found", "TW_SEARCH", ';', buffer, 8), kExecuteFailed);
    EXPECT_EQ(SearchPath("tw-missing", "TW_SEARCH", ';', buffer, sizeof buffer), kExecuteNotFound);
    EXPECT_EQ(SearchPath("../tw-found", "TW_SEARCH", ';', buffer, sizeof buffer), kExecuteNotFound);
    // Split at the other separator the list is one folder that is not there.
    EXPECT_EQ(SearchPath("tw-found", "TW_SEARCH", 0, buffer, sizeof buffer), kExecuteNotFound);
    ::unsetenv("TW_SEARCH");

    ASSERT_EQ(GetOwnProgramName(buffer, sizeof buffer), kExecuteDone);
    // The kernel's own link to the running program serves as the yardstick.
    EXPECT_EQ(std::string(buffer), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(GetOwnProgramName(buffer, 4), kExecuteFailed);
}

// A program that acts on the name it was started by sees the link's name,
// the one given or found, never the file the link leads to.
TEST_F(ProcessTest, ALinkRunsUnderItsOwnName) {
    // A script sees as $0 the name it was started by; it exits 0 when that
    // is its first argument.
    const std::string real = folder_.Write("tw-real", "#!/bin/sh\ntest \"$0\" = \"$1\"\n");
    // Without execute permission the kernel would refuse to start the script.
    ASSERT_EQ(::chmod(real.c_str(), 0755), 0);
    const std::filesystem::path link = folder_.Path() / "tw-role";
    std::filesystem::create_symlink(real, link);
    // The test's folder stands first, so tw-role is found there, and the old PATH stays behind it.
    const std::string searched = folder_.Text() + ":" + std::getenv("PATH");
    const test_support::ScopedEnvironment path("PATH", searched.c_str());
    struct Case {
        const char* what;
        std::string program;
        uint32_t options;
    };
    // Each case passes the link's plain path as the argument. For a #! script the kernel gives the
    // started path as $0, so the form with "/./" passes only if the dot is gone from the name
    // before the start.
    const Case cases[] = {
        {"by its full name", link.string(), 0},
        {"with a dot in its name", folder_.Text() + "/./tw-role", 0},
        {"found along PATH", "tw-role", kExecuteSearchPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ProcessRecord> record;
        ASSERT_EQ(ExecuteProcess(c.program, {link.string()}, kExecuteWait | c.options, std::nullopt, nullptr, nullptr,
                                 record),
                  kExecuteDone);
        EXPECT_EQ(record->exitCode, 0u);
    }
}

// A ".." after a link leaves the folder the link led to, as the kernel
// reads the name: the file checked is the file that starts.
TEST_F(ProcessTest, ADotDotAfterALinkStartsTheFileTheKernelReads) {
    // other/lnk2 leads to real/sub. The kernel therefore reads other/lnk2/.. as real, while
    // shortening the text alone gives other. Both folders hold a prog, and the exit code tells
    // which one ran: 3 for real, 5 for other.
    std::filesystem::create_directories(folder_.Path() / "real" / "sub");
    std::filesystem::create_directories(folder_.Path() / "other");
    std::filesystem::create_directory_symlink(folder_.Path() / "real" / "sub", folder_.Path() / "other" / "lnk2");
    const std::pair<const char*, const char*> programs[] = {
        {"real/prog", "exit 3"}, {"other/prog", "exit 5"}, {"real/only-real", "exit 3"}};
    for (const auto& [name, body] : programs) {
        const std::string file = folder_.Write(name, std::string("#!/bin/sh\n") + body + "\n");
        ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    }
    const std::string viaLink = folder_.In("other/lnk2/..");
    const std::string searched = viaLink + ":" + std::getenv("PATH");
    const test_support::ScopedEnvironment path("PATH", searched.c_str());
    struct Case {
        const char* what;
        std::string program;
        uint32_t options;
    };
    // only-real has no counterpart in other, so a check that shortened the text first would report
    // it missing.
    const Case cases[] = {
        {"by its full name", viaLink + "/prog", 0},
        {"only where the kernel reads it", viaLink + "/only-real", 0},
        {"found along PATH", "prog", kExecuteSearchPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ProcessRecord> record;
        ASSERT_EQ(ExecuteProcess(c.program, {}, kExecuteWait | c.options, std::nullopt, nullptr, nullptr, record),
                  kExecuteDone);
        EXPECT_EQ(record->exitCode, 3u);
    }
    char buffer[PATH_MAX];
    // No variable is named here, and the file is found along PATH, where viaLink comes first.
    ASSERT_EQ(SearchPath("prog", nullptr, ':', buffer, sizeof buffer), kExecuteDone);
    EXPECT_EQ(std::filesystem::path(buffer), std::filesystem::canonical(folder_.In("real/prog")));
    // There only for a lexical reading: not there.
    std::filesystem::remove(folder_.Path() / "real" / "prog");
    std::unique_ptr<ProcessRecord> record;
    // other/prog still exists, so a reading by text alone would find a file. The kernel's reading
    // leads to real, where prog is gone.
    EXPECT_EQ(ExecuteProcess(viaLink + "/prog", {}, kExecuteWait, std::nullopt, nullptr, nullptr, record),
              kExecuteNotFound);
    EXPECT_EQ(record, nullptr);
}

TEST_F(ProcessTest, SearchPathWithoutASeparatorLooksInTheCurrentFolderFirst) {
    // Both folders get a file of the same name, so the path returned tells which place was
    // searched first.
    test_support::TempFolder elsewhere("tw-process-path");
    const std::string inPath = elsewhere.Write("tw-found", "");
    const std::string here = folder_.Write("tw-found", "");
    const test_support::ScopedEnvironment list("TW_SEARCH", elsewhere.Text().c_str());
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    // Moves the whole test process, so the results are gathered first and checked only after the
    // way back.
    ASSERT_EQ(::chdir(folder_.Text().c_str()), 0);
    char buffer[PATH_MAX];
    const uint32_t first = SearchPath("tw-found", "TW_SEARCH", 0, buffer, sizeof buffer);
    // Copied because the next search writes into the same buffer.
    const std::string found = buffer;
    // With a separator given, only the folders of the variable count, even though the current
    // folder has the file too.
    const uint32_t other = SearchPath("tw-found", "TW_SEARCH", ':', buffer, sizeof buffer);
    const std::string split = buffer;
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_EQ(first, kExecuteDone);
    EXPECT_EQ(found, here);
    EXPECT_EQ(other, kExecuteDone);
    EXPECT_EQ(split, inPath);
    // Not in the current folder: along the variable.
    EXPECT_EQ(SearchPath("tw-found", "TW_SEARCH", 0, buffer, sizeof buffer), kExecuteDone);
    EXPECT_EQ(std::string(buffer), inPath);
}

// Each handed socket is the program's descriptor 3, 4, ... in order, and
// nothing past them is open.
TEST_F(ProcessTest, HandedSocketsBecomeTheProgramsDescriptorsInOrder) {
    int first[2];
    int second[2];
    // SOCK_CLOEXEC closes the originals when the program starts, so descriptor 5 can be free there
    // and only the handed ones remain.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, second), 0);
    // The program gets the second end of each pair; the test reads what it wrote from the first.
    const std::vector<int> handles{first[1], second[1]};
    std::unique_ptr<ProcessRecord> record;
    // The child writes "fd3" to descriptor 3 and "fd4" to 4, then exits 0 only if descriptor 5 is
    // not open.
    ASSERT_EQ(ExecuteProcess(Python(),
                             {"-c",
                              "import os, stat, sys\n"
                              "for fd in (3, 4): os.write(fd, b'fd%d' % fd)\n"
                              "try:\n    os.fstat(5); sys.exit(1)\nexcept OSError: sys.exit(0)\n"},
                             kExecuteWait, std::nullopt, nullptr, &handles, record),
              kExecuteDone);
    EXPECT_EQ(record->exitCode, 0u);
    for (const auto& [fd, text] : {std::pair{first[0], "fd3"}, std::pair{second[0], "fd4"}}) {
        // Zeroed and read one byte short, so the text has its terminating null.
        char got[8] = {};
        EXPECT_EQ(::read(fd, got, sizeof got - 1), 3);
        EXPECT_STREQ(got, text);
    }
    // The handed ends are still the test's to close after the start.
    for (const int fd : {first[0], first[1], second[0], second[1]}) ::close(fd);

    const std::vector<int> tooMany(os2::kMaxHandedSockets + 1, first[0]);
    EXPECT_EQ(ExecuteProcess(Python(), {}, 0, std::nullopt, nullptr, &tooMany, record), kExecuteFailed);
}

// A handle that is no descriptor, wherever it stands in the list, fails
// the start and nothing runs without the socket it was promised.
TEST_F(ProcessTest, ANegativeHandleFailsTheStart) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // The program would create this file first thing, so its absence shows that it did not run.
    const std::string marker = folder_.In("started");
    // Alone, after a good handle and before one, so a check of only the first or only the last
    // entry would be caught.
    const std::vector<int> lists[] = {{-1}, {pair[1], -1}, {-1, pair[1]}};
    for (const std::vector<int>& handles : lists) {
        SCOPED_TRACE(::testing::PrintToString(handles));
        std::unique_ptr<ProcessRecord> record;
        EXPECT_EQ(ExecuteProcess(Python(), {"-c", "import sys; open(sys.argv[1], 'w').close()", marker}, kExecuteWait,
                                 std::nullopt, nullptr, &handles, record),
                  kExecuteFailed);
        EXPECT_EQ(record, nullptr);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    for (const int fd : pair) ::close(fd);
}

TEST_F(ProcessTest, ProcessInformationFillsWhatIsAskedFor) {
    // Started without waiting, so the last case has to collect the exit code itself.
    auto record = RunPython("import sys; sys.exit(7)", 0);
    ASSERT_NE(record, nullptr);
    struct Case {
        const char* what;
        bool withRecord;
        uint32_t items;
        uint32_t result;
        uint32_t processId;
        uint32_t exitCode;
    };
    const Case cases[] = {
        {"own id", false, kProcessInfoId, kExecuteDone, static_cast<uint32_t>(::getpid()), 0},
        {"no exit code of its own", false, kProcessInfoExitCode, kExecuteFailed, 0, 0},
        {"unknown item", true, 4, kExecuteFailed, 0, 0},
        {"id and exit code, waited for", true, kProcessInfoId | kProcessInfoExitCode, kExecuteDone,
         record->processId, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New in each round, so a refused query has to leave both fields at 0.
        ProcessInformation info;
        EXPECT_EQ(QueryProcessInformation(c.withRecord ? record.get() : nullptr, c.items, info), c.result);
        EXPECT_EQ(info.processId, c.processId);
        EXPECT_EQ(info.exitCode, c.exitCode);
    }
    // Asking for the exit code waited for the child and marked the record ended, just as a join
    // does.
    EXPECT_EQ(record->ended, 1u);
}

// A program in the background is stopped with its whole session; one that
// has ended cannot be stopped.
TEST_F(ProcessTest, StopSessionEndsTheProgramAndItsSession) {
    const std::string marker = folder_.In("stopped");
    // On SIGTERM it writes the marker and exits. The ".ready" file is made only after the handler
    // is in place; a signal sent earlier would kill it without a trace.
    const std::string grandchild =
        "import signal, sys, time\n"
        "def stop(*_):\n    open(sys.argv[1], 'w').write('term'); sys.exit(0)\n"
        "signal.signal(signal.SIGTERM, stop)\n"
        "open(sys.argv[1] + '.ready', 'w').close()\n"
        "while True: time.sleep(1)\n";
    // The program started directly has no handler. It starts the second one in the same session
    // and sleeps until it is stopped.
    const std::string line = "import subprocess, sys, time\n"
                             "subprocess.Popen([sys.executable, '-c', sys.argv[1], sys.argv[2]])\n"
                             "while True: time.sleep(1)\n";
    std::unique_ptr<ProcessRecord> record;
    ASSERT_EQ(ExecuteProcess(Python(), {"-c", line, grandchild, marker}, kExecuteBackground | kExecuteNoInput,
                             std::nullopt, nullptr, nullptr, record),
              kExecuteDone);
    // Stopping before this point could hit the second program while it is still starting.
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(marker + ".ready"); }));
    EXPECT_EQ(StopSession(*record), kExecuteDone);
    EXPECT_EQ(JoinProcess(*record), kExecuteDone);
    EXPECT_EQ(record->exitCode, 128u + SIGTERM);
    // The join waited for the first program only, so the second may still be writing its marker.
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(marker); }));
    EXPECT_EQ(StopSession(*record), kExecuteFailed);

    // A child in the manager's own session is stopped alone.
    record = RunPython("import time; time.sleep(60)", 0);
    // This child shares the session of the test, so a signal to the whole session would stop the
    // test as well.
    EXPECT_EQ(StopSession(*record), kExecuteDone);
    EXPECT_EQ(JoinProcess(*record), kExecuteDone);
    EXPECT_EQ(record->exitCode, 128u + SIGTERM);

    // One that ended unwaited is not stopped; its own end is kept.
    record = RunPython("import sys; sys.exit(6)", 0);
    ASSERT_TRUE(Eventually([&] {
        // Ended, and left for its owner to reap.
        siginfo_t info {};
        // WNOWAIT looks at the ended child without collecting it, so StopSession still finds it
        // waiting. With WNOHANG the call also returns 0 while the child runs, and only the process
        // id in info, zero until then, tells the two apart.
        return ::waitid(P_PID, static_cast<id_t>(record->processId), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == static_cast<pid_t>(record->processId);
    }));
    EXPECT_EQ(StopSession(*record), kExecuteFailed);
    // There was no join: StopSession collected the ended child itself and kept its exit code 6,
    // not one made from SIGTERM.
    EXPECT_EQ(record->ended, 1u);
    EXPECT_EQ(record->exitCode, 6u);
}

}  // namespace
