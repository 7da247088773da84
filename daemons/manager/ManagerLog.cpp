#include "daemons/manager/ManagerLog.h"

#include "platform/osl/local_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr std::string_view kLogName = "qdaemon.log";
constexpr size_t kCopyBuffer = 16384;
// How much of the log's end is searched for a daemon's last message.
constexpr std::streamoff kLogTail = 16384;

int OpenNew(const std::string& file) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // a full disk loses log lines, never the manager
        data += put;
        size -= static_cast<size_t>(put);
    }
}

// The copier's whole life: in from the pipe, out to the log, until every
// writer has gone. Its names were made before the fork: it allocates nothing.
// The log is begun anew at a line's end: a line started before the cap
// ends in the kept log, unless it runs on past this much more.
constexpr size_t kLongestFinishedLine = 8192;

[[noreturn]] void Copy(int in, int out, const std::string& file, const std::string& kept, size_t written) {
    char buffer[kCopyBuffer];
    bool midLine = false;  // the last byte written ended no line
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const size_t size = static_cast<size_t>(got);
        size_t at = 0;
        if (written >= ManagerLog::kMostBytes) {
            if (midLine && written < ManagerLog::kMostBytes + kLongestFinishedLine) {
                const void* end = std::memchr(buffer, '\n', size);
                at = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - buffer) + 1 : size;
                WriteAll(out, buffer, at);
                written += at;
            }
            if (at < size || !midLine || written >= ManagerLog::kMostBytes + kLongestFinishedLine) {
                (void)::rename(file.c_str(), kept.c_str());
                if (const int fresh = OpenNew(file); fresh >= 0) {
                    (void)::dup2(fresh, out);
                    ::close(fresh);
                }
                written = 0;
            }
        }
        WriteAll(out, buffer + at, size - at);
        written += size - at;
        midLine = buffer[size - 1] != '\n';
    }
    ::_exit(0);
}

}  // namespace

std::string ManagerLog::FileName() {
    std::string folder;
    return osl::LocalPipe::RuntimeFolder(folder) == 0 ? folder + "/" + std::string(kLogName) : std::string();
}

std::string ManagerLog::LastMessageOf(const std::string& name) {
    const uint64_t size = Size();
    return LastMessageOf(name, size > static_cast<uint64_t>(kLogTail) ? size - kLogTail : 0);
}

uint64_t ManagerLog::Size() {
    const std::string file = FileName();
    struct stat log {};
    if (file.empty() || ::stat(file.c_str(), &log) != 0) return 0;
    return static_cast<uint64_t>(log.st_size);
}

std::string ManagerLog::LastMessageOf(const std::string& name, uint64_t offset) {
    const std::string file = FileName();
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (file.empty() || !in) return {};
    const std::streamoff size = in.tellg();
    const auto from = static_cast<std::streamoff>(offset);
    // Past the end: the log was begun anew, and all of it is newer. Never
    // more than the tail is read.
    std::streamoff start = from <= size ? from : 0;
    if (size - start > kLogTail) start = size - kLogTail;
    in.seekg(start);
    if (start > 0 && start != from) {
        std::string partial;
        std::getline(in, partial);  // a line cut by the seek is no message
    }
    std::string last;
    const std::string prefix = name + ": ";
    const std::string mention = "daemon \"" + name + "\"";
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix) || line.find(mention) != std::string::npos) last = line;
    }
    return last;
}

int ManagerLog::Begin(std::string& why) {
    const std::string file = FileName();
    if (file.empty()) {
        why = "cannot write the daemon manager's log " + std::string(kLogName) + ": no runtime folder";
        return -1;
    }
    if (::rename(file.c_str(), KeptName(file).c_str()) != 0 && errno != ENOENT) {
        why = "cannot keep the daemon manager's last log " + file + " as " + KeptName(file) + ": " +
              std::strerror(errno);
        return -1;
    }
    const int fd = OpenNew(file);
    if (fd < 0) why = "cannot write the daemon manager's log " + file + ": " + std::strerror(errno);
    return fd;
}

bool ManagerLog::TakeOver() {
    const std::string file = FileName();
    struct stat log {};
    struct stat error {};
    if (file.empty() || ::stat(file.c_str(), &log) != 0 || ::fstat(STDERR_FILENO, &error) != 0 ||
        log.st_dev != error.st_dev || log.st_ino != error.st_ino) {
        return false;
    }
    const std::string kept = KeptName(file);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    std::fflush(nullptr);
    const pid_t copier = ::fork();
    if (copier < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (copier == 0) {
        // Only the pipe's reading end and the log stay open here: the
        // manager's locks and the pipe's writing ends go with the manager.
        (void)::dup2(ends[0], STDIN_FILENO);
        (void)::dup2(STDERR_FILENO, STDOUT_FILENO);
        (void)::close_range(STDERR_FILENO, ~0U, 0);
        Copy(STDIN_FILENO, STDOUT_FILENO, file, kept, static_cast<size_t>(log.st_size));
    }
    ::close(ends[0]);
    // The daemons inherit 1 and 2: both become the pipe (not close-on-exec).
    const bool moved = ::dup2(ends[1], STDOUT_FILENO) >= 0 && ::dup2(ends[1], STDERR_FILENO) >= 0;
    ::close(ends[1]);
    return moved;
}
