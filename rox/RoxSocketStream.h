// A stream over a TCP socket; its URLs are "rox://" with the numeric host
// and the port of each end, read once when it is made: asking the socket
// later waits for a thread reading it, and fails once it was closed. Reads
// go through a small read-ahead buffer, so a message's header and body
// usually come with one receive; reads come from one thread at a time (the
// transport's receive lock). The writes of a served connection, and of one
// this process makes to a rox:// URL, go through a send queue of its own
// (QueueSends), so none waits for the peer.
#pragma once

#include "platform/osl/stream_socket.h"
#include "rox/RoxSendQueue.h"
#include "rox/RoxStream.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class RoxSocketStream : public RoxStream {
public:
    explicit RoxSocketStream(osl::StreamSocket socket);
    ~RoxSocketStream() override;

    // From now on writes go through a queue (before the stream is shared);
    // peer is what the other end is, for the log.
    void QueueSends(RoxSendQueue::Peer peer = RoxSendQueue::Peer::kClient);

    std::string GetLocalUrl() const override { return localUrl_; }
    std::string GetPeerUrl() const override { return peerUrl_; }
    size_t Read(void* buffer, size_t n, int silenceMs) override;
    size_t Write(const void* buffer, size_t n) override;
    int GetWaitHandle() const override { return socket_.Descriptor(); }
    bool HasReadAhead() const override { return holdsBytes_.load(std::memory_order_acquire); }

protected:
    void CloseObject() override;

private:
    static constexpr size_t kReadAhead = 8192;

    osl::StreamSocket socket_;
    const std::string localUrl_;
    const std::string peerUrl_;
    // Bytes received and not yet read: [readAt_, readEnd_).
    std::array<uint8_t, kReadAhead> readAhead_;
    size_t readAt_ = 0;
    size_t readEnd_ = 0;
    // readAt_ < readEnd_, for threads that watch the stream and do not read.
    std::atomic<bool> holdsBytes_{false};
    std::unique_ptr<RoxSendQueue> sendQueue_;
};
