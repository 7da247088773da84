/*
 * Starts child programs through posix_spawn and follows them to their end. StartProgram checks the
 * request, builds argv and the environment, queues the descriptor and folder changes for the
 * child, and hands the new process id to a Process. That object is the one waiter for the child
 * until ReapInBackground passes the task to a detached thread, which reports through a shared
 * ChildEnd. FullProgramName and FindInPath produce absolute names of the kind StartProgram
 * demands. The helper folder is the one setting shared between calls, and a mutex guards it.
 */
#include "platform/os2/program_start.h"

#include "platform/os2/error.h"
#include "platform/os2/profile_name.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <climits>
#include <cstdlib>
#include <thread>
#include <cerrno>
#include <cstring>
#include <mutex>

extern char** environ;

namespace os2 {

namespace {

constexpr std::string_view kLoaderPrefix = "LD_";
// Signals a parent may have caught or ignored that a child starts with at
// their default.
constexpr std::array<int, 9> kDefaultSignals{SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM,
                                             SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM};
// Descriptors are moved up here before they are placed in the child, so a
// source never sits on a target another action fills first.
constexpr int kSpareDescriptorBase = 10;

std::mutex g_helperLock;
std::string g_helperFolder;  // guarded by g_helperLock

std::error_code ErrnoCode(int value) {
    return {value, std::generic_category()};
}

// Counting "_" as a letter lets a name such as "_X" pass; the plain ranges keep the answer
// independent of the locale.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns a copy, so the caller can use it after the lock is gone. An empty result means the
// program's own path is unknown, which StartProgram reports as a missing helper.
std::string HelperFolder() {
    std::lock_guard<std::mutex> hold(g_helperLock);
    if (!g_helperFolder.empty()) return g_helperFolder;
    const std::string program = GetProgramPath();
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// Asked in the parent so that an unknown name is an error of the start itself. A return of 0 with
// found still null means there is no such user.
bool UserExists(const std::string& user) {
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    return ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
}

// Descriptors duplicated for one start; closed in the parent when it goes.
class SpareDescriptors {
public:
    // The child has its own copies once posix_spawn has returned, so closing these does not
    // disturb it; early error returns are covered too.
    ~SpareDescriptors() {
        for (int fd : fds_) ::close(fd);
    }
    // A close-on-exec copy of fd; -1 with errno set on failure.
    int Copy(int fd) {
        // The copy gets the lowest free number from 10 up, above the highest target, which is 8
        // with six sockets. dup2 onto a target leaves that target without close-on-exec, so it
        // survives the exec.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, kSpareDescriptorBase);
        if (copy >= 0) fds_.push_back(copy);
        return copy;
    }

private:
    std::vector<int> fds_;
};

// posix_spawn's attribute and action objects, destroyed with the start.
class SpawnSetup {
public:
    SpawnSetup() {
        actionsMade_ = ::posix_spawn_file_actions_init(&actions) == 0;
        attributesMade_ = ::posix_spawnattr_init(&attributes) == 0;
    }
    ~SpawnSetup() {
        if (actionsMade_) ::posix_spawn_file_actions_destroy(&actions);
        if (attributesMade_) ::posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same attribute and action objects a second time.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool IsValid() const { return actionsMade_ && attributesMade_; }

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};

private:
    bool actionsMade_ = false;
    bool attributesMade_ = false;
};

std::string_view NameOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

}  // namespace

// "MY_VAR=" passes with an empty value; "=x", "1A=x" and "A-B=x" do not.
bool IsValidEnvironmentEntry(std::string_view entry) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    if (entry.find('\0') != std::string_view::npos) return false;
    const std::string_view name = entry.substr(0, equals);
    if (IsDigit(name.front())) return false;
    for (char c : name) {
        if (!IsLetter(c) && !IsDigit(c)) return false;
    }
    if (name.size() >= kLoaderPrefix.size()) {
        bool loader = true;
        for (size_t i = 0; i < kLoaderPrefix.size(); ++i) {
            // Folds a to z to upper case before comparing, so "ld_x" is refused just like "LD_X".
            // The size test above keeps the index inside the name.
            const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
            loader = loader && c == kLoaderPrefix[i];
        }
        if (loader) return false;
    }
    return true;
}

void SetRunAsHelperFolder(std::string folder) {
    std::lock_guard<std::mutex> hold(g_helperLock);
    g_helperFolder = std::move(folder);
}

std::error_code StartProgram(const ProgramStart& start, Process& out) {
    if (start.program.empty() || start.program.front() != '/' ||
        start.program.find('\0') != std::string::npos) {
        return MakeError(Error::kBadProgram);
    }
    for (const std::string& argument : start.arguments) {
        if (argument.find('\0') != std::string::npos) return ErrnoCode(EINVAL);
    }
    for (const std::string& entry : start.environment) {
        if (!IsValidEnvironmentEntry(entry)) return MakeError(Error::kBadEnvironment);
    }
    // Further sockets follow the first; the spare copies start at 10.
    if ((start.handedSocket < 0 && !start.furtherHandedSockets.empty()) ||
        start.furtherHandedSockets.size() > kMaxHandedSockets - 1) {
        return ErrnoCode(EINVAL);
    }
    // The placement loop below skips negative sources, so one here would leave a hole in the
    // child's row of sockets instead of failing.
    for (const int fd : start.furtherHandedSockets) {
        if (fd < 0) return ErrnoCode(EBADF);
    }

    // argv: the program itself, or the helper with the user and the program.
    std::vector<std::string> argv;
    std::string file = start.program;
    if (!start.user.empty()) {
        // Tested before the user is looked up, so a caller without root gets this error whether or
        // not the name exists.
        if (::geteuid() != 0) return MakeError(Error::kCannotSwitchUser);
        if (start.user.find('\0') != std::string::npos || !UserExists(start.user)) {
            return MakeError(Error::kUnknownUser);
        }
        const std::string folder = HelperFolder();
        file = folder + "/" + std::string(kRunAsHelperName);
        // With an empty folder the file name would point into the root folder, so that case is
        // refused before access is consulted.
        if (folder.empty() || ::access(file.c_str(), X_OK) != 0) return MakeError(Error::kRunAsHelperMissing);
        // For user "daemon" argv becomes the helper, "daemon", the program, then its arguments;
        // file is the helper, so that is what gets executed.
        argv.push_back(file);
        argv.push_back(start.user);
    }
    argv.push_back(start.program);
    argv.insert(argv.end(), start.arguments.begin(), start.arguments.end());

    std::vector<std::string> environment;
    // A null start pointer skips the loop when nothing is to be inherited. An inherited entry is
    // dropped when the request names the same variable, so the child never sees both.
    for (char** entry = start.inheritEnvironment ? environ : nullptr; entry != nullptr && *entry != nullptr;
         ++entry) {
        const std::string_view name = NameOf(*entry);
        bool replaced = false;
        for (const std::string& added : start.environment) replaced = replaced || NameOf(added) == name;
        if (!replaced) environment.emplace_back(*entry);
    }
    // Of entries naming one variable twice, the last one counts.
    for (size_t i = 0; i < start.environment.size(); ++i) {
        // From A=1, B=2, A=3 the first A is dropped and the child gets B=2, A=3.
        bool later = false;
        for (size_t j = i + 1; j < start.environment.size(); ++j) {
            later = later || NameOf(start.environment[j]) == NameOf(start.environment[i]);
        }
        if (!later) environment.push_back(start.environment[i]);
    }

    // The pointers lead into the strings of argv and environment, so neither vector may change
    // from here until posix_spawn returns. Both lists need the closing null pointer.
    std::vector<char*> argvPointers;
    for (std::string& a : argv) argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);
    std::vector<char*> environmentPointers;
    for (std::string& e : environment) environmentPointers.push_back(e.data());
    environmentPointers.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.IsValid()) return ErrnoCode(ENOMEM);
    SpareDescriptors spares;
    const std::array<std::pair<int, int>, 4> placements{{
        {start.standardInput, STDIN_FILENO},
        {start.standardOutput, STDOUT_FILENO},
        {start.standardError, STDERR_FILENO},
        {start.handedSocket, kHandedSocketDescriptor},
    }};
    std::vector<std::pair<int, int>> handed(placements.begin(), placements.end());
    for (size_t i = 0; i < start.furtherHandedSockets.size(); ++i) {
        // Two further sockets land on 4 and 5, right behind the first one on 3.
        handed.emplace_back(start.furtherHandedSockets[i], kHandedSocketDescriptor + 1 + static_cast<int>(i));
    }
    for (const auto& [source, target] : handed) {
        // A negative source queues nothing, so the child keeps the parent's stream of that number.
        if (source < 0) continue;
        // Copying first lets sources and targets overlap: with standardOutput 2 and standardError
        // 1 the two are swapped, since both dup2 calls read from copies and not from 1 or 2.
        const int copy = spares.Copy(source);
        if (copy < 0) return ErrnoCode(errno);
        if (const int e = ::posix_spawn_file_actions_adddup2(&setup.actions, copy, target); e != 0) {
            return ErrnoCode(e);
        }
    }
    if (start.standardInput < 0 && start.nullInput) {
        if (const int e = ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            e != 0) {
            return ErrnoCode(e);
        }
    }
    if (!start.workingFolder.empty()) {
        if (start.workingFolder.find('\0') != std::string::npos) return ErrnoCode(EINVAL);
        // The change happens in the child alone. The executed file has an absolute name, so the
        // new folder does not affect which program is found.
        if (const int e = ::posix_spawn_file_actions_addchdir_np(&setup.actions, start.workingFolder.c_str()); e != 0) {
            return ErrnoCode(e);
        }
    }
    // With a handed socket and two further ones this is 3 + 1 + 2 = 6, so 3 to 5 stay open.
    const int firstClosed = start.handedSocket >= 0
                                ? kHandedSocketDescriptor + 1 + static_cast<int>(start.furtherHandedSockets.size())
                                : kHandedSocketDescriptor;
    // Actions run in the order they were added, so this one must stay last: it also closes the
    // spare copies the dup2 actions read from.
    if (const int e = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, firstClosed); e != 0) {
        return ErrnoCode(e);
    }

    // Blocked and ignored signals survive an exec. The empty mask and the default list keep the
    // parent's signal settings from leaving the child deaf to, say, SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : kDefaultSignals) sigaddset(&defaults, s);
    // The mask and the default set take effect only through their flags, so all three calls belong
    // together.
    if (::posix_spawnattr_setsigmask(&setup.attributes, &none) != 0 ||
        ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults) != 0 ||
        ::posix_spawnattr_setflags(&setup.attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                                         (start.newSession ? POSIX_SPAWN_SETSID : 0))) != 0) {
        return ErrnoCode(EINVAL);
    }

    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno. For a start as another user,
    // success means that the helper was started, not yet the program.
    const int e = ::posix_spawn(&pid, file.c_str(), &setup.actions, &setup.attributes, argvPointers.data(),
                                environmentPointers.data());
    if (e != 0) return ErrnoCode(e);
    // If out still held an earlier child, the move assignment reaps that one when it has ended and
    // otherwise lets it go.
    out = Process(pid);
    return {};
}

Process::~Process() {
    if (pid_ > 0) (void)Reap(WNOHANG);
}

// The source is emptied so that one object alone waits for the id; a second wait could hit an id
// already given to another process.
Process::Process(Process&& other) noexcept : pid_(other.pid_) {
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0) (void)Reap(WNOHANG);
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

// Yields a status once: after a successful wait pid_ is -1 and further calls return nothing.
// Options 0 blocks, WNOHANG returns at once.
std::optional<ExitStatus> Process::Reap(int options) {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    pid_t got;
    // A signal handler may interrupt waitpid before the child ends; that is no result, so the call
    // is repeated.
    do {
        got = ::waitpid(pid_, &status, options);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return std::nullopt;  // still running
    if (got < 0) {
        pid_ = -1;  // not our child any more (reaped elsewhere)
        return std::nullopt;
    }
    pid_ = -1;
    // exit(3) gives exited true and code 3; an end by SIGKILL gives exited false and signal 9.
    ExitStatus result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::optional<ExitStatus> Process::Wait() {
    return Reap(0);
}

std::optional<ExitStatus> Process::TryWait() {
    return Reap(WNOHANG);
}

std::shared_ptr<ChildEnd> Process::ReapInBackground() {
    if (pid_ <= 0) return nullptr;
    // The constructor is private and open to Process as a friend, which std::make_shared could not
    // call.
    std::shared_ptr<ChildEnd> end(new ChildEnd(pid_));
    try {
        // The thread holds its own reference, so the ChildEnd outlives a caller that drops the
        // returned pointer.
        std::thread([end] {
            // The ended child stays a zombie, its id held, until the end is
            // marked under the lock: a signal sent under that lock never
            // reaches a process that took the id over.
            siginfo_t info {};
            while (::waitid(P_PID, static_cast<id_t>(end->GetId()), &info, WEXITED | WNOWAIT) != 0 &&
                   errno == EINTR) {
            }
            end->Ending();
            // A local Process does the real reaping. Wait clears its id, so its destructor has
            // nothing left to do.
            Process child(end->GetId());
            std::optional<ExitStatus> status = child.Wait();
            // When the child was reaped elsewhere there is no status; the default one is stored so
            // that waiters still wake.
            end->Ended(status.value_or(ExitStatus{}));
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    // Given up only once the thread exists. On the failure path above the id is kept, and this
    // object goes on owning the child.
    pid_ = -1;
    return end;
}

void ChildEnd::Ending() {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
}

int ChildEnd::Signal(int signal, bool group) {
    std::lock_guard<std::mutex> hold(lock_);
    if (ending_ || status_) return ESRCH;
    // A negative id addresses the process group with that number, which exists when the child
    // leads one, as it does after a start with newSession.
    return ::kill(group ? -pid_ : pid_, signal) == 0 ? 0 : errno;
}

void ChildEnd::Ended(ExitStatus status) {
    std::lock_guard<std::mutex> hold(lock_);
    status_ = status;
    ended_.notify_all();
}

ExitStatus ChildEnd::Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is tested before sleeping and after each wake-up, so a call made after the end
    // returns at once and a spurious wake-up does no harm.
    ended_.wait(hold, [this] { return status_.has_value(); });
    return *status_;
}

std::optional<ExitStatus> ChildEnd::TryGet() {
    std::lock_guard<std::mutex> hold(lock_);
    return status_;
}

std::optional<std::string> FullProgramName(std::string_view fileName, std::error_code& error) {
    error.clear();
    if (fileName.empty() || fileName.find('\0') != std::string_view::npos) {
        error = ErrnoCode(ENOENT);
        return std::nullopt;
    }
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(fileName), error);
    if (error) return std::nullopt;
    // A ".." leaves the folder a link led to, not the one holding the link,
    // so everything up to the last one is resolved as the kernel does.
    std::filesystem::path resolved;
    std::filesystem::path rest;
    // For "/a/link/../b/prog" with link leading to "/x/y", the walk resolves "/a/link/.." to "/x"
    // and keeps "b/prog", giving "/x/b/prog". Dropping "link/.." as text would give "/a/b/prog"
    // instead.
    for (const std::filesystem::path& part : full) {
        rest /= part;
        if (part == "..") {
            resolved = std::filesystem::canonical(resolved / rest, error);
            if (error) return std::nullopt;
            rest.clear();
        }
    }
    // No ".." is left in rest, so this textual clean-up cannot step over a link.
    return (resolved / rest).lexically_normal().string();
}

std::optional<std::string> FindInPath(std::string_view fileName, const char* variable, char separator) {
    if (fileName.empty() || fileName.find('/') != std::string_view::npos ||
        fileName.find('\0') != std::string_view::npos || fileName == "." || fileName == "..") {
        return std::nullopt;
    }
    const char* value = std::getenv(variable != nullptr ? variable : "PATH");
    if (value == nullptr) return std::nullopt;
    const std::string_view list(value);
    // For "/bin:/usr/bin" the pieces start at 0 and 5; the next start, 14, lies past the size of
    // 13 and ends the loop.
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(separator, start);
        if (end == std::string_view::npos) end = list.size();
        std::string folder(list.substr(start, end - start));
        start = end + 1;
        if (folder.empty() || folder.front() != '/') continue;
        if (folder.back() != '/') folder += '/';
        const std::string candidate = folder + std::string(fileName);
        struct stat info {};
        // stat follows links, so a link to a regular file counts, while a folder of that name is
        // passed over.
        if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // A program that acts on the name it was started by must see the
        // link's; a ".." in the folder is read as the kernel read it here.
        std::error_code error;
        // A candidate that cannot be resolved does not end the search; the next folder is tried.
        if (std::optional<std::string> full = FullProgramName(candidate, error)) return full;
    }
    return std::nullopt;
}

// Until this object reaps the child its id stays taken, so a child that has ended but is unreaped
// still gives 0. After reaping the answer is ESRCH without a call to kill.
int Process::Signal(int signal) {
    if (pid_ <= 0) return ESRCH;
    return ::kill(pid_, signal) == 0 ? 0 : errno;
}

}  // namespace os2
