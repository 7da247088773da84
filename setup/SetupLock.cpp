/*
 * Keeps two setups from changing the same daemon profile at once, by a lock on a file beside it.
 * Take opens the file, locks it without waiting and then writes its process number, which a
 * refused setup reads through ReadHolder for its message. The lock lasts until the object is
 * destroyed; the file itself stays.
 */
#include "setup/SetupLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kLockSuffix = ".setup-lock";
// What the file holds is told, never trusted: it is read only this far.
constexpr size_t kMostHolderText = 64;

std::string ReadHolder(int fd) {
    std::string text(kMostHolderText, '\0');
    const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    std::string holder;
    // Only the first line is taken, with control characters shown as '?'. An empty file, as before
    // its first holder has written, gives "another process".
    for (const char c : text) {
        if (c == '\n' || c == '\0') break;
        holder += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
    return holder.empty() ? std::string("another process") : holder;
}

}  // namespace

SetupLock::SetupLock(const std::string& profileFile) : file_(FileName(profileFile)) {}

SetupLock::~SetupLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string SetupLock::FileName(const std::string& profileFile) { return profileFile + kLockSuffix; }

bool SetupLock::Take(std::string& why) {
    if (fd_ >= 0) return true;
    // A first setup may come before any profile: its folder is made as the
    // profile's writer would make it.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ignored);
    // Opened without O_TRUNC: a running setup may hold the file, and its line must survive for the
    // message below.
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = "cannot open " + file_ + ": " + std::strerror(errno);
        return false;
    }
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The lock belongs to this open file, not to the process, so a second SetupLock in the same
    // process is refused too.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        why = error == EAGAIN || error == EACCES
                  ? "another setup (" + ReadHolder(fd) + ") is changing the daemon profile now; run this one "
                                                         "when it has ended"
                  : "cannot lock " + file_ + ": " + std::strerror(error);
        ::close(fd);
        return false;
    }
    const std::string holder = "process " + std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
        why = "cannot write " + file_ + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}
