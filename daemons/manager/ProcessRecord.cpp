#include "daemons/manager/ProcessRecord.h"

#include "platform/os2/profile_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool CopyOut(const std::string& text, char* buffer, size_t size) {
    if (buffer == nullptr || text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

uint32_t CodeOf(const os2::ExitStatus& status) {
    return status.exited ? static_cast<uint32_t>(status.code) : 128u + static_cast<uint32_t>(status.signal);
}

}  // namespace

uint32_t ExecuteProcess(std::optional<std::string_view> program, const std::vector<std::string>& arguments,
                        uint32_t options, std::optional<std::string_view> workingFolder,
                        const std::vector<std::string>* environment, std::unique_ptr<ProcessRecord>& out) {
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
    if (name.empty() || name.find('\0') != std::string::npos) return kExecuteNotFound;

    if ((options & kExecuteSearchPath) != 0) {
        if (std::optional<std::string> found = os2::FindInPath(name); found) name = *found;
    }
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? kExecuteNotFound : kExecuteFailed;
    }
    char full[PATH_MAX];
    if (!S_ISREG(info.st_mode) || ::access(name.c_str(), X_OK) != 0 || ::realpath(name.c_str(), full) == nullptr) {
        return kExecuteFailed;
    }
    start.program = full;

    if ((options & kExecuteWait) != 0 && (options & kExecuteBackground) != 0) options = 0;
    if (workingFolder && !workingFolder->empty() && workingFolder->front() == '/') {
        const std::string folder(*workingFolder);
        struct stat folderInfo {};
        if (::stat(folder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode)) start.workingFolder = folder;
    }
    if (environment != nullptr) {
        start.environment = *environment;
        start.inheritEnvironment = false;
    }
    start.newSession = (options & kExecuteBackground) != 0;
    start.nullInput = (options & kExecuteNoInput) != 0;

    auto record = std::make_unique<ProcessRecord>();
    if (os2::StartProgram(start, record->child)) return kExecuteFailed;
    record->processId = static_cast<uint32_t>(record->child.GetId());
    if ((options & kExecuteWait) != 0) {
        if (JoinProcess(*record) != kExecuteDone) return kExecuteFailed;
    } else if ((options & kExecuteBackground) != 0) {
        record->reaped = record->child.ReapInBackground();
    }
    out = std::move(record);
    return kExecuteDone;
}

uint32_t JoinProcess(ProcessRecord& record) {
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
    if (record != nullptr && record->child.IsValid()) (void)record->child.ReapInBackground();
    record.reset();
}

uint32_t SearchPath(std::string_view fileName, const char* variable, char separator, char* buffer, size_t size) {
    const std::optional<std::string> found =
        os2::FindInPath(fileName, variable != nullptr ? variable : "PATH", separator != 0 ? separator : ':');
    if (!found) return kExecuteNotFound;
    return CopyOut(*found, buffer, size) ? kExecuteDone : kExecuteFailed;
}

uint32_t GetOwnProgramName(char* buffer, size_t size) {
    const std::string path = os2::GetProgramPath();
    return !path.empty() && CopyOut(path, buffer, size) ? kExecuteDone : kExecuteFailed;
}
