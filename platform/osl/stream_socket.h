// A connected stream socket (TCP or a local pipe): reads that take exactly n
// bytes or report how many came, writes of n bytes with one call, and the
// peer's address and user. The descriptor is owned; Shutdown wakes a thread
// blocked in Read without releasing the descriptor, which only the
// destructor (or Close) does, so no other thread can find it reused.
#pragma once

#include "platform/osl/socket_address.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace osl {

class StreamSocket {
public:
    // No limit on how long a peer may stay silent.
    static constexpr int kNoLimit = -1;

    StreamSocket() = default;
    explicit StreamSocket(int descriptor) : fd_(descriptor) {}
    ~StreamSocket();
    StreamSocket(StreamSocket&& other) noexcept;
    StreamSocket& operator=(StreamSocket&& other) noexcept;
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    // A TCP connection to address. 0, or an errno value.
    [[nodiscard]] static int Connect(const SocketAddress& address, StreamSocket& out);
    // Two connected local sockets.
    [[nodiscard]] static int Pair(StreamSocket& first, StreamSocket& second);

    bool IsValid() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // Reads exactly n bytes and returns how many came: fewer at the end of
    // the stream, on an error, after Shutdown, or when the peer sent nothing
    // for silenceMs milliseconds (kNoLimit waits as long as it takes).
    size_t Read(void* buffer, size_t n, int silenceMs = kNoLimit);
    // Reads what one receive gives, at most n bytes, waiting as Read does
    // for the first; 0 at the end of the stream, on an error or a silence.
    size_t ReadSome(void* buffer, size_t n, int silenceMs = kNoLimit);
    // Writes n bytes; returns how many were taken (n unless the connection
    // failed). One call per buffer, so a message leaves as one write.
    size_t Write(const void* buffer, size_t n);

    // No-delay and both buffer sizes; 0 or an errno value.
    [[nodiscard]] int SetNoDelay(bool on);
    [[nodiscard]] int SetBufferSizes(int sendBytes, int receiveBytes);

    SocketAddress LocalAddress() const;
    SocketAddress PeerAddress() const;
    // The effective user of the peer process at connect time (local sockets
    // only). 0, or an errno value.
    [[nodiscard]] int PeerUser(uid_t& user) const;
    // The peer process's id at connect time (local sockets only). 0, or an
    // errno value.
    [[nodiscard]] int PeerProcess(pid_t& process) const;

    // Ends both directions; a blocked Read returns.
    void Shutdown();
    // Shutdown and release the descriptor.
    void Close();
    // Gives up the descriptor, neither shut nor closed; -1 when there is none.
    [[nodiscard]] int Release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// An accept (or connect) failed for want of descriptors, memory or buffers:
// a shortage that passes, worth a pause and another try.
bool IsPassingShortage(int error);

// What the system answers a listen on where now, bound as a broker binds (a
// port left in TIME_WAIT is free to it): 0 when it would listen, else errno.
int ListenError(const SocketAddress& where);

}  // namespace osl
