#include "platform/os2/handed_socket.h"

#include "platform/os2/program_start.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace os2 {

HandedSocket::HandedSocket(HandedSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HandedSocket& HandedSocket::operator=(HandedSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int HandedSocket::CreatePair(osl::StreamSocket& parentEnd, HandedSocket& childEnd) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return errno;
    parentEnd = osl::StreamSocket(fds[0]);
    childEnd.Close();
    childEnd.fd_ = fds[1];
    return 0;
}

void HandedSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int TakeHandedSocket() {
    static std::atomic<bool> taken{false};
    struct stat s {};
    if (::fstat(kHandedSocketDescriptor, &s) != 0 || !S_ISSOCK(s.st_mode)) return -1;
    if (taken.exchange(true)) return -1;
    const int flags = ::fcntl(kHandedSocketDescriptor, F_GETFD);
    if (flags >= 0) (void)::fcntl(kHandedSocketDescriptor, F_SETFD, flags | FD_CLOEXEC);
    return kHandedSocketDescriptor;
}

}  // namespace os2
