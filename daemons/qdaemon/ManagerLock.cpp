/*
 * Keeps a write lock on a file beside the profile through one open descriptor, which fd_ holds
 * from a successful Take until Release. The text in the file only describes the holder; the lock
 * alone decides whether there is one.
 */
#include "daemons/qdaemon/ManagerLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::string_view kLockSuffix = ".lock";
// What the file holds is told, never trusted: it is read only this far.
constexpr size_t kMostHolderText = 1024;

flock WholeFile(short type) {
    // Zeroing also clears l_pid, which open-file-description locks require to be 0. A length of 0
    // covers the file to its end, however long it grows.
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

std::string ReadHolder(int fd) {
    std::string text(kMostHolderText, '\0');
    const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    std::string holder;
    // "process 12", a newline and "runtime folder /run/a" become "process 12, runtime folder
    // /run/a"; other control characters turn into "?", so the text stays on one line.
    for (const char c : text) {
        if (c == '\n') holder += ", ";
        else holder += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
    return holder.empty() ? std::string("another process") : holder;
}

}  // namespace

ManagerLock::ManagerLock(const std::string& profileFile) : file_(profileFile + std::string(kLockSuffix)) {}

ManagerLock::~ManagerLock() { Release(); }

ManagerLock::Result ManagerLock::Take(const std::string& runtimeFolder, std::string& why) {
    if (fd_ >= 0) return kTaken;
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = "cannot open " + file_ + ": " + std::strerror(errno);
        return kFailed;
    }
    flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // Saved first, because reading the holder and closing the file may change errno.
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            why = "the daemon profile " + file_.substr(0, file_.size() - kLockSuffix.size()) +
                  " is served by the daemon manager of " + ReadHolder(fd);
            ::close(fd);
            return kHeld;
        }
        ::close(fd);
        why = "cannot lock " + file_ + ": " + std::strerror(error);
        return kFailed;
    }
    const std::string holder =
        "process " + std::to_string(::getpid()) + "\nruntime folder " + runtimeFolder + "\n";
    // Written only once the lock is held, and emptied first so that no tail of a longer earlier
    // text remains.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
        why = "cannot write " + file_ + ": " + std::strerror(errno);
        ::close(fd);
        return kFailed;
    }
    fd_ = fd;
    return kTaken;
}

// Closing lets go of the lock; the file and its text stay behind, which is why Holder tests the
// lock before reading.
void ManagerLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

std::string ManagerLock::Holder(const std::string& profileFile) {
    const std::string file = profileFile + std::string(kLockSuffix);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    // Looked at, not taken: a manager starting meanwhile is not disturbed.
    flock lock = WholeFile(F_WRLCK);
    std::string holder;
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) holder = ReadHolder(fd);
    ::close(fd);
    return holder;
}
