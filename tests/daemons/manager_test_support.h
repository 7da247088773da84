// A real qdaemon for the tests of the tools that talk to it: each run has
// its own runtime, profile and work folders, a daemon profile listing the
// daemons the test names, and fake daemons (qdaemon_fake) registered on
// demand. Everything it started is killed when it goes.
#pragma once

#include "daemons/manager/DaemonClient.h"
#include "daemons/manager/DaemonProfileOps.h"
#include "daemons/manager/PipeConnection.h"
#include "platform/os2/program_start.h"
#include "tests/daemons/process_test_support.h"
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace process_test {

class ManagerProcess {
public:
    struct Daemon {
        std::string identifier;
        std::string settings;  // more lines of its section ("Port=8120\n")
        std::string displayName = {};  // empty: the identifier and " daemon"
    };

    // binFolder: where qdaemon and qdaemon_fake are.
    explicit ManagerProcess(std::string binFolder) : bin_(std::move(binFolder)) {
        ::setenv("XDG_RUNTIME_DIR", runtime_.Text().c_str(), 1);
        ::setenv("QUORHOME", home_.Text().c_str(), 1);
        ::unsetenv("PAL_DAEMON_DEBUG_ENV");
        // The process keeps the daemon profile it opened first: each run has its own.
        CloseDaemonProfile();
        ClearPipeConnectionPool();
        log_ = work_.In("daemons.log");
    }
    ~ManagerProcess() {
        for (os2::Process& process : processes_) {
            if (process.IsValid() && !process.TryWait()) {
                (void)process.Signal(SIGKILL);
                (void)process.Wait();
            }
        }
        ClearPipeConnectionPool();
        CloseDaemonProfile();
    }
    ManagerProcess(const ManagerProcess&) = delete;
    ManagerProcess& operator=(const ManagerProcess&) = delete;

    bool IsValid() const { return runtime_.IsValid() && home_.IsValid() && work_.IsValid(); }
    const test_support::TempFolder& Home() const { return home_; }
    const test_support::TempFolder& Work() const { return work_; }

    // The daemon profile; each daemon's display name is its own or its
    // identifier and " daemon", its program the fake.
    void WriteProfile(const std::vector<Daemon>& daemons) {
        const auto shown = [](const Daemon& d) {
            return d.displayName.empty() ? d.identifier + " daemon" : d.displayName;
        };
        std::string text = "[daemons]\n";
        for (const Daemon& d : daemons) text += d.identifier + "=" + shown(d) + "\n";
        for (const Daemon& d : daemons) {
            text += "[" + d.identifier + "]\nIdentifier=" + d.identifier + "\nDisplay Name=" + shown(d) +
                    "\nManufactor=Tidewell\nPath=" + bin_ + "/qdaemon_fake\nVersion=1\nMode=on demand\n" +
                    d.settings;
        }
        home_.Write("qdaemon.ini", text);
    }
    std::string ReadProfile() const { return ReadFile(home_.In("qdaemon.ini")); }

    // Starts qdaemon and waits until it answers.
    bool Start() {
        os2::Process manager;
        const std::string errors = work_.In("manager.err");
        const int error = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::error_code started = os2::StartProgram(
            {.program = bin_ + "/qdaemon", .arguments = {}, .standardError = error, .nullInput = true}, manager);
        ::close(error);
        if (started) return false;
        processes_.push_back(std::move(manager));
        return PollUntil([] { return DaemonClient::IsManagerRunning(); });
    }

    // Starts a fake daemon (behaviour as qdaemon_fake takes it) and waits
    // until it registered.
    bool StartFake(const std::string& identifier, const std::string& behaviour) {
        os2::Process fake;
        if (os2::StartProgram(
                {.program = bin_ + "/qdaemon_fake", .arguments = {identifier, behaviour, log_}, .nullInput = true},
                fake)) {
            return false;
        }
        processes_.push_back(std::move(fake));
        const std::string line = identifier + " registered 0";
        return PollUntil([&] {
            for (const std::string& l : Lines(ReadFile(log_))) {
                if (l == line) return true;
            }
            return false;
        });
    }

    // Runs program with arguments to its end (environment entries added):
    // its exit code (-1 when it did not exit) and what it wrote to standard
    // output and standard error.
    struct Run {
        int code = -1;
        std::string out;
        std::string err;
    };
    Run RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {}, bool inheritEnvironment = true) {
        Run run;
        const std::string outFile = work_.In("run.out");
        const std::string errFile = work_.In("run.err");
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        os2::Process process;
        const std::error_code started = os2::StartProgram({.program = program,
                                                           .arguments = arguments,
                                                           .environment = environment,
                                                           .standardOutput = out,
                                                           .standardError = err,
                                                           .inheritEnvironment = inheritEnvironment,
                                                           .nullInput = true},
                                                          process);
        ::close(out);
        ::close(err);
        if (started) return run;
        // A guard only: packing a sanitizer build's tree on a loaded machine
        // takes minutes.
        constexpr std::chrono::seconds kGuard(300);
        std::optional<os2::ExitStatus> status;
        PollUntil([&] { return (status = process.TryWait()).has_value(); }, kGuard);
        if (!status) {
            (void)process.Signal(SIGKILL);
            (void)process.Wait();
        } else if (status->exited) {
            run.code = status->code;
        }
        run.out = ReadFile(outFile);
        run.err = ReadFile(errFile);
        if (!status) run.err += "\n(killed: still running after " + std::to_string(kGuard.count()) + " s)";
        return run;
    }

private:
    const std::string bin_;
    test_support::TempFolder runtime_{"tw-adm-run"};
    test_support::TempFolder home_{"tw-adm-home"};
    test_support::TempFolder work_{"tw-adm-work"};
    std::string log_;
    std::vector<os2::Process> processes_;
};

}  // namespace process_test
