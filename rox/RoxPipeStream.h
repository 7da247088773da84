// A stream over a local pipe; both of its URLs are "local://unknown".
#pragma once

#include "platform/osl/stream_socket.h"
#include "rox/RoxStream.h"

class RoxPipeStream : public RoxStream {
public:
    explicit RoxPipeStream(osl::StreamSocket socket) : socket_(std::move(socket)) {}

    std::string GetLocalUrl() const override { return "local://unknown"; }
    std::string GetPeerUrl() const override { return "local://unknown"; }
    size_t Read(void* buffer, size_t n, int silenceMs) override { return socket_.Read(buffer, n, silenceMs); }
    size_t Write(const void* buffer, size_t n) override { return socket_.Write(buffer, n); }

protected:
    void CloseObject() override { socket_.Shutdown(); }

private:
    osl::StreamSocket socket_;
};
