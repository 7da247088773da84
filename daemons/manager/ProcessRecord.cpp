/*
 * Starts programs as child processes and follows them to their end. ExecuteProcess settles on one
 * full file name, checks that file, fills an os2::ProgramStart and gives back a ProcessRecord. The
 * record reaches its program through child, which the caller joins, or through reaped when a
 * background reaper does the waiting. JoinProcess, QueryProcessInformation and StopSession work on
 * that pair and on ended, which marks the stored exit code as final. The other functions look up
 * file names or collect the sockets a starter handed over.
 */
#include "daemons/manager/ProcessRecord.h"

#include "platform/os2/handed_socket.h"
#include "platform/os2/profile_name.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// The size must leave room for the closing zero: 5 characters need a buffer of 6, and with 5
// nothing is written.
bool CopyOut(const std::string& text, char* buffer, size_t size) {
    if (buffer == nullptr || text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// A program ended by SIGTERM (15) gives 128 + 15 = 143, which looks the same as one that exits
// with 143 itself.
uint32_t CodeOf(const os2::ExitStatus& status) {
    return status.exited ? static_cast<uint32_t>(status.code) : 128u + static_cast<uint32_t>(status.signal);
}

}  // namespace

uint32_t ExecuteProcess(std::optional<std::string_view> program, const std::vector<std::string>& arguments,
                        uint32_t options, std::optional<std::string_view> workingFolder,
                        const std::vector<std::string>* environment, const std::vector<int>* handles,
                        std::unique_ptr<ProcessRecord>& out) {
    // Cleared first, so every failing return leaves out empty.
    out.reset();
    os2::ProgramStart start;
    std::string name;
    if (program) {
        name = std::string(*program);
        start.arguments = arguments;
    } else {
        if (arguments.empty()) return kExecuteNotFound;
        name = arguments.front();
        start.arguments.assign(arguments.begin() + 1, arguments.end());
    }
    // The file calls below take C strings and would stop at an embedded zero, checking a shorter
    // name than the one given.
    if (name.empty() || name.find('\0') != std::string::npos) return kExecuteNotFound;

    if ((options & kExecuteSearchPath) != 0) {
        char found[PATH_MAX];
        // A search that fails, or whose result does not fit, leaves the name as given for the
        // checks below to judge.
        if (SearchPath(name, nullptr, 0, found, sizeof found) == kExecuteDone) name = found;
    }
    // The file checked is the file started: both go by the one full name.
    std::error_code error;
    const std::optional<std::string> full = os2::FullProgramName(name, error);
    struct stat info {};
    // The lookup's error, else stat's errno, else 0 for a file that is there. A folder that may
    // not be searched (EACCES) is thus a failure, not a missing program.
    const int missing = !full ? error.value() : ::stat(full->c_str(), &info) != 0 ? errno : 0;
    if (missing != 0) return missing == ENOENT || missing == ENOTDIR ? kExecuteNotFound : kExecuteFailed;
    // Folders usually carry the execute permission as well, so X_OK alone would let them through.
    if (!S_ISREG(info.st_mode) || ::access(full->c_str(), X_OK) != 0) return kExecuteFailed;
    start.program = *full;
    if (handles != nullptr && !handles->empty()) {
        // A handle that is no descriptor fails the start rather than being
        // dropped: the program would run without the socket it was promised.
        for (const int handle : *handles) {
            if (handle < 0) return kExecuteFailed;
        }
        start.handedSocket = handles->front();
        start.furtherHandedSockets.assign(handles->begin() + 1, handles->end());
    }

    // The path search above has already taken place; only the options tested from here on are
    // lost. With 1, 4 and 16 together the program keeps its input and is left for the caller to
    // join.
    if ((options & kExecuteWait) != 0 && (options & kExecuteBackground) != 0) options = 0;
    if (workingFolder && !workingFolder->empty() && workingFolder->front() == '/') {
        const std::string folder(*workingFolder);
        struct stat folderInfo {};
        if (::stat(folder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode)) start.workingFolder = folder;
    }
    if (environment != nullptr) {
        // An empty vector still replaces the environment, leaving the program no variables; only a
        // null pointer lets it inherit.
        start.environment = *environment;
        start.inheritEnvironment = false;
    }
    start.newSession = (options & kExecuteBackground) != 0;
    start.nullInput = (options & kExecuteNoInput) != 0;

    auto record = std::make_unique<ProcessRecord>();
    if (os2::StartProgram(start, record->child)) return kExecuteFailed;
    record->processId = static_cast<uint32_t>(record->child.GetId());
    if ((options & kExecuteWait) != 0) {
        // Blocks until the program ends, so the caller receives a record with its exit code
        // already set.
        if (JoinProcess(*record) != kExecuteDone) return kExecuteFailed;
    } else if ((options & kExecuteBackground) != 0) {
        // The waiting now belongs to the reaper; the shared ChildEnd is how JoinProcess and
        // StopSession still reach the program.
        record->reaped = record->child.ReapInBackground();
    }
    out = std::move(record);
    return kExecuteDone;
}

uint32_t JoinProcess(ProcessRecord& record) {
    // The system gives up a child's exit status only once, so later calls must answer from the
    // record.
    if (record.ended != 0) return kExecuteDone;
    std::optional<os2::ExitStatus> status;
    if (record.child.IsValid()) {
        status = record.child.Wait();
    } else if (record.reaped != nullptr) {
        status = record.reaped->Wait();
    }
    if (!status) return kExecuteFailed;
    record.exitCode = CodeOf(*status);
    record.ended = 1;
    return kExecuteDone;
}

void FreeProcessRecord(std::unique_ptr<ProcessRecord>& record) {
    // Dropped without a wait, an ended child would stay a zombie for as long as the manager runs.
    if (record != nullptr && record->child.IsValid()) (void)record->child.ReapInBackground();
    record.reset();
}

uint32_t QueryProcessInformation(ProcessRecord* record, uint32_t items, ProcessInformation& out) {
    // Unknown bits are refused before out is touched: items 5 (1 and 4) fails without filling in
    // the process id.
    if ((items & ~(kProcessInfoId | kProcessInfoExitCode)) != 0) return kExecuteFailed;
    if ((items & kProcessInfoId) != 0) {
        out.processId = record != nullptr ? record->processId : static_cast<uint32_t>(::getpid());
    }
    if ((items & kProcessInfoExitCode) != 0) {
        // When both items are asked for, the process id is already in out if this fails.
        if (record == nullptr || JoinProcess(*record) != kExecuteDone) return kExecuteFailed;
        out.exitCode = record->exitCode;
    }
    return kExecuteDone;
}

uint32_t StopSession(ProcessRecord& record) {
    // Stays in place when the program has ended or the record holds no child, so both cases come
    // out as kExecuteFailed.
    int error = ESRCH;
    if (record.ended == 0 && record.child.IsValid()) {
        // One that has ended already is not stopped; its end is recorded.
        if (const std::optional<os2::ExitStatus> status = record.child.TryWait()) {
            // TryWait has consumed the exit status, so it must be kept here for a later
            // JoinProcess.
            record.exitCode = CodeOf(*status);
            record.ended = 1;
            return kExecuteFailed;
        }
        error = record.child.Signal(SIGTERM);
    } else if (record.ended == 0 && record.reaped != nullptr) {
        // Background programs were started with newSession, so signalling the whole group does not
        // touch the manager's own. The record's ended stays 0 until JoinProcess collects the end.
        error = record.reaped->Signal(SIGTERM, true);
    }
    return error == 0 ? kExecuteDone : kExecuteFailed;
}

uint32_t ReceiveHandedSockets(std::vector<int>& out) {
    out = os2::TakeHandedSockets();
    return out.empty() ? kExecuteFailed : kExecuteDone;
}

uint32_t SearchPath(std::string_view fileName, const char* variable, char separator, char* buffer, size_t size) {
    const char* name = variable != nullptr ? variable : "PATH";
    std::optional<std::string> found;
    if (separator == 0) {
        // The system's search: the current folder first, as a name without
        // a folder would start from there anyway.
        const std::string here(fileName);
        struct stat info {};
        std::error_code error;
        // A regular file in the current folder wins even if it is not executable; ExecuteProcess
        // tests that afterwards and does not go back to PATH.
        if (!here.empty() && here.find('/') == std::string::npos && here.find('\0') == std::string::npos &&
            ::stat(here.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            found = os2::FullProgramName(here, error);
            if (!found) return kExecuteFailed;
        } else {
            found = os2::FindInPath(fileName, name, ':');
        }
    } else {
        found = os2::FindInPath(fileName, name, separator);
    }
    if (!found) return kExecuteNotFound;
    return CopyOut(*found, buffer, size) ? kExecuteDone : kExecuteFailed;
}

uint32_t GetOwnProgramName(char* buffer, size_t size) {
    const std::string path = os2::GetProgramPath();
    return !path.empty() && CopyOut(path, buffer, size) ? kExecuteDone : kExecuteFailed;
}
