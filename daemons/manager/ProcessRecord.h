// Starting a daemon's program: ExecuteProcess with its options, the search
// along PATH, the record of the started program and the operations on it.
//
// Programs start through posix_spawn with an argv, never a shell. The
// working folder is the child's own: the manager's folder never changes
// (other threads rely on it). There are no application types here, so every
// program runs as a child process (step 5): what the options meant for
// sessions and windows has no counterpart, 16 gives the program no input
// (it reads /dev/null), and the window modes 32, 64 and 128 change nothing.
// A child that is neither waited for (option 1) nor started in the
// background (option 4) is the caller's to join; one in the background
// leads a session of its own (setsid) and is reaped by a thread of its own
// as soon as it ends, so it never lingers as a zombie. Sockets are handed
// as descriptors the program inherits at its start, not sent afterwards
// over a pipe of its own: nothing has to be synchronised with the program,
// and no other process can connect to that pipe first.
#pragma once

#include "platform/os2/program_start.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Options of ExecuteProcess.
inline constexpr uint32_t kExecuteWait = 1;
inline constexpr uint32_t kExecuteSearchPath = 2;
inline constexpr uint32_t kExecuteBackground = 4;
inline constexpr uint32_t kExecuteNoInput = 16;
inline constexpr uint32_t kExecuteMinimised = 32;
inline constexpr uint32_t kExecuteMaximised = 64;
inline constexpr uint32_t kExecuteFullScreen = 128;

// Results of the process operations.
inline constexpr uint32_t kExecuteDone = 0;
inline constexpr uint32_t kExecuteNotFound = 1;
inline constexpr uint32_t kExecuteFailed = 4;

struct ProcessRecord {
    uint32_t processId = 0;
    uint32_t sessionId = 0;  // always 0: every program is a child process
    uint32_t exitCode = 0;   // 128 + the signal for a program ended by one
    uint32_t ended = 0;      // 1 once the exit code is known

    os2::Process child;                       // a child the caller may join
    std::shared_ptr<os2::ChildEnd> reaped;    // a child in the background
};

// Starts program (none: the first argument is the program and the
// arguments follow it) with arguments, options, a working folder (an
// absolute one; another is ignored, as is one that is no folder), an
// environment (none: the manager's is inherited; else it is the program's
// whole environment) and handles, sockets to hand to it (none or empty:
// none; they become its descriptors 3, 4, ... in order, at most
// os2::kMaxHandedSockets; a negative one fails the start; the caller keeps
// and closes its own). The program runs under the name given or found
// (argv[0]) as os2::FullProgramName reads it: a link named last is not
// resolved, so the program sees the link's name.
// kExecuteDone with out set, kExecuteNotFound when the program is not there
// (nothing is started), else kExecuteFailed. Options 1 and 4 together clear
// every option.
uint32_t ExecuteProcess(std::optional<std::string_view> program, const std::vector<std::string>& arguments,
                        uint32_t options, std::optional<std::string_view> workingFolder,
                        const std::vector<std::string>* environment, const std::vector<int>* handles,
                        std::unique_ptr<ProcessRecord>& out);
// Waits for the program to end and records its exit code. kExecuteDone, or
// kExecuteFailed when there is nothing to wait for.
uint32_t JoinProcess(ProcessRecord& record);
// Frees the record. A child still running is handed to the reaper.
void FreeProcessRecord(std::unique_ptr<ProcessRecord>& record);

// Items of QueryProcessInformation.
inline constexpr uint32_t kProcessInfoId = 1;
inline constexpr uint32_t kProcessInfoExitCode = 2;

struct ProcessInformation {
    uint32_t processId = 0;
    uint32_t exitCode = 0;
};

// Fills the items asked for: the process id (the running process's own
// without a record) and the exit code, waiting for the program to end as
// JoinProcess does. kExecuteDone when every item asked for was filled, else
// kExecuteFailed (an exit code without a record, an unknown item).
uint32_t QueryProcessInformation(ProcessRecord* record, uint32_t items, ProcessInformation& out);
// Ends the started program with SIGTERM, so it may tidy up: one started in
// the background with its whole session (its process group), another one
// alone. kExecuteDone, or kExecuteFailed when it has ended already.
uint32_t StopSession(ProcessRecord& record);
// In a started program: the sockets its starter handed it, once. Closing
// one ends the stream at the starter's end, which is how the starter hears
// of it. kExecuteDone with out filled, else kExecuteFailed with out empty.
uint32_t ReceiveHandedSockets(std::vector<int>& out);

// The full name of fileName, cut to fit buffer: with separator 0 first in
// the current folder, then along the variable (none: "PATH") split at ':';
// with another separator along the variable split at it (";", the
// system's own list separator elsewhere, is an ordinary one here). Only absolute
// folders of the variable count (FindInPath). A name holding "/" is never
// searched: here it names its own folder, as the system's own search reads
// it. kExecuteDone, kExecuteNotFound, or kExecuteFailed when the full name
// does not fit.
uint32_t SearchPath(std::string_view fileName, const char* variable, char separator, char* buffer, size_t size);
// The running program's full file name; kExecuteFailed when it cannot be
// read or does not fit. It is the file running (/proc/self/exe), not the
// first argument: that one is whatever the starter chose to put there.
uint32_t GetOwnProgramName(char* buffer, size_t size);
