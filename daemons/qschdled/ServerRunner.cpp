/*
 * Keeps one server program running from the worker's Run: it opens a control pipe, starts the
 * program, polls until that ends and then decides whether to start it again. Pause, Continue and
 * Terminate act on the run under way through watcher_, which Run sets and clears under lock_. The
 * start of the program happens under the same lock, so a command falls either before a start or
 * after the run's watcher is in place.
 */
#include "daemons/qschdled/ServerRunner.h"

#include "platform/os2/program_start.h"
#include "platform/tools/diagnostics.h"

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kComponent = "qschdled";
// How often a run looks whether its program has ended.
constexpr std::chrono::milliseconds kEndPoll{50};

void Report(tools::DiagnosticLevel level, const std::string& text) { tools::Diagnose(level, kComponent, text); }

}  // namespace

// The name only shapes the messages: port 7000 alone gives "server on port 7000", with the name
// night it gives "server "night" (port 7000)".
ServerRunner::ServerRunner(std::string program, uint32_t port, std::string configDir, std::string dataDir,
                           std::chrono::milliseconds stopTimeout, std::string name)
    : program_(std::move(program)),
      port_(port),
      configDir_(std::move(configDir)),
      dataDir_(std::move(dataDir)),
      stopTimeout_(stopTimeout),
      server_(name.empty() ? "server on port " + std::to_string(port)
                           : "server \"" + name + "\" (port " + std::to_string(port) + ")") {}

// The stop has to come before the join, which would otherwise wait for a loop with no reason to
// end. Joining here keeps lock_ and the strings alive while Run still uses them.
ServerRunner::~ServerRunner() {
    Terminate();
    Join();
}

// Between runs watcher_ is null and the byte is dropped; the worker's own state, which Run
// consults through Wait, then carries the request.
void ServerRunner::SendLocked(uint8_t command) {
    if (watcher_ != nullptr) watcher_->Send(command);
}

void ServerRunner::Pause() {
    std::lock_guard<std::mutex> hold(lock_);
    SendLocked(ServerWatcher::kPause);
    DaemonWorker::Pause();
}

void ServerRunner::Continue() {
    std::lock_guard<std::mutex> hold(lock_);
    SendLocked(ServerWatcher::kContinue);
    DaemonWorker::Continue();
}

void ServerRunner::Terminate() {
    std::lock_guard<std::mutex> hold(lock_);
    // Set before the byte goes out, so that a program ending at once on it is neither reported nor
    // started again.
    DaemonWorker::Terminate();
    SendLocked(ServerWatcher::kStop);
    if (watcher_ != nullptr) watcher_->MarkStopPending();
}

void ServerRunner::Run() {
    const std::string& server = server_;
    std::chrono::milliseconds delay = kFirstDelay;
    int shortRuns = 0;
    std::string lastEnd;
    while (Wait()) {
        ServerWatcher watcher(port_);
        // A pipe that cannot listen does not keep the program from running. Send then finds no
        // connection, and a stop falls back on the signals below.
        if (const int error = watcher.Start(); error != 0) {
            Report(tools::DiagnosticLevel::kWarning,
                   server + ": its control pipe cannot listen: " + std::strerror(error));
        }
        os2::Process process;
        std::error_code started;
        {
            std::lock_guard<std::mutex> hold(lock_);
            os2::ProgramStart start{.program = program_,
                                    .arguments = {"-p", std::to_string(port_), "-c", configDir_, "-d", dataDir_},
                                    .nullInput = true};
            started = os2::StartProgram(start, process);
            watcher_ = &watcher;
            // A stop asked while watcher_ was still null went to no pipe, so it is carried over to
            // this run's watcher.
            if (IsStopRequested()) watcher.MarkStopPending();
        }
        const auto begun = Clock::now();
        if (started) {
            lastEnd = program_ + " cannot be started: " + started.message();
            Report(tools::DiagnosticLevel::kError, server + ": " + lastEnd);
        } else {
            std::optional<Clock::time_point> stopAsked;
            bool terminated = false;
            bool killed = false;
            std::optional<os2::ExitStatus> status;
            while (!(status = process.TryWait())) {
                // Once Sleep has told of the stop it no longer sets the pace; a plain sleep keeps
                // the polls kEndPoll apart.
                if (stopAsked) {
                    std::this_thread::sleep_for(kEndPoll);
                } else if (!Sleep(kEndPoll)) {
                    stopAsked = Clock::now();
                }
                if (!stopAsked) continue;
                const auto waited = Clock::now() - *stopAsked;
                // With a stopTimeout_ of 5000 ms, SIGTERM goes out at the first poll 5 s or more
                // after the stop was noticed and SIGKILL at the first one from 8 s on. The flags
                // let each be sent once.
                if (!terminated && waited >= stopTimeout_) {
                    Report(tools::DiagnosticLevel::kWarning, server + ": still running after the stop; terminated");
                    (void)process.Signal(SIGTERM);
                    terminated = true;
                } else if (!killed && waited >= stopTimeout_ + kKillDelay) {
                    (void)process.Signal(SIGKILL);
                    killed = true;
                }
            }
            lastEnd = program_ + " ended (" +
                      (status->exited ? "exit code " + std::to_string(status->code)
                                      : "signal " + std::to_string(status->signal)) +
                      ")";
            if (!IsStopRequested()) Report(tools::DiagnosticLevel::kWarning, server + ": " + lastEnd);
        }
        {
            // watcher lives on this loop's stack, so the pointer must be cleared under the lock
            // before it goes, or a late command would reach a dead object.
            std::lock_guard<std::mutex> hold(lock_);
            watcher_ = nullptr;
        }
        watcher.Terminate();
        if (IsStopRequested()) break;
        // A failed start counts as a short run too. Five in a row wait 1, 2, 4 and 8 s between
        // them, and the fifth ends the loop.
        if (Clock::now() - begun < kShortRun) {
            if (++shortRuns >= kMostShortRuns) {
                Report(tools::DiagnosticLevel::kError,
                       server + ": left stopped after " + std::to_string(shortRuns) +
                           " runs in a row that ended within " + std::to_string(kShortRun.count()) +
                           " s; the last: " + lastEnd + " (its own messages say why; start the daemon again "
                           "once that is mended)");
                break;
            }
            Report(tools::DiagnosticLevel::kWarning,
                   server + ": started again in " + std::to_string(delay.count() / 1000) + " s");
            if (!Wait(delay)) break;
            delay = std::min<std::chrono::milliseconds>(delay * 2, kLongestDelay);
        } else {
            delay = kFirstDelay;
            shortRuns = 0;
        }
    }
}
