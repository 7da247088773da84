// A server process in the test's own: an environment whose self connection
// offers a factory under "calc"; every accepted client is served by a clone
// of it on a thread that dispatches until the client goes.
#pragma once

#include "platform/osl/tcp_acceptor.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxSelfConnection.h"
#include "rox/RoxSocketStream.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/rox/RoxTestFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RoxTestServer {
public:
    // With answer false every client is counted and dropped before the
    // handshake.
    explicit RoxTestServer(bool answer = true) : answer_(answer) {
        RoxConnection* self = served_.RegisterSelfAsServer();
        const RoxIfc factory = factory_.Ifc();
        (void)served_.RegisterFactory("calc", &factory, self);
        const int started = acceptor_.Start(osl::SocketAddress::FromNumericHost("127.0.0.1", 0), 4,
                                            [this](osl::StreamSocket socket, const osl::SocketAddress&) {
                                                ++accepted_;
                                                if (answer_) Serve(std::move(socket));
                                            });
        EXPECT_EQ(started, 0);
    }
    ~RoxTestServer() {
        Finish();
        EXPECT_EQ(factory_.Held(), 1);  // the clones gave theirs back
    }
    RoxTestServer(const RoxTestServer&) = delete;
    RoxTestServer& operator=(const RoxTestServer&) = delete;

    // Stops accepting and waits until every client served so far has gone:
    // a clone releases what its client held on its own thread, so objects
    // a test handed the server live until this returns.
    void Finish() {
        acceptor_.Stop();
        std::lock_guard<std::mutex> hold(lock_);
        for (std::thread& client : clients_) client.join();
        clients_.clear();
    }

    std::string Url() const { return "rox://127.0.0.1:" + std::to_string(acceptor_.Address().Port()); }
    RoxTestFactory& GetFactory() { return factory_; }
    RoxEnvironment& GetServed() { return served_; }
    int GetAccepted() const { return accepted_.load(); }

private:
    void Serve(osl::StreamSocket socket) {
        auto stream = std::make_unique<RoxSocketStream>(std::move(socket));
        std::lock_guard<std::mutex> hold(lock_);
        clients_.emplace_back([this, stream = std::move(stream)]() mutable {
            std::unique_ptr<RoxEnvironment> client = RoxEnvironment::Clone(served_, std::move(stream));
            while (client->HasAnyConnection()) (void)client->Dispatch(1);
        });
    }

    const bool answer_;
    std::atomic<int> accepted_{0};
    RoxTestFactory factory_;
    RoxEnvironment served_{0};
    osl::TcpAcceptor acceptor_;
    std::mutex lock_;
    std::vector<std::thread> clients_;  // guarded by lock_
};
