/*
 * Wraps one stream descriptor, whose ownership moves between objects by leaving -1 behind. Connect
 * and Pair make the sockets; the transfer methods then loop over recv or send and retry when a
 * signal interrupts. fd_ is the only state: while it is negative, reads and writes return 0 and
 * Close does nothing. Two free functions serve listeners, one sorting errno values and the other
 * trying out a bind and listen.
 */
#include "platform/osl/stream_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace osl {

StreamSocket::~StreamSocket() { Close(); }

StreamSocket::StreamSocket(StreamSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept {
    // The descriptor held so far is closed first, or overwriting fd_ would leak it; the check
    // keeps a self-move from closing the live one.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int StreamSocket::Connect(const SocketAddress& address, StreamSocket& out) {
    if (!address.IsValid()) return EINVAL;
    // The local object closes the new descriptor on every failed path, and out changes only once
    // the connection stands.
    StreamSocket socket(::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.IsValid()) return errno;
    int result;
    do {
        result = ::connect(socket.fd_, address.Data(), address.Length());
    } while (result != 0 && errno == EINTR);
    if (result != 0) return errno;
    out = std::move(socket);
    return 0;
}

int StreamSocket::Pair(StreamSocket& first, StreamSocket& second) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return errno;
    first = StreamSocket(fds[0]);
    second = StreamSocket(fds[1]);
    return 0;
}

size_t StreamSocket::Read(void* buffer, size_t n, int silenceMs) {
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n && fd_ >= 0) {
        // The limit starts anew on each pass, so it bounds one silence and not the whole read:
        // with 1000 ms, 4 bytes at 900 ms and 6 more at 1800 ms still complete a 10-byte read.
        if (silenceMs != kNoLimit) {
            pollfd wait{fd_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, silenceMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
        }
        const ssize_t got = ::recv(fd_, p + done, n - done, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t StreamSocket::ReadSome(void* buffer, size_t n, int silenceMs) {
    // Repeats only after a signal; otherwise the first receive decides the result. A request for 0
    // bytes returns 0 as well, without touching the socket.
    while (n > 0 && fd_ >= 0) {
        if (silenceMs != kNoLimit) {
            pollfd wait{fd_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, silenceMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return 0;
        }
        const ssize_t got = ::recv(fd_, buffer, n, 0);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
    return 0;
}

size_t StreamSocket::Write(const void* buffer, size_t n) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    // A blocking send takes the whole buffer unless the connection fails; the
    // loop only covers an interrupting signal.
    while (done < n && fd_ >= 0) {
        // MSG_NOSIGNAL makes a write to a broken connection fail with EPIPE instead of raising
        // SIGPIPE, which by default ends the process.
        const ssize_t sent = ::send(fd_, p + done, n - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) break;
        done += static_cast<size_t>(sent);
    }
    return done;
}

int StreamSocket::SetNoDelay(bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0 ? 0 : errno;
}

int StreamSocket::SetBufferSizes(int sendBytes, int receiveBytes) {
    if (::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) != 0) return errno;
    // A failure here leaves the new send size in force.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) != 0) return errno;
    return 0;
}

SocketAddress StreamSocket::LocalAddress() const {
    sockaddr_storage s{};
    socklen_t length = sizeof s;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&s), &length) != 0) return {};
    return SocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&s), length);
}

SocketAddress StreamSocket::PeerAddress() const {
    sockaddr_storage s{};
    socklen_t length = sizeof s;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&s), &length) != 0) return {};
    return SocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&s), length);
}

namespace {

// The peer's credentials at connect time: 0, or an errno value.
int PeerCredentials(int fd, ucred& credentials) {
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ? errno : 0;
}

}  // namespace

int StreamSocket::PeerUser(uid_t& user) const {
    ucred credentials{};
    const int error = PeerCredentials(fd_, credentials);
    if (error == 0) user = credentials.uid;
    return error;
}

int StreamSocket::PeerProcess(pid_t& process) const {
    ucred credentials{};
    const int error = PeerCredentials(fd_, credentials);
    if (error == 0) process = credentials.pid;
    return error;
}

void StreamSocket::Shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool IsPassingShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The shutdown ends the connection itself, even if a duplicate of the descriptor is open
// elsewhere; close alone would release only this one.
void StreamSocket::Close() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
}

// Opens a listener and closes it at once, so the answer holds for that moment only: another
// process may take the port before the caller binds it.
int ListenError(const SocketAddress& where) {
    const int fd = ::socket(where.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int error = 0;
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // errno is kept before close, which could overwrite it.
    if (::bind(fd, where.Data(), where.Length()) != 0 || ::listen(fd, 1) != 0) error = errno;
    ::close(fd);
    return error;
}

}  // namespace osl
