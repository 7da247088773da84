/*
 * Accepts clients in a blocking loop on a thread that lives between Start and Stop. Start sets the
 * descriptor, bound address and handler before it creates the thread, so Loop reads them without a
 * lock. Stop raises stopping_, shuts the listener down to end a blocked accept, joins, and then
 * closes the descriptor. stopLock_ keeps Start and Stop apart, while pauseLock_ guards the flag
 * that Loop and Pause check.
 */
#include "platform/osl/tcp_acceptor.h"

#include "platform/tools/diagnostics.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace osl {

namespace {

}  // namespace

TcpAcceptor::~TcpAcceptor() { Stop(); }

int TcpAcceptor::Start(const SocketAddress& address, int backlog, Handler handler) {
    std::lock_guard<std::mutex> hold(stopLock_);
    // A loop that ended by itself leaves fd_ set, so Start is refused until Stop has joined the
    // old thread.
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
    {
        std::lock_guard<std::mutex> pause(pauseLock_);
        stopping_ = false;
    }
    fd_ = fd;
    bound_ = SocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&s), length);
    handler_ = std::move(handler);
    thread_ = std::thread([this] { Loop(); });
    return 0;
}

bool TcpAcceptor::Pause() {
    std::unique_lock<std::mutex> hold(pauseLock_);
    // The wait returns the predicate's value, so a spurious wakeup does not cut the pause short
    // and a full pause gives true.
    return !pauseWake_.wait_for(hold, std::chrono::milliseconds(kPauseMs), [&] { return stopping_; });
}

void TcpAcceptor::Loop() {
    bool paused = false;
    for (;;) {
        sockaddr_storage s{};
        socklen_t length = sizeof s;
        const int client = ::accept4(fd_, reinterpret_cast<sockaddr*>(&s), &length, SOCK_CLOEXEC);
        if (client < 0) {
            const int error = errno;
            // ECONNABORTED concerns one client that left before it was accepted; the listener
            // itself goes on.
            if (error == EINTR || error == ECONNABORTED) continue;
            {
                std::lock_guard<std::mutex> hold(pauseLock_);
                if (stopping_) return;
            }
            // Anything but a shortage means the listener itself is gone.
            if (!IsPassingShortage(error)) return;
            // Said once, then tried again until descriptors, memory or
            // buffers come back.
            if (!paused) {
                tools::Diagnose(tools::DiagnosticLevel::kWarning, "tcp acceptor",
                                std::string("cannot accept a client (") + std::strerror(error) + "); trying again");
                paused = true;
            }
            if (!Pause()) return;
            continue;
        }
        // A success rearms the warning, so each new spell of shortage is reported once.
        paused = false;
        handler_(StreamSocket(client), SocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&s), length));
    }
}

void TcpAcceptor::Stop() {
    std::lock_guard<std::mutex> hold(stopLock_);
    if (fd_ < 0) return;
    {
        std::lock_guard<std::mutex> pause(pauseLock_);
        stopping_ = true;
        pauseWake_.notify_all();
    }
    ::shutdown(fd_, SHUT_RDWR);
    // Closing before the join could let the system reuse the number while Loop still passes it to
    // accept4.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    fd_ = -1;
}

}  // namespace osl
