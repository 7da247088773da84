// A stream over one end of a local socket pair that keeps every write it
// makes, so a test sees how a message left (one write or several) and its
// bytes, and which thread read what came; the other end is the test's raw
// peer.
#pragma once

#include "platform/osl/stream_socket.h"
#include "rox/RoxStream.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RoxRecordingStream : public RoxStream {
public:
    explicit RoxRecordingStream(osl::StreamSocket socket) : socket_(std::move(socket)) {}

    std::string GetLocalUrl() const override { return "test://local"; }
    std::string GetPeerUrl() const override { return "test://peer"; }
    size_t Read(void* buffer, size_t n, int silenceMs) override {
        const size_t got = socket_.Read(buffer, n, silenceMs);
        if (got > 0) {
            std::lock_guard<std::mutex> lock(lock_);
            readers_.push_back(std::this_thread::get_id());
        }
        return got;
    }
    int GetWaitHandle() const override { return socket_.Descriptor(); }
    size_t Write(const void* buffer, size_t n) override {
        {
            std::lock_guard<std::mutex> lock(lock_);
            const auto* p = static_cast<const uint8_t*>(buffer);
            writes_.emplace_back(p, p + n);
            writers_.push_back(std::this_thread::get_id());
        }
        return socket_.Write(buffer, n);
    }

    std::vector<std::vector<uint8_t>> Writes() {
        std::lock_guard<std::mutex> lock(lock_);
        return writes_;
    }

    // The thread that made each write.
    std::vector<std::thread::id> Writers() {
        std::lock_guard<std::mutex> lock(lock_);
        return writers_;
    }

    // The thread that made each read that got bytes.
    std::vector<std::thread::id> Readers() {
        std::lock_guard<std::mutex> lock(lock_);
        return readers_;
    }

protected:
    void CloseObject() override { socket_.Shutdown(); }

private:
    osl::StreamSocket socket_;
    std::mutex lock_;
    std::vector<std::vector<uint8_t>> writes_;
    std::vector<std::thread::id> writers_;
    std::vector<std::thread::id> readers_;
};
