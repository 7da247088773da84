// The manager as a program: each test runs its own qdaemon with a runtime
// folder and a profile folder of its own, and fake daemons beside it.
#include "daemons/manager/DaemonClient.h"
#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/PipeConnection.h"
#include "platform/os2/daemon_pipe.h"
#include "platform/os2/program_start.h"
#include "tests/daemons/process_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using process_test::Lines;
using process_test::PollUntil;
using process_test::ReadFile;

using Clock = std::chrono::steady_clock;

// These three strings build on each other and rely on being initialised in the order written here.
// The fake lies beside qdaemon because a daemon outside the bin folder is refused at start.
const std::string kBin = TW_QDAEMON_BIN;
const std::string kManager = kBin + "/qdaemon";
const std::string kFake = kBin + "/qdaemon_fake";

// Polls TryWait until the process has ended or the limit passes. The result of PollUntil can be
// dropped, since an empty status already says that the process did not end in time.
std::optional<os2::ExitStatus> WaitForEnd(os2::Process& process, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::optional<os2::ExitStatus> status;
    PollUntil([&] { return (status = process.TryWait()).has_value(); }, limit);
    return status;
}

// One entry for WriteProfile. Unless automatic is set, the daemon is written as "on demand" and
// waits for a start request.
struct Daemon {
    std::string identifier;
    std::string path;
    bool automatic = false;
};

// Runs a real qdaemon against temporary runtime, profile and work folders. A test writes the
// profile first, then starts the manager, then perhaps fake daemons that register themselves;
// requests go through Call, Control and State. The fakes append what happens to them to one shared
// log, so a test can compare the manager's answer with what the daemon saw.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.IsValid() && home_.IsValid() && work_.IsValid());
        ::setenv("XDG_RUNTIME_DIR", runtime_.Text().c_str(), 1);
        ::setenv("QUORHOME", home_.Text().c_str(), 1);
        ::unsetenv("PAL_DAEMON_DEBUG_ENV");
        // Done after XDG_RUNTIME_DIR has changed, so that no connection pooled under an earlier
        // folder is used for this test's manager.
        ClearPipeConnectionPool();
        log_ = work_.In("daemons.log");
    }
    // Kills what a test left running, also after a failed assertion. IsValid skips processes that
    // were not started, TryWait those that have already ended, and Wait after the kill collects
    // the child.
    void TearDown() override {
        for (os2::Process* process : {&manager_, &second_}) {
            if (process->IsValid() && !process->TryWait()) {
                (void)process->Signal(SIGKILL);
                (void)process->Wait();
            }
        }
        for (os2::Process& fake : fakes_) {
            if (fake.IsValid() && !fake.TryWait()) {
                (void)fake.Signal(SIGKILL);
                (void)fake.Wait();
            }
        }
        ClearPipeConnectionPool();
    }

    // Writes the list of names first, then one section for each daemon. For alpha that gives
    // "alpha=alpha daemon" under [daemons] and a section [alpha] with its path and mode.
    void WriteProfile(const std::vector<Daemon>& daemons) {
        std::string text = "[daemons]\n";
        for (const Daemon& d : daemons) text += d.identifier + "=" + d.identifier + " daemon\n";
        for (const Daemon& d : daemons) {
            text += "[" + d.identifier + "]\nIdentifier=" + d.identifier + "\nDisplay Name=" + d.identifier +
                    " daemon\nManufactor=Tidewell\nPath=" + d.path + "\nVersion=1\nMode=" +
                    (d.automatic ? "automatic" : "on demand") + "\n";
        }
        home_.Write("qdaemon.ini", text);
    }

    // Starts a qdaemon; fakeSetting goes to the daemons it starts.
    void StartProgram(os2::Process& process, const std::vector<std::string>& arguments,
                            const std::string& errorFile, const std::string& fakeSetting = {}) {
        // Truncated at each start, so the file holds the messages of one run. O_CLOEXEC keeps this
        // extra descriptor out of other programs started meanwhile.
        const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        os2::ProgramStart start{.program = kManager, .arguments = arguments, .standardError = error,
                                .nullInput = true};
        // The setting has the same three parts as the fake's command line: identifier, behaviour
        // and log file, as in "alpha late " followed by the log's path. It reaches the fake
        // through the manager's environment.
        if (!fakeSetting.empty()) start.environment.push_back("TW_FAKE_DAEMON=" + fakeSetting);
        const std::error_code started = os2::StartProgram(start, process);
        ::close(error);
        EXPECT_FALSE(started) << started.message();
    }
    // Returns once the manager answers on its pipe, so requests can follow at once; if it never
    // does, the failure shows what it wrote to standard error.
    void StartManager(const std::string& fakeSetting = {}) {
        StartProgram(manager_, {}, work_.In("manager.err"), fakeSetting);
        ASSERT_TRUE(PollUntil([] { return DaemonClient::IsManagerRunning(); })) << ReadFile(work_.In("manager.err"));
    }
    // Runs qdaemon with arguments to its end: the exit code and what it wrote.
    std::pair<int, std::string> RunToEnd(const std::vector<std::string>& arguments) {
        os2::Process process;
        const std::string errors = work_.In("run.err");
        StartProgram(process, arguments, errors);
        const std::optional<os2::ExitStatus> status = WaitForEnd(process);
        EXPECT_TRUE(status && status->exited);
        // A code of -1 stands for a run that did not end within WaitForEnd's limit, so it cannot
        // be mistaken for one of the expected codes 0, 1 and 2.
        return {status ? status->code : -1, ReadFile(errors)};
    }
    void StartFake(const std::string& identifier, const std::string& behaviour) {
        os2::Process fake;
        ASSERT_FALSE(os2::StartProgram({.program = kFake, .arguments = {identifier, behaviour, log_}, .nullInput = true},
                                       fake));
        // Stored before the wait for registration, so that TearDown still finds and ends the
        // process when registration fails. Tests reach the latest fake through fakes_.back().
        fakes_.push_back(std::move(fake));
        ASSERT_TRUE(PollUntil([&] { return Logged(identifier + " registered 0"); })) << ReadFile(log_);
    }
    // Compares whole lines, so "alpha registered 3" does not count as "alpha registered 0".
    // Neither position nor number of occurrences matters: a line from earlier in the test matches
    // as well.
    bool Logged(const std::string& line) {
        for (const std::string& l : Lines(ReadFile(log_))) {
            if (l == line) return true;
        }
        return false;
    }

    // Two results are involved. The expectation here covers the exchange with the manager; whether
    // the manager granted the request is in reply->result, which the caller checks.
    std::unique_ptr<DaemonMessage> Call(uint8_t type, const std::string& name, uint32_t arg = 0) {
        auto request = NewDaemonMessage(type);
        EXPECT_TRUE(request->SetName(name));
        request->arg = arg;
        std::unique_ptr<DaemonMessage> reply;
        EXPECT_EQ(DaemonClient::Call(*request, reply), kResultDone);
        return reply;
    }
    // Gives the manager's verdict on the command, or 99 when there was no reply, a value no test
    // expects.
    uint32_t Control(const std::string& name, uint32_t command) {
        auto reply = Call(kMessageControl, name, command);
        return reply != nullptr ? reply->result : 99;
    }
    // Gives the result first, then the daemon's state: in these tests 3 is running, 4 stopped and
    // 5 paused. Without a reply both are 99, so a lost answer cannot pass for a state.
    std::pair<uint32_t, uint32_t> State(const std::string& name) {
        auto reply = Call(kMessageQueryState, name);
        return reply != nullptr ? std::pair(reply->result, reply->arg) : std::pair(99u, 99u);
    }

    test_support::TempFolder runtime_{"tw-qd-run"};
    test_support::TempFolder home_{"tw-qd-home"};
    test_support::TempFolder work_{"tw-qd-work"};
    std::string log_;
    os2::Process manager_;
    // Used when a test starts two managers at once; otherwise it stays invalid and TearDown passes
    // over it.
    os2::Process second_;
    std::vector<os2::Process> fakes_;
};

TEST_F(ManagerTest, OnDemandDaemonIsStartedStoppedPausedAndContinued) {
    WriteProfile({{"alpha", kFake}});
    // It registers only after two seconds: the start waits for it.
    StartManager("alpha late " + log_);

    EXPECT_EQ(State("alpha"), std::pair(0u, 4u));  // in the profile, not running
    EXPECT_EQ(State("nobody").first, kResultNotInProfile);
    // The reply comes only after the daemon has registered and runs, which is why the log and the
    // state are checked next without polling.
    EXPECT_EQ(Control("alpha", kCommandStart), kResultDone);
    EXPECT_TRUE(Logged("alpha registered 0"));
    EXPECT_EQ(State("alpha"), std::pair(0u, 3u));
    EXPECT_EQ(Control("alpha", kCommandStart), kResultInUse);  // running: not started twice
    // Stopping changes the state but leaves the process registered. The start that follows sets
    // the same process running again, which the count of registrations at the end confirms.
    EXPECT_EQ(Control("alpha", kCommandStop), kResultDone);
    EXPECT_EQ(State("alpha"), std::pair(0u, 4u));
    EXPECT_EQ(Control("alpha", kCommandStart), kResultDone);
    EXPECT_EQ(State("alpha"), std::pair(0u, 3u));
    EXPECT_EQ(Control("alpha", kCommandPause), kResultDone);
    // The two refusals differ: pausing a daemon that is already paused gives kResultNotReachable,
    // while continuing one that runs gives kResultNotPaused.
    EXPECT_EQ(Control("alpha", kCommandPause), kResultNotReachable);
    EXPECT_EQ(State("alpha"), std::pair(0u, 5u));
    EXPECT_EQ(Control("alpha", kCommandContinue), kResultDone);
    EXPECT_EQ(Control("alpha", kCommandContinue), kResultNotPaused);
    // No command has the number 5; the manager refuses it even though the daemon exists and is
    // running.
    EXPECT_EQ(Control("alpha", 5), kResultMalformed);
    EXPECT_EQ(Control("nobody", kCommandStop), kResultNotInProfile);
    // One process only: a second start would have registered again.
    std::vector<std::string> registrations;
    for (const std::string& line : Lines(ReadFile(log_))) {
        if (line.rfind("alpha registered", 0) == 0) registrations.push_back(line);
    }
    EXPECT_EQ(registrations.size(), 1u);
}

TEST_F(ManagerTest, PropertyRequestsAreRelayedToTheDaemon) {
    WriteProfile({{"alpha", kFake}});
    StartManager();
    StartFake("alpha", "running");
    // A second daemon under the live one's name is refused.
    os2::Process twin;
    ASSERT_FALSE(os2::StartProgram({.program = kFake, .arguments = {"alpha", "running", log_}, .nullInput = true}, twin));
    const std::optional<os2::ExitStatus> refused = WaitForEnd(twin);
    ASSERT_TRUE(refused);
    // The fake logs the result of its registration and exits with 1 when refused. The 3 in the log
    // is that result, where the accepted daemon logged 0.
    EXPECT_EQ(refused->code, 1);
    EXPECT_TRUE(Logged("alpha registered 3"));

    EXPECT_EQ(Call(kMessagePropertyCount, "alpha")->arg, 2u);
    // The argument 7 has to arrive at the daemon unchanged, which its log line "alpha get 7"
    // shows; the properties in the reply are the daemon's own.
    auto get = Call(kMessageGetProperties, "alpha", 7);
    ASSERT_EQ(get->result, kResultDone);
    ASSERT_EQ(get->properties.size(), 2u);
    EXPECT_EQ(get->properties[1].text, "/srv/alpha");
    EXPECT_TRUE(Logged("alpha get 7"));

    auto request = NewDaemonMessage(kMessagePropertyRequest);
    ASSERT_TRUE(request->SetName("alpha"));
    request->properties = NewDaemonProperties(2);
    ASSERT_TRUE(SetDaemonProperty(request->properties[0], DaemonProperty::kText, "verify"));
    ASSERT_TRUE(SetDaemonProperty(request->properties[1], DaemonProperty::kInteger, "port"));
    // SetDaemonProperty was given just a type and a name, so the number is stored separately. The
    // daemon then logs "port=8125", and "verify=" for the text property left without a value.
    request->properties[1].value = 8125;
    std::unique_ptr<DaemonMessage> reply;
    ASSERT_EQ(DaemonClient::Call(*request, reply), kResultDone);
    EXPECT_EQ(reply->result, kResultDone);
    EXPECT_EQ(reply->data2, 17u);
    EXPECT_EQ(reply->data3Text, "checked 2");
    EXPECT_TRUE(Logged("alpha request verify= port=8125"));

    // Nobody registered under the name: the defaults.
    ASSERT_TRUE(request->SetName("nobody"));
    // The same request is sent under another name and reply is replaced, so the values below
    // cannot be left over from alpha's answer.
    ASSERT_EQ(DaemonClient::Call(*request, reply), kResultDone);
    EXPECT_EQ(reply->result, kResultNotReachable);
    EXPECT_EQ(reply->data2, 0u);
    EXPECT_EQ(reply->data3Text, "daemon is not accessable");
    auto none = Call(kMessageGetProperties, "nobody", 5);
    EXPECT_EQ(none->result, kResultNotReachable);
    // The request carried 5 in arg; a reply of 0 shows that the manager fills in its own default
    // and does not send the argument back.
    EXPECT_EQ(none->arg, 0u);
    EXPECT_TRUE(none->properties.empty());
    EXPECT_EQ(Call(kMessagePropertyCount, "nobody", 9)->result, kResultNotReachable);
}

TEST_F(ManagerTest, ProfileRequestsAreAnsweredFromTheDaemonProfile) {
    WriteProfile({{"beta", kFake}, {"alpha", kFake, true}});
    StartManager();
    auto record = Call(kMessageReadRecord, "alpha");
    ASSERT_EQ(record->result, kResultDone);
    EXPECT_STREQ(record->record->path, kFake.c_str());
    // Alpha is written with Mode=automatic, which the record expresses as onDemand 0.
    EXPECT_EQ(record->record->onDemand, 0u);
    EXPECT_EQ(Call(kMessageReadRecord, "nobody")->result, kResultNotInProfile);
    EXPECT_EQ(Call(kMessageCount, "")->arg, 2u);
    // Indexes count from 0 and here follow beta, alpha; in alphabetical order index 1 would have
    // been beta.
    auto second = Call(kMessageNameByIndex, "", 1);
    EXPECT_EQ(second->result, kResultDone);
    EXPECT_EQ(second->GetName(), "alpha");

    // For settings, argText carries the section, data1Text the key and data2Text the value. A read
    // request also carries in data3Text the default to answer with when the key is missing.
    auto write = NewDaemonMessage(kMessageWriteSetting);
    ASSERT_TRUE(write->SetName("alpha"));
    write->argText = "Server1";
    write->data1Text = "Port";
    write->data2Text = "8200";
    std::unique_ptr<DaemonMessage> reply;
    ASSERT_EQ(DaemonClient::Call(*write, reply), kResultDone);
    EXPECT_EQ(reply->result, kResultDone);
    // A setting the profile cannot hold is refused, never answered as stored.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"a=b", "1"}, {"Port", "80\n[x]"}}) {
        auto refused = NewDaemonMessage(kMessageWriteSetting);
        ASSERT_TRUE(refused->SetName("alpha"));
        refused->argText = "Server1";
        refused->data1Text = key;
        refused->data2Text = value;
        ASSERT_EQ(DaemonClient::Call(*refused, reply), kResultDone);
        EXPECT_EQ(reply->result, kResultMalformed) << key;
    }
    auto read = NewDaemonMessage(kMessageReadSetting);
    ASSERT_TRUE(read->SetName("alpha"));
    read->argText = "Server1";
    read->data1Text = "Port";
    read->data3Text = "none";
    ASSERT_EQ(DaemonClient::Call(*read, reply), kResultDone);
    // Still 8200: the refused write of the same key has not touched the stored value.
    EXPECT_EQ(reply->data2Text, "8200");
    // Just the daemon's own settings section is listed; neither its record nor the other daemon's
    // appears.
    EXPECT_EQ(Call(kMessageListSections, "alpha")->names, std::vector<std::string>{"Server1"});
    auto keys = NewDaemonMessage(kMessageListKeys);
    ASSERT_TRUE(keys->SetName("alpha"));
    keys->argText = "Server1";
    ASSERT_EQ(DaemonClient::Call(*keys, reply), kResultDone);
    EXPECT_EQ(reply->names, std::vector<std::string>{"Port"});
    auto remove = NewDaemonMessage(kMessageRemoveSetting);
    ASSERT_TRUE(remove->SetName("alpha"));
    remove->argText = "Server1";
    remove->data1Text = "Port";
    ASSERT_EQ(DaemonClient::Call(*remove, reply), kResultDone);
    // Sends the earlier read request again. With the key removed, the answer is now that request's
    // default, "none".
    ASSERT_EQ(DaemonClient::Call(*read, reply), kResultDone);
    EXPECT_EQ(reply->data2Text, "none");
    ASSERT_TRUE(read->SetName("nobody"));
    ASSERT_EQ(DaemonClient::Call(*read, reply), kResultDone);
    // The default covers a missing setting, not a missing daemon: without a record the request
    // itself is refused.
    EXPECT_EQ(reply->result, kResultNotInProfile);

    EXPECT_EQ(Call(kMessageRemoveRecord, "beta")->result, kResultDone);
    EXPECT_EQ(Call(kMessageRemoveRecord, "beta")->result, kResultNotInProfile);
    EXPECT_EQ(Call(kMessageCount, "")->arg, 1u);
}

TEST_F(ManagerTest, DaemonThatStaysStoppedAndOneThatExitsOnStop) {
    WriteProfile({{"gamma", kFake}, {"epsilon", kFake}});
    StartManager("gamma stuck " + log_);
    // The fake registers but does not get to running, so the start ends with a timeout of its own
    // kind, and the daemon still counts as stopped.
    EXPECT_EQ(Control("gamma", kCommandStart), kResultStateTimeout);
    EXPECT_EQ(State("gamma"), std::pair(0u, 4u));

    // Behaviours are joined by a comma: this fake reports itself running and ends its process when
    // told to stop.
    StartFake("epsilon", "running,exit-on-stop");
    EXPECT_EQ(Control("epsilon", kCommandStop), kResultDone);
    const std::optional<os2::ExitStatus> ended = WaitForEnd(fakes_.back());
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 0);
    // Gone: its entry no longer counts as running.
    EXPECT_EQ(State("epsilon"), std::pair(0u, 4u));
    EXPECT_EQ(Control("epsilon", kCommandPause), kResultNotReachable);
}

TEST_F(ManagerTest, ProgramsOutsideTheBinFolderAreNeverStarted) {
    // The script would create this file if it ran, so its absence at the end proves that the
    // refused start had no effect.
    const std::string marker = work_.In("ran");
    const std::string script = work_.Write("daemon.sh", "#!/bin/sh\ntouch " + marker + "\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    WriteProfile({{"delta", script}});
    StartManager();
    EXPECT_EQ(Control("delta", kCommandStart), kResultMalformed);

    // A record added over the pipe names a program elsewhere: the same.
    auto add = NewDaemonMessage(kMessageAddRecord);
    std::strcpy(add->record->identifier, "omega");
    std::strcpy(add->record->displayName, "Omega");
    std::strcpy(add->record->path, "/bin/sh");
    add->record->onDemand = 1;
    std::unique_ptr<DaemonMessage> reply;
    ASSERT_EQ(DaemonClient::Call(*add, reply), kResultDone);
    // Adding the record succeeds although its path lies elsewhere; the program's location is
    // judged when a start is requested.
    ASSERT_EQ(reply->result, kResultDone);
    EXPECT_EQ(Control("omega", kCommandStart), kResultMalformed);
    EXPECT_FALSE(std::filesystem::exists(marker));
    // Each refusal names the program it would not start.
    const std::string errors = ReadFile(work_.In("manager.err"));
    EXPECT_NE(errors.find("\"" + script + "\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"/bin/sh\""), std::string::npos) << errors;
}

// Connections that say nothing lock nobody out: with more of them open than
// the manager serves at once, a shut-down still reaches it, and one that
// stays silent is closed within the pipe's time limit.
TEST_F(ManagerTest, IdleConnectionsLockNobodyOut) {
    WriteProfile({{"alpha", kFake}});
    StartManager();
    std::vector<osl::StreamSocket> idle(70);
    for (osl::StreamSocket& socket : idle) ASSERT_EQ(os2::DaemonPipe::Open("qdaemon", socket), 0);
    // The newest is served, and closed once it has said nothing for the
    // time limit (10 s).
    char byte = 0;
    // Taken once the sockets are open. The bound of 15 s lies between the manager's 10 s limit and
    // the 20 s this read would wait, so a hang-up by the manager is told apart from a read that
    // merely ran out of time.
    const auto opened = Clock::now();
    EXPECT_EQ(os2::ReadWithin(idle.back(), &byte, 1, 20000), 0u);
    EXPECT_LT(Clock::now() - opened, std::chrono::seconds(15));

    // The first round may have been closed by now, so all 70 are opened afresh before the
    // shut-down is tried.
    for (osl::StreamSocket& socket : idle) ASSERT_EQ(os2::DaemonPipe::Open("qdaemon", socket), 0);
    EXPECT_EQ(RunToEnd({"-shutdown"}), std::pair(0, std::string("shutdown request send to daemon manager\n")));
    // Five seconds is less than the 10 s limit for silent connections, so the manager cannot pass
    // by waiting for them to expire before it ends.
    const std::optional<os2::ExitStatus> status = WaitForEnd(manager_, std::chrono::seconds(5));
    ASSERT_TRUE(status) << ReadFile(work_.In("manager.err"));
    EXPECT_EQ(status->code, 0);
}

TEST_F(ManagerTest, AutomaticDaemonRunsSoonAfterStartUp) {
    WriteProfile({{"auto", kFake, true}, {"manual", kFake}});
    // Read before the manager is launched. Reaching state 3 no sooner than 4 s later shows that
    // automatic daemons are started after a delay, not during start-up.
    const auto started = Clock::now();
    StartManager("auto normal " + log_);
    ASSERT_TRUE(PollUntil([&] { return State("auto") == std::pair(0u, 3u); })) << ReadFile(log_);
    EXPECT_GE(Clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(State("manual"), std::pair(0u, 4u));
}

// Runs the same shut-down twice, by the -shutdown command (false) and by SIGTERM (true); both have
// to tell and drop the daemons alike.
class ShutdownTest : public ManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShutdownTest, EveryDaemonIsToldAndDroppedInDescendingOrder) {
    const bool bySignal = GetParam();
    WriteProfile({{"alpha", kFake}, {"beta", kFake}});
    StartManager();
    StartFake("alpha", "running");
    StartFake("beta", "running");

    if (bySignal) {
        ASSERT_EQ(manager_.Signal(SIGTERM), 0);
    } else {
        EXPECT_EQ(RunToEnd({"-shutdown"}), std::pair(0, std::string("shutdown request send to daemon manager\n")));
    }
    const std::optional<os2::ExitStatus> status = WaitForEnd(manager_);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    // No signal is sent to the fakes here; they must end by themselves after the manager has
    // dropped them.
    for (os2::Process& fake : fakes_) EXPECT_TRUE(WaitForEnd(fake));

    std::vector<std::string> told;
    for (const std::string& line : Lines(ReadFile(log_))) {
        if (line.find("control") != std::string::npos) told.push_back(line);
    }
    // Alpha registered first yet is told last, so the order is the descending one of names and not
    // that of registration. The 4 is the command number each fake received.
    EXPECT_EQ(told, (std::vector<std::string>{"beta control 4", "alpha control 4"}));
    EXPECT_TRUE(Logged("alpha drop"));
    EXPECT_TRUE(Logged("beta drop"));

    // With the manager gone the same command finds nobody to talk to and exits with 1, where it
    // gave 0 before.
    EXPECT_EQ(RunToEnd({"-shutdown"}), std::pair(1, std::string("daemon manager is not running\n")));
}

// Names the two runs in the test output: false becomes ByCommand, true BySigterm.
INSTANTIATE_TEST_SUITE_P(Manager, ShutdownTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BySigterm" : "ByCommand"; });

TEST_F(ManagerTest, SecondManagerIsRefusedAndTheFirstServesOn) {
    WriteProfile({{"alpha", kFake}});
    StartManager();
    EXPECT_EQ(RunToEnd({}), std::pair(1, std::string("daemon manager allready running\n")));
    // A command line it does not know starts no second manager and stops nothing.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-Shutdown"}, {"-shutdown", "now"}}) {
        EXPECT_EQ(RunToEnd(arguments).first, 2);
    }
    EXPECT_EQ(State("alpha"), std::pair(0u, 4u));
    // An empty result from TryWait means that the first manager has not ended.
    EXPECT_FALSE(manager_.TryWait());
}

// A second login of the same user has a runtime folder of its own, so it
// does not see the first login's pipe; the profile they share refuses it.
TEST_F(ManagerTest, ManagerOfAnotherRuntimeFolderOnTheSameProfileIsRefused) {
    WriteProfile({{"alpha", kFake}});
    StartManager();
    test_support::TempFolder otherRuntime{"tw-qd-run2"};
    ASSERT_TRUE(otherRuntime.IsValid());
    ::setenv("XDG_RUNTIME_DIR", otherRuntime.Text().c_str(), 1);
    // Pooled connections could still lead to the first manager; without clearing them the check
    // for a running manager below would not test the new folder.
    ClearPipeConnectionPool();
    const auto [code, said] = RunToEnd({});
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("daemon manager allready running"), std::string::npos) << said;
    // The refusal names the first login's runtime folder, so the user can tell where the serving
    // manager belongs.
    EXPECT_NE(said.find(runtime_.Text()), std::string::npos) << said;
    const auto [startCode, startSaid] = RunToEnd({"-start", "alpha"});
    EXPECT_EQ(startCode, 1);
    EXPECT_NE(startSaid.find("is served by the daemon manager of process"), std::string::npos) << startSaid;
    EXPECT_NE(startSaid.find(runtime_.Text()), std::string::npos) << startSaid;
    // Nothing was left running for the second login.
    EXPECT_FALSE(DaemonClient::IsManagerRunning());
    // A manager started in the background writes this log, so its absence shows that "-start" gave
    // up before launching one.
    EXPECT_FALSE(std::filesystem::exists(otherRuntime.In("quorvel/qdaemon.log")));
    ::setenv("XDG_RUNTIME_DIR", runtime_.Text().c_str(), 1);
    ClearPipeConnectionPool();
    EXPECT_EQ(State("alpha"), std::pair(0u, 4u));
    EXPECT_FALSE(manager_.TryWait());
}

// A manager started in the background keeps the last run's log beside the
// new one, and its log does not grow past its cap however much is written.
TEST_F(ManagerTest, LogOfTheLastRunIsKeptAndTheLogIsCapped) {
    WriteProfile({{"alpha", kFake}});
    // The pointer is null, but a shared_ptr runs its deleter all the same when it goes out of
    // scope. That stops the background manager even after a failed assertion; it is not held in
    // manager_, so TearDown would not end it. It runs before the fixture's folders are removed.
    const std::shared_ptr<void> stopAtEnd(nullptr, [this](void*) { (void)RunToEnd({"-stop"}); });
    const std::string log = runtime_.In("quorvel/qdaemon.log");
    const std::string kept = log + ".1";
    // Opened without O_CREAT, so the file must already exist: a missing log fails here instead of
    // being created by the test.
    const auto append = [](const std::string& file, const std::string& text) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0) << file;
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    };
    ASSERT_EQ(RunToEnd({"-start"}).first, 0);
    append(log, "a line of the first run\n");
    ASSERT_EQ(RunToEnd({"-stop"}).first, 0);
    // The second start moves the first run's log to the ".1" name and begins a new one, so the
    // marker line must be in the kept file and not in the current one.
    ASSERT_EQ(RunToEnd({"-start"}).first, 0);
    EXPECT_NE(ReadFile(kept).find("a line of the first run"), std::string::npos);
    EXPECT_EQ(ReadFile(log).find("a line of the first run"), std::string::npos);

    // What the manager and its daemons write goes through the manager.
    const std::string holder = ReadFile(home_.In("qdaemon.ini.lock"));
    ASSERT_EQ(holder.rfind("process ", 0), 0u) << holder;
    // The lock file begins with "process " (8 characters) followed by the process number, and stoi
    // stops at the first character that is no digit. Descriptor 2 under /proc is the manager's
    // standard error, so the text takes the route of its own output.
    const std::string output = "/proc/" + std::to_string(std::stoi(holder.substr(8))) + "/fd/2";
    // With its line break each line takes 100 bytes. The loop stops at 52429 lines, 5242900 bytes,
    // which is more than the 4 MiB (4194304 bytes) one log may hold, so the log has to change over
    // at least once.
    const std::string line(99, 'x');
    std::string lots;
    while (lots.size() < 5 * 1024 * 1024) lots += line + "\n";
    append(output, lots + "the last line\n");
    // The text passes through the manager before it reaches the log, so the files are measured
    // only after the final line has arrived.
    ASSERT_TRUE(PollUntil([&] { return ReadFile(log).find("the last line") != std::string::npos; }));
    EXPECT_LT(std::filesystem::file_size(log), 4u * 1024 * 1024);
    // The kept file may run over the cap by up to 16384 bytes, while the current log has to stay
    // below it.
    EXPECT_LE(std::filesystem::file_size(kept), 4u * 1024 * 1024 + 16384);
    // The change-over has replaced the earlier ".1" file, so the first run's line is gone: one old
    // log is kept, not a series.
    EXPECT_EQ(ReadFile(kept).find("a line of the first run"), std::string::npos);
    // The new log begins at a line's end: no line is cut in two.
    for (const std::string& file : {kept, log}) {
        size_t cut = 0;
        for (const std::string& written : Lines(ReadFile(file))) {
            // A line split between the two files would leave a piece that starts with x but is
            // shorter than 99 characters in one of them.
            if (written.starts_with("x") && written != line) ++cut;
        }
        EXPECT_EQ(cut, 0u) << file;
    }
}

// A daemon that ends at once says why on its way out; "-start" reports
// that line every time, not whatever the log held when the end was seen.
TEST_F(ManagerTest, StartOfADaemonThatEndsAtOnceGivesItsReason) {
    WriteProfile({{"alpha", kFake}});
    // As above, the deleter runs at the end of the scope. It also clears the variable set below,
    // which would otherwise pass to programs started by later tests.
    const std::shared_ptr<void> stopAtEnd(nullptr, [this](void*) {
        (void)RunToEnd({"-stop"});
        ::unsetenv("TW_FAKE_DAEMON");
    });
    ::setenv("TW_FAKE_DAEMON", ("alpha refuse " + log_).c_str(), 1);
    // The variable is set in this process's own environment beforehand, because RunToEnd passes no
    // fake setting; the background manager inherits it and so do the daemons it starts.
    ASSERT_EQ(RunToEnd({"-start"}).first, 0);
    // Repeated because the outcome depends on timing: the daemon's last line and the news of its
    // end can reach the manager in either order.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto [code, said] = RunToEnd({"-start", "alpha"});
        EXPECT_EQ(code, 1);
        EXPECT_NE(said.find("alpha did not start: it is stopped: alpha: cannot listen on"), std::string::npos)
            << said;
        // This run's daemon, not an earlier one's line.
        std::string pid;
        // The log collects the refusals of all runs so far; the loop keeps the last match, which
        // is this run's. "alpha refused " has 14 characters, and what follows is the process
        // number.
        for (const std::string& line : Lines(ReadFile(log_))) {
            if (line.starts_with("alpha refused ")) pid = line.substr(14);
        }
        ASSERT_FALSE(pid.empty()) << ReadFile(log_);
        EXPECT_NE(said.find("address in use (process " + pid + ")"), std::string::npos) << said;
    }
}

TEST_F(ManagerTest, TwoStartedTogetherNeverBothServe) {
    WriteProfile({{"alpha", kFake}});
    StartProgram(manager_, {}, work_.In("first.err"));
    StartProgram(second_, {}, work_.In("second.err"));
    std::optional<os2::ExitStatus> first;
    std::optional<os2::ExitStatus> second;
    // Waits for whichever process ends first. A status already obtained is kept, so TryWait is not
    // asked again about a process that has ended.
    ASSERT_TRUE(PollUntil([&] {
        if (!first) first = manager_.TryWait();
        if (!second) second = second_.TryWait();
        return first || second;
    }));
    const std::optional<os2::ExitStatus>& ended = first ? first : second;
    EXPECT_EQ(ended->code, 1);
    EXPECT_EQ(ReadFile(work_.In(first ? "first.err" : "second.err")), "daemon manager allready running\n");
    // If both had given up, the user would be left without a manager; exactly one has to lose.
    EXPECT_FALSE(first && second);
    // The winner may still be starting when the loser exits, so its pipe is polled for.
    EXPECT_TRUE(PollUntil([] { return DaemonClient::IsManagerRunning(); }));
    EXPECT_EQ(State("alpha"), std::pair(0u, 4u));
}

TEST_F(ManagerTest, KilledManagersPipeIsTakenOver) {
    WriteProfile({{"alpha", kFake}});
    StartManager();
    // SIGKILL leaves the manager no chance to clean up, so whatever it had set up in the runtime
    // and profile folders stays behind for its successor.
    ASSERT_EQ(manager_.Signal(SIGKILL), 0);
    ASSERT_TRUE(WaitForEnd(manager_));
    // Connections pooled by this process belong to the dead manager and must not be used to reach
    // the new one.
    ClearPipeConnectionPool();
    StartManager();
    EXPECT_EQ(State("alpha"), std::pair(0u, 4u));
}

TEST_F(ManagerTest, MalformedMessagesAreRefusedAndTheManagerServesOn) {
    WriteProfile({{"alpha", kFake}});
    StartManager();
    // Packs three 32-bit numbers with the highest byte first, 12 bytes in all; version 1 becomes
    // 00 00 00 01.
    auto header = [](uint32_t magic, uint32_t version, uint32_t length) {
        std::string bytes;
        for (uint32_t v : {magic, version, length}) {
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift));
        }
        return bytes;
    };
    // The payload is 80 bytes: a 4-byte name length of 0x40 (64), the 64 letters, and 12 zero
    // bytes. The announced length matches what is sent, so the name alone is the reason for
    // refusal.
    std::string longName = header(0xDAEF37B1, 1, 4 + 64 + 12);
    longName += std::string("\0\0\0\x40", 4) + std::string(64, 'a') + std::string(12, '\0');
    // In the third case no payload follows the header, so the announced length itself has to be
    // refused. In the last the 3 bytes arrive complete, but a name's length field already needs 4.
    const std::string cases[] = {
        header(0xDAEF37B1, 2, 0),            // another version
        header(0x12345678, 1, 0),            // another magic
        header(0xDAEF37B1, 1, 0x7FFFFFFF),   // a payload beyond every limit
        longName,                            // a name of 64 characters
        header(0xDAEF37B1, 1, 3) + "abc",    // a payload that ends inside the name
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        osl::StreamSocket socket;
        ASSERT_EQ(os2::DaemonPipe::Open("qdaemon", socket), 0);
        ASSERT_EQ(socket.Write(bytes.data(), bytes.size()), bytes.size());
        // Refused: the manager hangs up without an answer.
        char answer = 0;
        // Zero bytes read means that the other end has closed the connection; an answer would have
        // given 1.
        EXPECT_EQ(os2::ReadWithin(socket, &answer, 1, 10000), 0u);
    }
    EXPECT_EQ(Call(kMessageCount, "")->arg, 1u);
    // These two messages are well formed, so the manager does answer, with kResultMalformed,
    // instead of hanging up: a ping is not a request it takes from a client, and 40 is no type it
    // knows.
    EXPECT_EQ(Call(kMessagePing, "alpha")->result, kResultMalformed);
    EXPECT_EQ(Call(40, "alpha")->result, kResultMalformed);
    EXPECT_FALSE(manager_.TryWait());
}

}  // namespace
