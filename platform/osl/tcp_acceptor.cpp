#include "platform/osl/tcp_acceptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace osl {

TcpAcceptor::~TcpAcceptor() { Stop(); }

int TcpAcceptor::Start(const SocketAddress& address, int backlog, Handler handler) {
    if (fd_ >= 0) return EBUSY;
    if (!address.IsValid() || !handler) return EINVAL;
    const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage s{};
    socklen_t length = sizeof s;
    if (::bind(fd, address.Data(), address.Length()) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &length) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    bound_ = SocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&s), length);
    handler_ = std::move(handler);
    thread_ = std::thread([this] { Loop(); });
    return 0;
}

void TcpAcceptor::Loop() {
    for (;;) {
        sockaddr_storage s{};
        socklen_t length = sizeof s;
        const int client = ::accept4(fd_, reinterpret_cast<sockaddr*>(&s), &length, SOCK_CLOEXEC);
        if (client < 0) {
            // A shut-down listener reports EINVAL; anything else but a
            // transient failure ends the loop as well.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        handler_(StreamSocket(client), SocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&s), length));
    }
}

void TcpAcceptor::Stop() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    fd_ = -1;
}

}  // namespace osl
