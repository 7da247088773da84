// Starting programs: posix_spawn with an argv (never a shell), extra
// environment entries or a whole environment, an optional socket handed to
// the child as descriptor 3 (handed_socket.h), optional standard streams
// (or input from /dev/null), a working folder and a session of the child's
// own, and an optional start as another user.
//
// The child inherits no other descriptor: every one from 3 (4 with a handed
// socket) up is closed in it. A start as another user needs root; it runs
// the helper "tw_runas" beside the running program, which drops to the user
// (groups, group, user, then HOME, USER and LOGNAME) before it runs the
// program. Without root it fails before anything is started.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace os2 {

struct ProgramStart {
    std::string program{};                 // absolute file name; PATH is never searched
    std::vector<std::string> arguments{};  // after argv[0], which is the program
    std::vector<std::string> environment{};  // "name=value", added to or replacing the inherited ones
    int handedSocket = -1;                 // becomes the child's descriptor 3
    std::vector<int> furtherHandedSockets{};  // with handedSocket: descriptors 4, 5, ...
    int standardInput = -1;                // -1: inherited
    int standardOutput = -1;
    int standardError = -1;
    std::string user{};                    // empty: the caller's own user
    std::string workingFolder{};           // the child's only; empty: the caller's
    bool inheritEnvironment = true;        // false: environment is the child's whole environment
    bool newSession = false;               // the child leads a session of its own (setsid)
    bool nullInput = false;                // standard input from /dev/null (unless standardInput is set)
};

struct ExitStatus {
    bool exited = false;  // ended by exit (code) rather than by a signal
    int code = 0;
    int signal = 0;
};

// How a child handed to the reaper ended, once it has.
class ChildEnd {
public:
    pid_t GetId() const { return pid_; }
    // Waits until the child has ended and been reaped.
    ExitStatus Wait();
    // The status once reaped, else nothing at once.
    std::optional<ExitStatus> TryGet();
    // Sends a signal to the child (group: to its process group) while it
    // has not ended; 0, ESRCH once it has, or another errno value.
    [[nodiscard]] int Signal(int signal, bool group);

private:
    friend class Process;
    explicit ChildEnd(pid_t pid) : pid_(pid) {}
    void Ending();
    void Ended(ExitStatus status);

    const pid_t pid_;
    std::mutex lock_;
    std::condition_variable ended_;
    bool ending_ = false;               // guarded by lock_: ended, about to be reaped
    std::optional<ExitStatus> status_;  // guarded by lock_
};

// A started child. Its owner waits for it; a child that ended unwaited is
// reaped when the object goes, a running one is left running.
class Process {
public:
    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool IsValid() const { return pid_ > 0; }
    pid_t GetId() const { return pid_; }

    // Waits for the end; nothing when there is no child to wait for.
    std::optional<ExitStatus> Wait();
    // The status when it has ended, else nothing at once.
    std::optional<ExitStatus> TryWait();
    // Sends a signal; 0 or an errno value.
    [[nodiscard]] int Signal(int signal);
    // Hands the child to a thread of its own that reaps it as soon as it
    // ends, so it never lingers as a zombie; this object is empty then.
    // Null, the child staying here, when no thread can be made.
    std::shared_ptr<ChildEnd> ReapInBackground();

private:
    friend std::error_code StartProgram(const ProgramStart& start, Process& out);
    explicit Process(pid_t pid) : pid_(pid) {}
    std::optional<ExitStatus> Reap(int options);

    pid_t pid_ = -1;
};

// Starts the program; on success out holds the child. The helper's own
// failures after the start (a user it cannot become) end the child with
// kRunAsFailedCode.
[[nodiscard]] std::error_code StartProgram(const ProgramStart& start, Process& out);

inline constexpr int kRunAsFailedCode = 126;
inline constexpr std::string_view kRunAsHelperName = "tw_runas";
// The descriptor a handed socket has in the child; further ones follow it.
inline constexpr int kHandedSocketDescriptor = 3;
// At most this many sockets are handed to one child (below the spare copies).
inline constexpr size_t kMaxHandedSockets = 6;

// A name=value entry with a name of letters, digits and "_" (not first a
// digit) that is not a loader variable (LD_*, in any case), and no NUL.
bool IsValidEnvironmentEntry(std::string_view entry);

// The absolute name of fileName as the kernel reads it, for starting it by
// that name: the part up to its last ".." is resolved (links first, then
// the ".."), the rest only loses "." and doubled slashes, so a link named
// after that keeps its name. Nothing, with error set, when the resolved
// part is not there.
std::optional<std::string> FullProgramName(std::string_view fileName, std::error_code& error);

// The full name (FullProgramName) of the first regular file named fileName
// in the folders of the environment variable (split at separator). Only
// absolute folders count: an empty or relative entry would search whatever
// folder a caller happens to be in. A fileName holding "/" names its own
// folder, as it does for the system's own search, so it is not searched.
// Nothing when none is found.
std::optional<std::string> FindInPath(std::string_view fileName, const char* variable = "PATH",
                                      char separator = ':');

// The folder holding the helper: beside the running program by default;
// tests and installs may name another one. Empty restores the default.
void SetRunAsHelperFolder(std::string folder);

}  // namespace os2
