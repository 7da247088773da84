// A socket handed to a started program: one end of a connected pair of local
// stream sockets, which the child gets as descriptor 3. The parent keeps the
// other end as an osl::StreamSocket and drops its copy of the child's end
// once the program runs. That copy is closed plainly, never shut down: a
// shutdown would end the connection for the child too.
#pragma once

#include "platform/osl/stream_socket.h"

#include <vector>

namespace os2 {

class HandedSocket {
public:
    HandedSocket() = default;
    ~HandedSocket() { Close(); }
    HandedSocket(HandedSocket&& other) noexcept;
    HandedSocket& operator=(HandedSocket&& other) noexcept;
    HandedSocket(const HandedSocket&) = delete;
    HandedSocket& operator=(const HandedSocket&) = delete;

    // A connected pair, both ends close-on-exec; 0 or an errno value.
    [[nodiscard]] static int CreatePair(osl::StreamSocket& parentEnd, HandedSocket& childEnd);

    // For ProgramStart::handedSocket.
    int Descriptor() const { return fd_; }
    // Drops this process's copy; the child's stays connected.
    void Close();

private:
    int fd_ = -1;
};

// In a started child: the handed socket, once; -1 when descriptor 3 is not
// a socket or was taken already. It is marked close-on-exec.
int TakeHandedSocket();
// In a started child: every handed socket (descriptor 3 and the sockets
// that follow it without a gap), once; empty when none was handed or they
// were taken already (by this or TakeHandedSocket). Each is marked
// close-on-exec. Closing one ends the stream for the parent's end, which
// is how the parent hears of it.
std::vector<int> TakeHandedSockets();

}  // namespace os2
