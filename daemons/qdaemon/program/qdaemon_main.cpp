// qdaemon: the service-daemon manager. With "-shutdown" it asks a running
// manager to shut down; with "-start [DAEMON...]" it makes sure this
// installation's manager runs (started in the background when none does)
// and has it start the daemons named; "-stop" shuts this installation's
// manager down. With no arguments it is the manager: it starts the
// automatic daemons, serves its pipe, and shuts every daemon down on
// request or when SIGTERM, SIGINT or SIGHUP arrives. --help and --version
// answer without starting anything.
#include "daemons/manager/DaemonProfileOps.h"
#include "daemons/manager/PipeConnection.h"
#include "daemons/manager/ThreadObject.h"
#include "daemons/qdaemon/DaemonManager.h"
#include "daemons/manager/ManagerLog.h"
#include "daemons/qdaemon/ServiceStarter.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/program_arguments.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kProgram = "qdaemon";
constexpr std::string_view kShutdownArgument = "-shutdown";
constexpr std::string_view kStartArgument = "-start";
constexpr std::string_view kStopArgument = "-stop";
constexpr size_t kMostDaemonsNamed = 64;
constexpr const char* kShutdownSent = "shutdown request send to daemon manager\n";
constexpr const char* kNotRunning = "daemon manager is not running\n";
constexpr const char* kAlreadyRunning = "daemon manager allready running\n";
constexpr const char* kNoProfile = "could not read profile\n";
constexpr const char* kUnknownError = "unknown error occured\n";
// Every program's failure code: an exit code of -1 would read as 255 here,
// and a command line qdaemon cannot take ends with the usage code 2.
constexpr int kFailureExit = tools::kExitFailure;
constexpr rlim_t kMinFileHandles = 200;

// The program's fixed answers go through the one diagnostics function with
// no component; the program's sink writes those as they are, and every
// other report as the tools layer's line.
void Say(const char* text) {
    std::string_view line(text);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    tools::Diagnose(tools::DiagnosticLevel::kInfo, {}, line);
}

void InstallDiagnosticSink() {
    tools::SetDiagnosticSink([](tools::DiagnosticLevel level, std::string_view component, std::string_view text) {
        const std::string line =
            (component.empty() ? std::string(text) : tools::FormatDiagnostic(level, component, text)) + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    });
}

void RaiseFileHandleLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kMinFileHandles) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kMinFileHandles : std::min(kMinFileHandles, limit.rlim_max);
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

sigset_t ShutdownSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// Set once the manager ends or a shut-down signal has been taken, so one
// shut-down request at most comes from the signal watcher.
std::atomic<bool> stoppedByManager{false};

// The thread that turns a shut-down signal into a type-0 request to the
// manager itself, so the daemons end before the manager.
void* WatchSignals(void*) {
    const sigset_t set = ShutdownSignals();
    int signal = 0;
    if (::sigwait(&set, &signal) == 0 && !stoppedByManager.exchange(true)) (void)RequestShutdown();
    return nullptr;
}

void* StartAutomatic(void* argument) {
    static_cast<DaemonManager*>(argument)->GetTable().StartAutomaticDaemons();
    return nullptr;
}

struct Served {
    DaemonManager* manager;
    std::unique_ptr<PipeConnection> connection;
};

void* ServeConnection(void* argument) {
    std::unique_ptr<Served> served(static_cast<Served*>(argument));
    DaemonManager& manager = *served->manager;
    if (manager.Serve(std::move(served->connection))) {
        // Every daemon has been told and dropped; the reply has been sent.
        manager.ReleaseManager();
        CloseDaemonProfile();
        std::fflush(nullptr);
        ::_exit(0);
    }
    manager.ConnectionEnded();
    return nullptr;
}

// Every thread of the manager is detached, with the manager's stack size:
// the process ends with _exit on whichever thread served the shut-down, and
// a thread that had ended unjoined by then would be leaked. False when none
// can be made.
bool StartDetached(void* (*function)(void*), void* argument) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    (void)::pthread_attr_setstacksize(&attributes, kThreadStackBytes);
    (void)::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int error = ::pthread_create(&thread, &attributes, function, argument);
    ::pthread_attr_destroy(&attributes);
    return error == 0;
}

bool StartServing(DaemonManager& manager, std::unique_ptr<PipeConnection> connection) {
    auto served = std::make_unique<Served>(Served{&manager, std::move(connection)});
    if (!StartDetached(&ServeConnection, served.get())) return false;
    (void)served.release();  // the thread's now
    return true;
}

int RunManager() {
    // Only the watcher takes the shut-down signals; every thread made from
    // here on inherits the mask.
    const sigset_t signals = ShutdownSignals();
    (void)::pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Lives until the process ends: serving threads use it to the last.
    static DaemonManager manager;
    const bool profileOpened = OpenDaemonProfile(manager.GetMutex());
    const DaemonManager::InitStatus status = manager.InitManager(profileOpened);
    RaiseFileHandleLimit();
    if (status != DaemonManager::kInitDone) {
        Say(status == DaemonManager::kInitRunning   ? kAlreadyRunning
            : status == DaemonManager::kInitNoProfile ? kNoProfile
                                                      : kUnknownError);
        CloseDaemonProfile();
        return kFailureExit;
    }
    // Started in the background: the log is capped from here on. Before
    // any thread is made, as it forks the log's copier.
    (void)ManagerLog::TakeOver();
    std::unique_ptr<PipeConnection> server = OpenPipeConnection(kManagerPipeName, PipeConnection::kServerEnd);
    if (server == nullptr) {
        manager.ReleaseManager();
        CloseDaemonProfile();
        Say(kUnknownError);
        return kFailureExit;
    }

    if (!StartDetached(&WatchSignals, nullptr)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "qdaemon", "no thread for the shut-down signals");
    }
    if (!StartDetached(&StartAutomatic, &manager)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "qdaemon", "no thread to start the automatic daemons");
    }

    while (std::unique_ptr<PipeConnection> connection = AcceptPipeConnection(*server)) {
        if (!manager.AdmitConnection()) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "qdaemon", "too many connections; one is closed");
            continue;
        }
        if (!StartServing(manager, std::move(connection))) manager.ConnectionEnded();
    }

    // The listening failed: the manager ends without shutting daemons down.
    tools::Diagnose(tools::DiagnosticLevel::kError, "qdaemon", "the pipe failed; the manager ends");
    stoppedByManager = true;
    manager.ReleaseManager();
    CloseDaemonProfile();
    std::fflush(nullptr);
    ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    InstallDiagnosticSink();
    tools::ProgramDescription description(
        kProgram, "the service-daemon manager: starts, watches and stops the daemons of its profile");
    description.usage = {"", "-shutdown", "-start [DAEMON...]", "-stop"};
    description.options = {
        {kShutdownArgument, 0, {}, "ask the running manager to shut every daemon down, then end"},
        {kStartArgument, 0, {}, "start this installation's manager unless it runs, and the daemons named with it"},
        {kStopArgument, 0, {}, "shut this installation's manager down; another's keeps running"}};
    description.maxOperands = kMostDaemonsNamed;
    description.notes =
        "Without arguments it is the manager, one per user, until it is shut down\n"
        "(qdaemon -shutdown, SIGTERM, SIGINT or SIGHUP). It starts daemons only from\n"
        "its own folder, so -start refuses while another installation's manager runs.\n";
    int code = 0;
    // A command line it cannot take ("-Shutdown", a stray word) is refused
    // rather than run as the manager, which a typing slip would start.
    const std::optional<tools::ProgramArguments> arguments =
        tools::ProgramArguments::Parse(description, argc, argv, code);
    if (!arguments) return code;
    const int modes = int{arguments->Has(kShutdownArgument)} + int{arguments->Has(kStartArgument)} +
                      int{arguments->Has(kStopArgument)};
    if (modes > 1) return tools::ReportUsageError(kProgram, "-shutdown, -start and -stop exclude each other");
    if (!arguments->Operands().empty() && !arguments->Has(kStartArgument)) {
        return tools::ReportUsageError(kProgram, "daemons are named only after -start");
    }
    if (arguments->Has(kStartArgument) || arguments->Has(kStopArgument)) {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
        if (error) {
            tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, "cannot tell its own program file");
            return kFailureExit;
        }
        const ServiceStarter starter(self.string());
        std::string text;
        const bool done = arguments->Has(kStartArgument) ? starter.Start(arguments->Operands(), text)
                                                         : starter.Stop(text);
        if (!done) {
            tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, text);
            return kFailureExit;
        }
        if (!text.empty()) Say(text.c_str());
        return 0;
    }
    if (arguments->Has(kShutdownArgument)) {
        if (RequestShutdown() != kResultDone) {
            Say(kNotRunning);
            return 1;
        }
        Say(kShutdownSent);
        return 0;
    }
    return RunManager();
}
