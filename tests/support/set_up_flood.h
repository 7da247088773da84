// A flood of unfinished set-ups from one loopback address: a number of
// peers, each with one connection at a time that sends the client's
// handshake and never answers what the server asks next, connecting again
// as soon as the server closes it. One thread runs them all.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/stalled_set_up.h"

namespace test_support {

class SetUpFlood {
public:
    using Clock = std::chrono::steady_clock;

    SetUpFlood(std::string from, uint16_t port, size_t peers) : from_(std::move(from)), port_(port), peers_(peers) {
        thread_ = std::thread([this] { Run(); });
    }
    ~SetUpFlood() {
        running_.store(false);
        thread_.join();
    }
    SetUpFlood(const SetUpFlood&) = delete;
    SetUpFlood& operator=(const SetUpFlood&) = delete;

    // Connections the server closed, each followed by a new one.
    size_t Reconnections() const { return reconnections_.load(); }

private:
    void Run() {
        std::vector<std::unique_ptr<StalledSetUp>> peers(peers_);
        while (running_.load()) {
            for (std::unique_ptr<StalledSetUp>& peer : peers) {
                const Clock::time_point now = Clock::now();
                if (peer && !peer->Closed(now)) continue;
                if (peer) reconnections_.fetch_add(1);
                peer = std::make_unique<StalledSetUp>();
                // One that could not connect is tried again next round.
                if (!peer->Start(from_, port_, now + std::chrono::seconds(2))) peer.reset();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const std::string from_;
    const uint16_t port_;
    const size_t peers_;
    std::atomic<bool> running_{true};
    std::atomic<size_t> reconnections_{0};
    std::thread thread_;
};

}  // namespace test_support
