#include "daemons/manager/ManagerLog.h"

#include "platform/osl/local_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

namespace {

constexpr std::string_view kLogName = "qdaemon.log";
constexpr size_t kCopyBuffer = 16384;
// How much of the log's end is searched for a daemon's last message.
constexpr std::streamoff kLogTail = 16384;
// How long Finish lets the thread copy the pipe's rest.
constexpr std::chrono::seconds kFinishWait{2};

int OpenNew(const std::string& file) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The copying thread's state; it lives as long as the process (the thread
// is detached and the manager ends with _exit).
struct Copier {
    std::string file;
    int in = -1;
    int out = -1;
    size_t written = 0;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;  // guarded by lock
};
std::unique_ptr<Copier> copier;

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // a full disk loses log lines, never the manager
        data += put;
        size -= static_cast<size_t>(put);
    }
}

void* Copy(void*) {
    Copier& c = *copier;
    char buffer[kCopyBuffer];
    for (;;) {
        const ssize_t got = ::read(c.in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (c.written >= ManagerLog::kMostBytes) {
            (void)::rename(c.file.c_str(), ManagerLog::KeptName(c.file).c_str());
            const int fresh = OpenNew(c.file);
            if (fresh >= 0) {
                ::close(c.out);
                c.out = fresh;
            }
            c.written = 0;
        }
        WriteAll(c.out, buffer, static_cast<size_t>(got));
        c.written += static_cast<size_t>(got);
    }
    std::lock_guard<std::mutex> hold(c.lock);
    c.done = true;
    c.ended.notify_all();
    return nullptr;
}

}  // namespace

std::string ManagerLog::FileName() {
    std::string folder;
    return osl::LocalPipe::RuntimeFolder(folder) == 0 ? folder + "/" + std::string(kLogName) : std::string();
}

std::string ManagerLog::LastMessageOf(const std::string& name) {
    const std::string file = FileName();
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (file.empty() || !in) return {};
    const std::streamoff size = in.tellg();
    in.seekg(size > kLogTail ? size - kLogTail : 0);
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
    if (copier != nullptr) return true;
    const std::string file = FileName();
    struct stat log {};
    struct stat error {};
    if (file.empty() || ::stat(file.c_str(), &log) != 0 || ::fstat(STDERR_FILENO, &error) != 0 ||
        log.st_dev != error.st_dev || log.st_ino != error.st_ino) {
        return false;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    const int out = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (out < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    std::fflush(nullptr);
    // The daemons inherit 1 and 2: both become the pipe (not close-on-exec).
    if (::dup2(ends[1], STDOUT_FILENO) < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) {
        (void)::dup2(out, STDOUT_FILENO);
        (void)::dup2(out, STDERR_FILENO);
        ::close(out);
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    ::close(ends[1]);
    copier = std::make_unique<Copier>();
    copier->file = file;
    copier->in = ends[0];
    copier->out = out;
    copier->written = static_cast<size_t>(log.st_size);
    pthread_t thread;
    pthread_attr_t attributes;
    (void)::pthread_attr_init(&attributes);
    (void)::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const int started = ::pthread_create(&thread, &attributes, &Copy, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (started != 0) {
        // Nobody would read the pipe: the output goes to the file as before.
        (void)::dup2(out, STDOUT_FILENO);
        (void)::dup2(out, STDERR_FILENO);
        ::close(ends[0]);
        copier.reset();
        return false;
    }
    return true;
}

void ManagerLog::Finish() {
    if (copier == nullptr) return;
    std::fflush(nullptr);
    const int none = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (none < 0) return;
    (void)::dup2(none, STDOUT_FILENO);
    (void)::dup2(none, STDERR_FILENO);
    ::close(none);
    std::unique_lock<std::mutex> hold(copier->lock);
    copier->ended.wait_for(hold, kFinishWait, [] { return copier->done; });
}
