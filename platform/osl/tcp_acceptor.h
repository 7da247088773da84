// Listens on a TCP address and hands every accepted connection, with the
// peer's address, to a handler on the acceptor's own thread. The handler
// should pass slow work on: the next client waits until it returns.
// Stop (or destruction) ends the listening and joins the thread; it may be
// called from several threads at once (each returns once the thread is
// gone), but not from the handler.
//
// A failure to accept that passes (no descriptor, memory or buffer left)
// pauses the loop for kPauseMs and it tries again: the waiting client stays
// in the backlog, and the listening never ends on it.
#pragma once

#include "platform/osl/socket_address.h"
#include "platform/osl/stream_socket.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace osl {

class TcpAcceptor {
public:
    using Handler = std::function<void(StreamSocket socket, const SocketAddress& peer)>;
    static constexpr int kPauseMs = 100;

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
    // Waits kPauseMs unless Stop comes first; false when it did.
    bool Pause();

    std::mutex stopLock_;  // held by Start and Stop throughout
    int fd_ = -1;          // guarded by stopLock_; the loop reads it while it runs
    SocketAddress bound_;
    Handler handler_;
    std::thread thread_;  // guarded by stopLock_
    std::mutex pauseLock_;
    std::condition_variable pauseWake_;
    bool stopping_ = false;  // guarded by pauseLock_
};

}  // namespace osl
