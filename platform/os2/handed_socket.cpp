/*
 * Makes a connected socket pair in the parent and claims the inherited end in the started program.
 * The parent holds the child's end in a move-only owner, while the child looks at fixed descriptor
 * numbers. Both take functions share g_taken, so one success leaves nothing for the other.
 */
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
    // A descriptor left from an earlier pair would leak if fd_ were simply overwritten.
    childEnd.Close();
    childEnd.fd_ = fds[1];
    return 0;
}

void HandedSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

std::atomic<bool> g_taken{false};

bool IsSocket(int fd) {
    struct stat s {};
    return ::fstat(fd, &s) == 0 && S_ISSOCK(s.st_mode);
}

void KeepFromPrograms(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) (void)::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace

int TakeHandedSocket() {
    if (!IsSocket(kHandedSocketDescriptor)) return -1;
    // Tested after IsSocket, so a failed check does not use up the single claim.
    if (g_taken.exchange(true)) return -1;
    KeepFromPrograms(kHandedSocketDescriptor);
    return kHandedSocketDescriptor;
}

std::vector<int> TakeHandedSockets() {
    if (!IsSocket(kHandedSocketDescriptor) || g_taken.exchange(true)) return {};
    std::vector<int> sockets;
    // Stops at the first gap: sockets at 3 and 5 with 4 closed give {3}.
    for (int fd = kHandedSocketDescriptor;
         fd < kHandedSocketDescriptor + static_cast<int>(kMaxHandedSockets) && IsSocket(fd); ++fd) {
        KeepFromPrograms(fd);
        sockets.push_back(fd);
    }
    return sockets;
}

}  // namespace os2
