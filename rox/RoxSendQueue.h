// What a served connection is sent, queued so that no writer ever waits for
// the peer to read: a peer that stops reading holds no lock and no other
// client. A write goes straight to the socket, without waiting, while
// nothing is queued before it; what the socket does not take is copied into
// the connection's own queue, which the process's one send thread writes as
// the peer reads.
//
// Bounds (RoxLimits): the queue is full once it holds GetSendQueueBytes. A
// write into a queue that is not full is taken whole, so a reply of any size
// the wire allows leaves; a full queue takes as many bytes again, and a
// write past those closes the connection at once; a queue that stays full
// for GetSendStallMs is closed by the send thread. So one queue holds at
// most twice the bound and one message. Closing shuts the socket both ways,
// so the thread reading it ends the connection, and it is logged; the write
// that found it closed reports a short write, as on a failed connection.
//
// The descriptor stays its stream's until Detach hands it over; what is
// still queued then leaves (within the same limits) before the send thread
// shuts and closes it. Every member function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class RoxSendQueue {
public:
    // What the other end is, for the log: a client this process serves, or
    // a server it connected to.
    enum class Peer { kClient, kServer };

    // A queue in front of descriptor, which its owner keeps open until
    // Detach; peer (its kind and its URL) names the other end in the log.
    RoxSendQueue(int descriptor, std::string peer, Peer kind = Peer::kClient);
    ~RoxSendQueue();
    RoxSendQueue(const RoxSendQueue&) = delete;
    RoxSendQueue& operator=(const RoxSendQueue&) = delete;

    // n, or fewer when the connection failed or was closed (for its queue,
    // or by Close).
    size_t Write(const void* buffer, size_t n);
    // Ends reading now, so a reader blocked on the socket returns, and
    // writing once what is queued has left.
    void Close();
    // The owner goes and gives up descriptor unshut; the queue closes it
    // once what is queued has left.
    void Detach(int descriptor);

    // Bytes waiting to be sent (tests and diagnostics).
    uint64_t GetQueuedBytes() const;
    // Whether the connection was closed because its peer did not read.
    bool WasClosedForItsPeer() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
