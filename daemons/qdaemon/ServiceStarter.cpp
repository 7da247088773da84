#include "daemons/qdaemon/ServiceStarter.h"

#include "daemons/manager/DaemonClient.h"
#include "daemons/manager/DaemonProfileOps.h"
#include "daemons/qdaemon/DaemonManager.h"
#include "daemons/qdaemon/ManagerLock.h"
#include "daemons/manager/ManagerLog.h"
#include "daemons/skeleton/DaemonRegistry.h"
#include "platform/os2/program_start.h"
#include "platform/osl/local_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// How long a manager may take to answer after its start, or to be gone
// after its shut-down; it is asked every kPollStep.
constexpr std::chrono::seconds kManagerWait{30};
constexpr std::chrono::milliseconds kPollStep{100};
// How long a daemon that did not start may take for its last words to pass
// the log's copier, and how long the log must then stay still.
constexpr std::chrono::seconds kReasonWait{10};
constexpr std::chrono::milliseconds kLogStill{200};
constexpr std::chrono::milliseconds kLogStep{20};

template <typename Done>
bool PollUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + kManagerWait;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

std::string StateName(uint32_t state) {
    switch (state) {
        case kStateStartPending: return "start pending";
        case kStateStopPending: return "stop pending";
        case kStatePausePending: return "pause pending";
        case kStateRunning: return "running";
        case kStateStopped: return "stopped";
        case kStatePaused: return "paused";
        default: return "in state " + std::to_string(state);
    }
}

// The daemon has ended, but what it wrote last may still be on its way
// through the log's copier: waits until a line of its own written since
// offset is in the log and the log has stopped growing (bounded).
std::string AwaitReason(const std::string& name, uint64_t offset) {
    const auto end = std::chrono::steady_clock::now() + kReasonWait;
    std::string said;
    uint64_t size = ManagerLog::Size();
    auto still_since = std::chrono::steady_clock::now();
    for (;;) {
        said = ManagerLog::LastMessageOf(name, offset);
        const auto now = std::chrono::steady_clock::now();
        const uint64_t grown = ManagerLog::Size();
        if (grown != size) {
            size = grown;
            still_since = now;
        }
        if ((!said.empty() && now - still_since >= kLogStill) || now >= end) return said;
        std::this_thread::sleep_for(kLogStep);
    }
}

}  // namespace

ServiceStarter::ServiceStarter(std::string self) : self_(std::move(self)) {}

bool ServiceStarter::StartManager(std::string& why) const {
    if (!DaemonClient::IsManagerRunning()) {
        // A manager of this user's other login serves the same profile and
        // starts the same daemons: a second one would fight it for their ports.
        const std::optional<std::string> profile = DaemonProfileFileName();
        if (const std::string holder = profile ? ManagerLock::Holder(*profile) : std::string(); !holder.empty()) {
            std::string folder;
            (void)osl::LocalPipe::RuntimeFolder(folder);
            why = "the daemon profile " + *profile + " is served by the daemon manager of " + holder +
                  ", not by one of this runtime folder (" + folder +
                  "): one manager per user; run the tools with that login's XDG_RUNTIME_DIR, "
                  "or shut that manager down first";
            return false;
        }
        // The manager outlives this command: a session of its own, input
        // from nowhere, its messages (and its daemons') in the log.
        const int fd = ManagerLog::Begin(why);
        if (fd < 0) return false;
        os2::Process manager;
        const std::error_code error = os2::StartProgram({.program = self_,
                                                         .arguments = {},
                                                         .standardOutput = fd,
                                                         .standardError = fd,
                                                         .newSession = true,
                                                         .nullInput = true},
                                                        manager);
        ::close(fd);
        if (error) {
            why = "cannot start the daemon manager " + self_ + ": " + error.message();
            return false;
        }
        std::optional<os2::ExitStatus> ended;
        const bool answers = PollUntil([&] {
            return DaemonClient::IsManagerRunning() || (ended = manager.TryWait()).has_value();
        });
        // Another manager may have come up meanwhile: whose it is is asked below.
        if (!answers || (ended && !DaemonClient::IsManagerRunning())) {
            const std::string said = ManagerLog::LastMessageOf("qdaemon");
            why = "the daemon manager " + self_ +
                  (ended ? " ended at once" + (ended->exited ? " with code " + std::to_string(ended->code) : "")
                         : " does not answer") +
                  (said.empty() ? std::string() : ": " + said);
            return false;
        }
    }
    const std::optional<std::string> running = DaemonClient::ManagerProgram();
    if (!running) {
        why = "cannot tell which program the running daemon manager is";
        return false;
    }
    if (*running != self_) {
        why = "the running daemon manager is " + *running +
              ", which starts daemons only from its own folder; stop it (" + *running +
              " -shutdown) and start this installation's (" + self_ + " -start)";
        return false;
    }
    return true;
}

bool ServiceStarter::StartDaemon(const std::string& name, std::string& why) const {
    const DaemonRegistry registry;
    const uint64_t logged = ManagerLog::Size();
    const uint32_t result = registry.Start(name);
    uint32_t state = kStateStopped;
    const uint32_t asked = registry.GetState(name, state);
    if (asked == kResultDone && state == kStateRunning) return true;
    if (result == kResultNotInProfile || asked == kResultNotInProfile) {
        why = name + " is not in the daemon profile";
    } else if (asked != kResultDone) {
        why = name + " did not start: the daemon manager answered " + std::to_string(asked);
    } else {
        const std::string said = state == kStateStopped ? AwaitReason(name, logged) : ManagerLog::LastMessageOf(name);
        why = name + " did not start: it is " + StateName(state) +
              (said.empty() ? " (the daemon manager's output says why)" : ": " + said);
    }
    return false;
}

bool ServiceStarter::Start(const std::vector<std::string>& daemons, std::string& report) const {
    report.clear();
    if (!StartManager(report)) return false;
    std::string failures;
    std::string names;
    for (const std::string& name : daemons) {
        names += (names.empty() ? ", with " : ", ") + name;
        std::string failure;
        if (!StartDaemon(name, failure)) failures += (failures.empty() ? "" : "; ") + failure;
    }
    report = failures.empty() ? "the daemon manager " + self_ + " runs" + names : failures;
    return failures.empty();
}

bool ServiceStarter::Stop(std::string& report) const {
    const std::optional<std::string> running = DaemonClient::ManagerProgram();
    if (!running) {
        report = "no daemon manager runs";
        return !DaemonClient::IsManagerRunning();
    }
    if (*running != self_) {
        report = "the running daemon manager is " + *running + ", not this installation's: it keeps running";
        return true;
    }
    if (RequestShutdown() != kResultDone || !PollUntil([] { return !DaemonClient::IsManagerRunning(); })) {
        report = "the daemon manager " + self_ + " did not shut down";
        return false;
    }
    report = "the daemon manager " + self_ + " and its daemons are shut down";
    return true;
}
