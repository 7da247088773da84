// Listens on a TCP address and hands every accepted connection, with the
// peer's address, to a handler on the acceptor's own thread. The handler
// should pass slow work on: the next client waits until it returns.
// Stop (or destruction) ends the listening and joins the thread.
#pragma once

#include "platform/osl/socket_address.h"
#include "platform/osl/stream_socket.h"

#include <functional>
#include <thread>

namespace osl {

class TcpAcceptor {
public:
    using Handler = std::function<void(StreamSocket socket, const SocketAddress& peer)>;

    TcpAcceptor() = default;
    ~TcpAcceptor();
    TcpAcceptor(const TcpAcceptor&) = delete;
    TcpAcceptor& operator=(const TcpAcceptor&) = delete;

    // Binds address (port 0 takes a free one), listens with backlog and
    // starts accepting. 0, or an errno value.
    [[nodiscard]] int Start(const SocketAddress& address, int backlog, Handler handler);
    // The bound address, with the port actually taken.
    const SocketAddress& Address() const { return bound_; }
    void Stop();

private:
    void Loop();

    int fd_ = -1;
    SocketAddress bound_;
    Handler handler_;
    std::thread thread_;
};

}  // namespace osl
