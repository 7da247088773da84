// qschdled as a program under its own qdaemon (a runtime folder and a
// profile folder of its own per test): starting, restarting and stopping
// its servers (twserver and a test server that logs its control bytes), and
// its property requests relayed through the manager.
#include "daemons/manager/DaemonClient.h"
#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/PipeConnection.h"
#include "daemons/skeleton/DaemonRegistry.h"
#include "platform/os2/program_start.h"
#include "tests/daemons/process_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using process_test::FreePort;
using process_test::Lines;
using process_test::PollUntil;
using process_test::ReadFile;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each test writes a profile into a temporary home folder, starts a manager process and drives the
// daemon with messages sent through that manager. Results are judged from outside: by the replies,
// by the manager's output file, by the log in a server's data folder and by what /proc shows. The
// fixture owns the folders and the manager's handle, and tells its own processes from those of
// tests running beside it by the config folder in their arguments or the runtime folder in their
// environment. The daemon's settings take effect at the start command, so a test may rewrite the
// profile while the daemon is stopped. What a server runs is chosen by the profile's Binary key,
// and the test server's behaviour by a file in the config folder.
const std::string kBin = TW_QDAEMON_BIN;
const std::string kManager = kBin + "/qdaemon";
const std::string kDaemon = kBin + "/qschdled";
const std::string kTwServer = kBin + "/twserver";
const std::string kTestServer = kBin + "/qschdled_test_server";

// The argument vectors of the running processes of program.
std::vector<std::pair<pid_t, std::vector<std::string>>> Running(const std::string& program) {
    std::vector<std::pair<pid_t, std::vector<std::string>>> found;
    std::error_code error;
    // With the error code passed, a /proc that cannot be opened gives an empty loop, and so an
    // empty result, instead of an exception.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names under /proc are processes; this also guarantees that stoi below
        // gets a number.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = ReadFile(entry.path().string() + "/cmdline");
        std::vector<std::string> argv;
        size_t at = 0;
        while (at < text.size()) {
            // Arguments in cmdline are each ended by a NUL: "a", NUL, "-p", NUL gives {"a", "-p"}.
            // If the last one has no NUL, end is npos, substr takes the rest of the text and the
            // next line ends the loop.
            const size_t end = text.find('\0', at);
            argv.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        // A zombie's cmdline is empty: it does not count.
        if (!argv.empty() && argv[0] == program) found.emplace_back(std::stoi(name), argv);
    }
    return found;
}

// In stat the state letter follows the command name in parentheses, so ") Z" marks a zombie. It
// counts as ended, since a killed process stays in /proc until its parent collects it. An empty
// text means that the pid is gone.
bool IsRunning(pid_t pid) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    return !status.empty() && status.find(") Z") == std::string::npos;
}

class QschdledTest : public ::testing::Test {
protected:
    // The variables are set in the test process itself: its own client calls and the manager it
    // starts, which inherits them, then work with the same folders.
    void SetUp() override {
        ASSERT_TRUE(runtime_.IsValid() && home_.IsValid() && work_.IsValid());
        ::setenv("XDG_RUNTIME_DIR", runtime_.Text().c_str(), 1);
        ::setenv("QUORHOME", home_.Text().c_str(), 1);
        ::unsetenv("PAL_DAEMON_DEBUG_ENV");
        // Connections pooled by an earlier test in this process would lead to that test's manager.
        ClearPipeConnectionPool();
        // UseTestServer writes into this folder through an ofstream, which does not create missing
        // folders.
        fs::create_directories(Config());
    }
    void TearDown() override {
        // Skipped when no manager was started or when the test already saw it end, as after a
        // shutdown.
        if (manager_.IsValid() && !manager_.TryWait()) {
            (void)manager_.Signal(SIGTERM);
            // SIGTERM gives the manager ten seconds to end in order; SIGKILL then makes sure that
            // the Wait below returns.
            PollUntil([&] { return manager_.TryWait().has_value(); }, std::chrono::seconds(10));
            if (!manager_.TryWait()) (void)manager_.Signal(SIGKILL);
            (void)manager_.Wait();
        }
        // The daemon comes first in the list: were its servers killed before it, it could start
        // them again.
        for (const std::string& program : {kDaemon, kTwServer, kTestServer}) {
            for (const auto& [pid, argv] : Running(program)) {
                // Servers carry the config folder as an argument. The daemon is let through
                // without that test, so the environment check below decides alone whether it
                // belongs to this test.
                if (std::find(argv.begin(), argv.end(), Config()) != argv.end() || program == kDaemon) {
                    // The runtime folder is unique to the test and inherited by whatever its
                    // manager starts, which keeps daemons of parallel tests from being killed.
                    if (Environment(pid).find(runtime_.Text()) != std::string::npos) ::kill(pid, SIGKILL);
                }
            }
        }
        ClearPipeConnectionPool();
    }

    std::string Environment(pid_t pid) { return ReadFile("/proc/" + std::to_string(pid) + "/environ"); }
    // The processes of program started for this test (other tests run
    // their own servers beside it).
    std::vector<std::pair<pid_t, std::vector<std::string>>> Mine(const std::string& program) {
        std::vector<std::pair<pid_t, std::vector<std::string>>> mine;
        for (auto& process : Running(program)) {
            // The config folder has to be a whole argument, as in "-c", folder; a longer path that
            // merely contains it does not match.
            if (std::find(process.second.begin(), process.second.end(), Config()) != process.second.end()) {
                mine.push_back(std::move(process));
            }
        }
        return mine;
    }
    std::string Config() const { return work_.In("config"); }
    std::string Data(int n) const { return work_.In("d" + std::to_string(n)); }

    // The profile: qschdled on demand with settings.
    void WriteProfile(const std::string& settings) {
        // The settings come last so that they fall into the [qschdled] section. They must be whole
        // key lines and bring no section header of their own.
        home_.Write("qdaemon.ini",
                    "[daemons]\nqschdled=Quorvel Schedule Server\n[qschdled]\nIdentifier=qschdled\n"
                    "Display Name=Quorvel Schedule Server\nManufactor=Kelvarn Corp.\nPath=" +
                        kDaemon + "\nVersion=1\nMode=on demand\nConfigDir=" + Config() + "\n" + settings);
    }
    void StartManager() {
        // Standard output and standard error share one descriptor, so the lines of both land in
        // one file in the order written. The daemon's and the servers' messages are looked for in
        // this file too.
        const int out = ::open(Output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::error_code started = os2::StartProgram(
            {.program = kManager, .standardOutput = out, .standardError = out, .nullInput = true}, manager_);
        ::close(out);
        ASSERT_FALSE(started) << started.message();
        // Returning only once the manager answers lets a test send its first request straight
        // away.
        ASSERT_TRUE(PollUntil([] { return DaemonClient::IsManagerRunning(); })) << ReadFile(Output());
    }
    std::string Output() const { return work_.In("manager.out"); }

    // Checks only that the exchange itself worked. The daemon's verdict is in the reply's result,
    // and the reply can be null after a failure, so callers test for that.
    std::unique_ptr<DaemonMessage> Call(DaemonMessage& request) {
        std::unique_ptr<DaemonMessage> reply;
        EXPECT_EQ(DaemonClient::Call(request, reply), kResultDone);
        return reply;
    }
    uint32_t Control(uint32_t command) {
        auto request = NewDaemonMessage(kMessageControl);
        EXPECT_TRUE(request->SetName("qschdled"));
        request->arg = command;
        auto reply = Call(*request);
        // 99 stands for "no reply", so the caller's comparison reports the failure instead of a
        // null pointer being followed.
        return reply != nullptr ? reply->result : 99;
    }
    uint32_t State() {
        auto request = NewDaemonMessage(kMessageQueryState);
        EXPECT_TRUE(request->SetName("qschdled"));
        auto reply = Call(*request);
        // The state is in arg and counts only when the query itself succeeded; otherwise 99 is
        // returned.
        return reply != nullptr && reply->result == kResultDone ? reply->arg : 99;
    }
    // The log grows over all runs of a server within a test, so restarts can be counted in it.
    std::vector<std::string> ServerLog(int n) { return Lines(ReadFile(Data(n) + "/server.log")); }
    // Compares whole lines: counting "1" finds the logged control byte 1 and not a longer line
    // with a 1 in it.
    size_t Count(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // Call it before the server is started. The words used in these tests are "log", "exit",
    // "ignore-stop" and "ignore-all".
    void UseTestServer(const std::string& behaviour) {
        std::ofstream(Config() + "/behaviour") << behaviour << "\n";
    }
    // Builds the three keys of one enabled server. Server(4, 5000) gives Server4.Enabled=1,
    // Server4.Port=5000 and Server4.DataDir with the folder d4, each on its own line, so blocks
    // can be joined with +.
    std::string Server(int n, uint32_t port) {
        const std::string s = "Server" + std::to_string(n);
        return s + ".Enabled=1\n" + s + ".Port=" + std::to_string(port) + "\n" + s + ".DataDir=" + Data(n) + "\n";
    }

    test_support::TempFolder runtime_{"tw-qs-run"};
    test_support::TempFolder home_{"tw-qs-home"};
    test_support::TempFolder work_{"tw-qs-work"};
    // Not valid until StartManager has run. Declared after the folders, it is destroyed before
    // they are.
    os2::Process manager_;
};

TEST_F(QschdledTest, RunsRestartsAndStopsTwserver) {
    const uint32_t port = FreePort();
    // Only number 4 is configured, which shows that a server's number need not start at 1 and that
    // each number keeps its own keys.
    WriteProfile("Binary=twserver\n" + Server(4, port));
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone) << ReadFile(Output());
    EXPECT_EQ(State(), kStateRunning);

    const std::vector<std::string> expected = {kTwServer, "-p", std::to_string(port), "-c", Config(), "-d", Data(4)};
    std::vector<std::pair<pid_t, std::vector<std::string>>> servers;
    // The assignment inside the condition keeps the list from the last poll for the checks that
    // follow.
    ASSERT_TRUE(PollUntil([&] { return !(servers = Mine(kTwServer)).empty(); })) << ReadFile(Output());
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].second, expected);
    // The test does not create this folder itself. Masked to the nine permission bits it must be
    // 0700, open to its owner alone.
    EXPECT_EQ(fs::status(Data(4)).permissions() & fs::perms::all, fs::perms::owner_all);

    // Killed, it is started again.
    const pid_t first = servers[0].first;
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(PollUntil([&] {
        servers = Mine(kTwServer);
        // A different pid is required, or the first server, not yet gone when polled, would pass
        // for its successor.
        return servers.size() == 1 && servers[0].first != first;
    })) << ReadFile(Output());
    // The new one is connected to its control pipe before it is stopped.
    ASSERT_TRUE(PollUntil([&] { return Count(Lines(ReadFile(Output())), "twserver: control pipe connected") >= 1; }))
        << ReadFile(Output());

    const pid_t second = servers[0].first;
    EXPECT_EQ(Control(kCommandStop), kResultDone);
    EXPECT_EQ(State(), kStateStopped);
    // Checked without polling: the answer to a stop may come only when the server has ended.
    EXPECT_FALSE(IsRunning(second));
    // It ended cleanly, as it does on SIGTERM.
    EXPECT_EQ(Count(Lines(ReadFile(Output())), "twserver: stopped"), 1u) << ReadFile(Output());

    // Taken before the shutdown, as the daemon could no longer be found by its program path
    // afterwards. The list may hold daemons of other tests.
    const std::vector<std::pair<pid_t, std::vector<std::string>>> daemons = Running(kDaemon);
    os2::Process shutdown;
    // A second run of the manager program with -shutdown ends the one held in manager_; both are
    // waited for.
    ASSERT_FALSE(os2::StartProgram({.program = kManager, .arguments = {"-shutdown"}, .nullInput = true}, shutdown));
    const std::optional<os2::ExitStatus> ended = shutdown.Wait();
    ASSERT_TRUE(ended && ended->exited);
    ASSERT_TRUE(PollUntil([&] { return manager_.TryWait().has_value(); }));
    for (const auto& [pid, argv] : daemons) {
        // Passes over daemons of other tests. One that has already ended has no environment left
        // to read and is passed over as well.
        if (Environment(pid).find(runtime_.Text()) == std::string::npos) continue;
        // The capture pid = pid makes a plain copy, since C++17 does not allow a structured
        // binding to be captured directly.
        EXPECT_TRUE(PollUntil([pid = pid] { return !IsRunning(pid); }, std::chrono::seconds(10)));
    }
    // The whole argument list is compared, with this test's port and folders in it, so a twserver
    // of another test does not disturb the check.
    for (const auto& [pid, argv] : Running(kTwServer)) EXPECT_NE(argv, expected) << pid;
}

TEST_F(QschdledTest, ControlBytesReachTheServer) {
    UseTestServer("log");
    WriteProfile("Binary=qschdled_test_server\n" + Server(1, FreePort()));
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    // The commands must wait for the connection, because they reach the server as bytes on its
    // control pipe.
    ASSERT_TRUE(PollUntil([&] { return Count(ServerLog(1), "connected") == 1; })) << ReadFile(Output());
    EXPECT_EQ(Control(kCommandPause), kResultDone);
    EXPECT_EQ(State(), kStatePaused);
    EXPECT_EQ(Control(kCommandContinue), kResultDone);
    EXPECT_EQ(Control(kCommandStop), kResultDone);
    EXPECT_EQ(State(), kStateStopped);
    ASSERT_TRUE(PollUntil([&] { return ServerLog(1).size() >= 5; }));
    // Pause arrives as 3, continue as 2 and stop as 1. Comparing the whole log also proves the
    // order and that there was a single start.
    EXPECT_EQ(ServerLog(1), (std::vector<std::string>{"start", "connected", "3", "2", "1"}));
}

TEST_F(QschdledTest, ProgramThatEndsAtOnceIsRestartedWithGrowingDelays) {
    UseTestServer("exit");
    WriteProfile("Binary=qschdled_test_server\n" + Server(1, FreePort()));
    StartManager();
    const auto begun = Clock::now();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    // Measured over a span of time: how often it starts, not when.
    std::this_thread::sleep_until(begun + std::chrono::seconds(10));
    const size_t starts = Count(ServerLog(1), "start");
    // Two starts prove at least one restart.
    EXPECT_GE(starts, 2u);
    EXPECT_LE(starts, 5u);
    // The stop cuts the delay short.
    EXPECT_EQ(Control(kCommandStop), kResultDone);
    EXPECT_EQ(State(), kStateStopped);
}

TEST_F(QschdledTest, ServerNameNamesItInTheMessages) {
    UseTestServer("exit");
    const uint32_t port = FreePort();
    WriteProfile("Binary=qschdled_test_server\nServer1.Name=Main calendar\n" + Server(1, port));
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    // With the port 5000 the text is: server "Main calendar" (port 5000), after the daemon's name
    // and the word warning. The server ends at once, which gives the daemon something to warn
    // about.
    const std::string said = "qschdled: warning: server \"Main calendar\" (port " + std::to_string(port) + "): ";
    EXPECT_TRUE(PollUntil([&] { return ReadFile(Output()).find(said) != std::string::npos; })) << ReadFile(Output());
    EXPECT_EQ(Control(kCommandStop), kResultDone);
}

// A program that never stays up (its port held by another, its data
// refused) is not started for ever: after a few tries with growing waits it
// is left stopped, and the last line says what became of it and why.
TEST_F(QschdledTest, ProgramThatNeverStaysUpIsLeftStoppedWithItsReason) {
    UseTestServer("exit");
    WriteProfile("Binary=qschdled_test_server\nServer1.Name=Main calendar\n" + Server(1, FreePort()));
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    const std::string given = "server \"Main calendar\" (port ";
    // The long limit leaves room for five runs and the growing waits between them.
    ASSERT_TRUE(PollUntil([&] { return ReadFile(Output()).find("): left stopped after 5 runs") != std::string::npos; },
                          std::chrono::seconds(90)))
        << ReadFile(Output());
    const std::string output = ReadFile(Output());
    const size_t at = output.find("): left stopped after 5 runs");
    // Finds the start of the line that holds the match. If it is the first line, rfind gives npos,
    // and adding 1 wraps round to 0, the start of the output.
    const size_t line = output.rfind('\n', at) + 1;
    // Only the part of the line before the match is searched, so the name and port must stand in
    // this very message and not in an earlier warning.
    EXPECT_NE(output.substr(line, at - line).find(given), std::string::npos) << output.substr(line);
    // The search begins at the match, so a reason given in an earlier message does not count.
    EXPECT_NE(output.find("the last: " + kTestServer + " ended (exit code 0)", at), std::string::npos)
        << output.substr(line);
    EXPECT_EQ(Count(ServerLog(1), "start"), 5u);
    // The daemon itself serves on and stops as before.
    EXPECT_EQ(State(), kStateRunning);
    EXPECT_EQ(Control(kCommandStop), kResultDone);
    // Still five: stopping the daemon does not set off another run.
    EXPECT_EQ(Count(ServerLog(1), "start"), 5u);
}

// A number with anything else in it is refused, with its line, rather than
// read as its default or as its leading digits.
TEST_F(QschdledTest, NumberKeysWithGarbageAreRefusedWithTheirLine) {
    UseTestServer("log");
    // The manager runs before there is a profile; each case writes its own, which is read when the
    // daemon is started.
    StartManager();
    struct Case {
        std::string settings;
        std::string said;
        // A bad key of the daemon itself keeps it stopped. A bad key of one server leaves out that
        // server only, and the daemon runs.
        uint32_t state;
    };
    const uint32_t port = FreePort();
    const Case cases[] = {
        {"StopTimeout=abc\n" + Server(1, port), "\"StopTimeout=abc\" in the section [qschdled]", kStateStopped},
        {"MaxNoOfServers=3x\n" + Server(1, port), "\"MaxNoOfServers=3x\" in the section [qschdled]", kStateStopped},
        {"Server1.Enabled=1\nServer1.Port=75x0\nServer1.DataDir=" + Data(1) + "\n",
         "server 1: \"Server1.Port=75x0\" in the section [qschdled] of the daemon profile is no number: not started",
         kStateRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        WriteProfile("Binary=qschdled_test_server\n" + c.settings);
        (void)Control(kCommandStart);
        // The output is not emptied between cases, which works because each case looks for a text
        // that holds its own bad value.
        EXPECT_TRUE(PollUntil([&] { return ReadFile(Output()).find(c.said) != std::string::npos; }))
            << ReadFile(Output());
        EXPECT_EQ(State(), c.state);
        // The next case needs a stopped daemon, or its start command would not read the new
        // profile.
        if (c.state == kStateRunning) EXPECT_EQ(Control(kCommandStop), kResultDone);
        // No log means that the server was never run: 75x0 was not taken as port 75.
        EXPECT_FALSE(fs::exists(Data(1) + "/server.log"));
    }
}

TEST_F(QschdledTest, ProgramThatIgnoresTheStopIsEnded) {
    UseTestServer("ignore-stop");
    WriteProfile("Binary=qschdled_test_server\n" + Server(1, FreePort()));
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    ASSERT_TRUE(PollUntil([&] { return Count(ServerLog(1), "connected") == 1; }));
    std::vector<std::pair<pid_t, std::vector<std::string>>> servers = Running(kTestServer);
    pid_t pid = 0;
    for (const auto& [p, argv] : servers) {
        // The test server may be running for other tests too, so the config folder picks out this
        // one. The pid must be found before the stop, while there is still a process to find.
        if (std::find(argv.begin(), argv.end(), Config()) != argv.end()) pid = p;
    }
    ASSERT_NE(pid, 0);
    const auto asked = Clock::now();
    EXPECT_EQ(Control(kCommandStop), kResultDone);
    EXPECT_FALSE(IsRunning(pid));
    // StopTimeout is left at its default here. The whole stop, with the wait for a server that
    // does not react, has to stay under nine seconds.
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(9));
    // The stop byte did arrive, so the server was asked on its pipe before it was ended by other
    // means.
    EXPECT_EQ(Count(ServerLog(1), "1"), 1u);
}

TEST_F(QschdledTest, ProgramThatIgnoresStopAndSigtermIsKilled) {
    UseTestServer("ignore-all");
    // The low StopTimeout keeps the test short, since this server holds out through the whole
    // wait.
    WriteProfile("Binary=qschdled_test_server\nStopTimeout=1\n" + Server(1, FreePort()));
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    ASSERT_TRUE(PollUntil([&] { return Count(ServerLog(1), "connected") == 1; }));
    pid_t pid = 0;
    for (const auto& [p, argv] : Running(kTestServer)) {
        if (std::find(argv.begin(), argv.end(), Config()) != argv.end()) pid = p;
    }
    ASSERT_NE(pid, 0);
    EXPECT_EQ(Control(kCommandStop), kResultDone);
    EXPECT_EQ(State(), kStateStopped);
    // A server that ignores both the byte and SIGTERM can only be ended by SIGKILL, and this too
    // must be done before the stop is answered.
    EXPECT_FALSE(IsRunning(pid));
}

TEST_F(QschdledTest, ProgramThatEndsWhilePausedStartsOnContinue) {
    UseTestServer("log");
    WriteProfile("Binary=qschdled_test_server\n" + Server(1, FreePort()));
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    ASSERT_TRUE(PollUntil([&] { return Count(ServerLog(1), "connected") == 1; }));
    pid_t pid = 0;
    for (const auto& [p, argv] : Running(kTestServer)) {
        if (std::find(argv.begin(), argv.end(), Config()) != argv.end()) pid = p;
    }
    ASSERT_NE(pid, 0);
    EXPECT_EQ(Control(kCommandPause), kResultDone);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Continuing before the process is gone could find it still there.
    ASSERT_TRUE(PollUntil([&] { return !IsRunning(pid); }));
    // The loss of the server does not change the daemon's state; paused remains paused.
    EXPECT_EQ(State(), kStatePaused);
    EXPECT_EQ(Control(kCommandContinue), kResultDone);
    // The second "connected" in the same log comes from a new run, as the first process was
    // killed.
    EXPECT_TRUE(PollUntil([&] { return Count(ServerLog(1), "connected") == 2; })) << ReadFile(Output());
    EXPECT_EQ(Control(kCommandStop), kResultDone);
}

// The profile can be edited by hand: start checks what requests check.
TEST_F(QschdledTest, StartRefusesUnsafeSettingsAndSaysSo) {
    UseTestServer("log");
    // A plain file where a folder is needed: a folder d2 cannot be made below it.
    std::ofstream(work_.In("file")) << "x";
    // Server 1 has a relative folder, server 2 one that cannot be made, and server 3 is in order.
    // The first two must be refused without keeping the third from starting.
    WriteProfile("Binary=qschdled_test_server\n"
                 "Server1.Enabled=1\nServer1.Port=" + std::to_string(FreePort()) + "\nServer1.DataDir=rel/d1\n"
                 "Server2.Enabled=1\nServer2.Port=" + std::to_string(FreePort()) + "\nServer2.DataDir=" +
                 work_.In("file") + "/d2\n" + Server(3, FreePort()));
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    EXPECT_EQ(State(), kStateRunning);
    ASSERT_TRUE(PollUntil([&] { return Count(ServerLog(3), "connected") == 1; }));
    const std::string output = ReadFile(Output());
    EXPECT_NE(output.find("server 1: data folder \"rel/d1\" is not an absolute path"), std::string::npos) << output;
    EXPECT_NE(output.find("server 2: data folder \"" + work_.In("file") + "/d2\" cannot be made"), std::string::npos)
        << output;
    EXPECT_EQ(Control(kCommandStop), kResultDone);

    // An existing program, but outside the bin folder. The daemon was stopped just before, so the
    // next start reads this profile.
    WriteProfile("Binary=/usr/bin/env\n" + Server(4, FreePort()));
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    EXPECT_EQ(State(), kStateRunning);
    EXPECT_TRUE(PollUntil([&] { return ReadFile(Output()).find("is no program of the install's bin folder") !=
                                       std::string::npos; }));
    // The program is refused before the data folder is made, so a refused start leaves nothing
    // behind.
    EXPECT_FALSE(fs::exists(Data(4)));
    EXPECT_EQ(Control(kCommandStop), kResultDone);
}

TEST_F(QschdledTest, MaxNoOfServersLimitsTheServersStarted) {
    UseTestServer("log");
    std::string servers;
    // All five servers are enabled, so only the limit of 3 can hold back numbers 4 and 5.
    for (int n = 1; n <= 5; ++n) servers += Server(n, FreePort());
    WriteProfile("Binary=qschdled_test_server\nMaxNoOfServers=3\n" + servers);
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(PollUntil([&] { return Count(ServerLog(n), "connected") == 1; })) << n;
    }
    // Every runner starts its program as it begins; servers 4 and 5 have none.
    EXPECT_FALSE(fs::exists(Data(4)));
    EXPECT_FALSE(fs::exists(Data(5)));

    // The request's arg says how many properties the caller has room for. With 42 the whole list
    // comes; with 41 the request still succeeds but brings none, never a shortened list. The
    // number stays 42 although the limit here is 3.
    for (const uint32_t capacity : {42u, 41u}) {
        auto request = NewDaemonMessage(kMessageGetProperties);
        ASSERT_TRUE(request->SetName("qschdled"));
        request->arg = capacity;
        auto reply = Call(*request);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->result, kResultDone);
        EXPECT_EQ(reply->arg, capacity == 42 ? 42u : 0u);
        EXPECT_EQ(reply->properties.size(), capacity == 42 ? 42u : 0u);
    }
    EXPECT_EQ(Control(kCommandStop), kResultDone);
}

DaemonProperty Property(uint32_t type, const std::string& name, uint32_t value = 0, const std::string& text = {}) {
    DaemonProperty property;
    // Setting type and name can fail, so it is checked here; the value and the text are then
    // filled in directly, and a property uses the one that fits its type.
    EXPECT_TRUE(SetDaemonProperty(property, type, name));
    property.value = value;
    property.text = text;
    return property;
}

TEST_F(QschdledTest, PropertyRequestsThroughTheManager) {
    UseTestServer("log");
    // No server is configured, so the requests meet a running daemon without any server process.
    WriteProfile("Binary=qschdled_test_server\n");
    StartManager();
    ASSERT_EQ(Control(kCommandStart), kResultDone);
    ASSERT_EQ(State(), kStateRunning);

    using P = DaemonProperty;
    struct Case {
        const char* label;
        // Sent as the name of the first property; it says what is to be done with the ones after
        // it.
        const char* word;
        std::vector<DaemonProperty> properties;
        bool accepted;
        uint32_t code;
        const char* message;
    };
    // The order matters, as all cases go to the same daemon and a "set" changes what later ones
    // meet. Port 0 for server 2 is accepted while it is disabled, then refused with code 3 once
    // "server2.enabled" has been set. Only the exact word "verify" leaves the values unstored:
    // "VERIFY" stores its port 77. In the mixed request the good name is kept although the whole
    // is refused with code 0.
    const Case cases[] = {
        {"probe", "verify", {Property(P::kBoolean, "pingpong", 1)}, true, 0, ""},
        {"zero port, server disabled", "verify", {Property(P::kInteger, "server2.port", 0)}, true, 0, ""},
        {"enable server 2", "set", {Property(P::kBoolean, "server2.enabled", 1)}, true, 0, ""},
        {"zero port, server enabled", "verify", {Property(P::kInteger, "server2.port", 0)}, false, 3,
         "Port must not be 0"},
        {"empty data folder, server enabled", "verify", {Property(P::kText, "server2.datadir", 0, "")}, false, 2,
         "Name of Data Dir must not be empty"},
        {"empty data folder, server disabled", "verify", {Property(P::kText, "server3.datadir", 0, "")}, true, 0, ""},
        {"empty config folder", "verify", {Property(P::kText, "configdir", 0, "")}, false, 4,
         "Name of Config Dir must not be empty"},
        {"empty binary", "verify", {Property(P::kText, "binary", 0, "")}, false, 5,
         "Name of Server Binary must not be empty"},
        {"known name, value of another type", "verify", {Property(P::kInteger, "server1.enabled", 1)}, false, 1,
         "Unknown Property"},
        {"server count", "verify", {Property(P::kInteger, "maxnoofservers", 3)}, false, 1, "Unknown Property"},
        {"mixed case", "verify", {Property(P::kText, "Server2.DataDir", 0, "/x")}, false, 1, "Unknown Property"},
        {"no server number", "verify", {Property(P::kInteger, "xserver3.port", 0)}, true, 0, ""},
        {"binary outside the bin folder", "verify", {Property(P::kText, "binary", 0, "/usr/bin/env")}, false, 6,
         "Server Binary must be a program of the install's bin folder"},
        {"relative data folder", "verify", {Property(P::kText, "server1.datadir", 0, "data/../x")}, false, 7,
         "Directory must be an absolute path without \"..\""},
        {"one bad, one good", "set",
         {Property(P::kText, "configdir", 0, "relative"), Property(P::kText, "server1.name", 0, "first")}, false, 0,
         "Directory must be an absolute path without \"..\""},
        {"VERIFY stores", "VERIFY", {Property(P::kInteger, "server5.port", 77)}, true, 0, ""},
        {"set a port", "set", {Property(P::kInteger, "server1.port", 8080)}, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto request = NewDaemonMessage(kMessagePropertyRequest);
        ASSERT_TRUE(request->SetName("qschdled"));
        request->properties.push_back(Property(P::kBoolean, c.word, 0));
        for (const DaemonProperty& property : c.properties) request->properties.push_back(property);
        auto reply = Call(*request);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->result, c.accepted ? kResultDone : kResultRefused);
        // The code travels in data2 and its text in data3Text. A refusal can carry code 0, so the
        // result and not the code tells whether a request was accepted.
        EXPECT_EQ(reply->data2, c.code);
        // The manager shows its own text where the daemon wrote none.
        if (!c.accepted || *c.message != 0) {
            EXPECT_EQ(reply->data3Text, c.message);
        }
    }

    const std::string profile = ReadFile(home_.In("qdaemon.ini"));
    // Being accepted does not mean being stored: "pingpong" and "xserver3.port" both got a good
    // answer, yet neither may appear in the profile.
    EXPECT_EQ(profile.find("pingpong"), std::string::npos);
    EXPECT_EQ(profile.find("xserver3"), std::string::npos);
    // This came with the refused request: its good property was written, while the relative config
    // folder beside it was not.
    EXPECT_NE(profile.find("server1.name=first"), std::string::npos) << profile;
    EXPECT_NE(profile.find("server5.port=77"), std::string::npos) << profile;
    EXPECT_EQ(profile.find("relative"), std::string::npos);

    auto request = NewDaemonMessage(kMessageGetProperties);
    ASSERT_TRUE(request->SetName("qschdled"));
    request->arg = 42;
    auto reply = Call(*request);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->properties.size(), 42u);
    // The list gives names in mixed case, whereas requests must spell them in lower case, as the
    // refused "Server2.DataDir" shows.
    EXPECT_STREQ(reply->properties[0].name, "Binary");
    EXPECT_EQ(reply->properties[0].text, "qschdled_test_server");
    EXPECT_STREQ(reply->properties[4].name, "Server1.Port");
    EXPECT_EQ(reply->properties[4].type, P::kInteger);
    // The port set by the last case shows in the running daemon without a restart, and in the
    // profile as well.
    EXPECT_EQ(reply->properties[4].value, 8080u);
    EXPECT_NE(profile.find("server1.port=8080"), std::string::npos) << profile;
    EXPECT_EQ(Control(kCommandStop), kResultDone);
}

TEST_F(QschdledTest, RegistryReachesTheDaemonThroughTheManager) {
    WriteProfile("Binary=qschdled_test_server\n");
    StartManager();
    const DaemonRegistry registry;
    uint32_t count = 0;
    ASSERT_EQ(registry.Count(count), kResultDone);
    // The [daemons] section of the profile names one daemon, so index 0 is the only one to ask
    // for.
    EXPECT_EQ(count, 1u);
    std::string name;
    ASSERT_EQ(registry.GetName(0, name), kResultDone);
    EXPECT_EQ(name, "qschdled");
    // Not running yet: the manager answers for it.
    uint32_t code = 99;
    std::string message;
    // The request is well formed; it fails only because the daemon has not been started.
    EXPECT_FALSE(registry.HandleRequest(name, {DaemonPropertyValue::Boolean("verify", false)}, code, message));
    EXPECT_EQ(message, "daemon is not accessable");

    ASSERT_EQ(registry.Start(name), kResultDone);
    uint32_t state = 0;
    ASSERT_EQ(registry.GetState(name, state), kResultDone);
    EXPECT_EQ(state, kStateRunning);
    EXPECT_EQ(registry.PropertyCount(name), 42u);
    EXPECT_EQ(registry.GetProperties(name, 42).size(), 42u);
    // Too little room gives an empty list here too, so a caller should ask PropertyCount first and
    // pass that number.
    EXPECT_TRUE(registry.GetProperties(name, 41).empty());
    // The value of "verify" is false and it still works: its name is what counts.
    EXPECT_TRUE(registry.HandleRequest(
        name, {DaemonPropertyValue::Boolean("verify", false), DaemonPropertyValue::Boolean("pingpong", true)}, code,
        message));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(registry.HandleRequest(
        name, {DaemonPropertyValue::Boolean("verify", false), DaemonPropertyValue::String("configdir", "")}, code,
        message));
    // Code and text are the same as for the direct message with an empty config folder, so the
    // registry passes both on unchanged.
    EXPECT_EQ(code, 4u);
    EXPECT_EQ(message, "Name of Config Dir must not be empty");
    EXPECT_EQ(registry.Pause(name), kResultDone);
    EXPECT_EQ(registry.Continue(name), kResultDone);
    EXPECT_EQ(registry.Stop(name), kResultDone);
    // A name that is not in the profile has a result of its own, apart from that of a daemon that
    // is merely stopped.
    EXPECT_EQ(registry.GetState("nobody", state), kResultNotInProfile);
}

}  // namespace
