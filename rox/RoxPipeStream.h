// A stream over a local pipe; both of its URLs are "local://unknown". A
// served connection's writes go through a send queue of its own
// (QueueSends), so none waits for the peer.
#pragma once

#include "platform/osl/stream_socket.h"
#include "rox/RoxSendQueue.h"
#include "rox/RoxStream.h"

#include <memory>

class RoxPipeStream : public RoxStream {
public:
    explicit RoxPipeStream(osl::StreamSocket socket) : socket_(std::move(socket)) {}
    ~RoxPipeStream() override {
        if (sendQueue_) sendQueue_->Detach(socket_.Release());
    }

    // From now on writes go through a queue (before the stream is shared).
    void QueueSends() { sendQueue_ = std::make_unique<RoxSendQueue>(socket_.Descriptor(), GetPeerUrl()); }

    std::string GetLocalUrl() const override { return "local://unknown"; }
    std::string GetPeerUrl() const override { return "local://unknown"; }
    size_t Read(void* buffer, size_t n, int silenceMs) override { return socket_.Read(buffer, n, silenceMs); }
    size_t Write(const void* buffer, size_t n) override {
        return sendQueue_ ? sendQueue_->Write(buffer, n) : socket_.Write(buffer, n);
    }

protected:
    void CloseObject() override {
        if (sendQueue_) sendQueue_->Close();
        else socket_.Shutdown();
    }

private:
    osl::StreamSocket socket_;
    std::unique_ptr<RoxSendQueue> sendQueue_;
};
