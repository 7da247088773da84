// A stream over a TCP socket; its URLs are "rox://" with the numeric host
// and the port of each end.
#pragma once

#include "platform/osl/stream_socket.h"
#include "rox/RoxStream.h"

class RoxSocketStream : public RoxStream {
public:
    explicit RoxSocketStream(osl::StreamSocket socket) : socket_(std::move(socket)) {}

    std::string GetLocalUrl() const override;
    std::string GetPeerUrl() const override;
    size_t Read(void* buffer, size_t n, int silenceMs) override;
    size_t Write(const void* buffer, size_t n) override;

protected:
    void CloseObject() override { socket_.Shutdown(); }

private:
    osl::StreamSocket socket_;
};
