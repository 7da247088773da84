#include "rox/RoxRemoteConnection.h"

#include "platform/osl/tcp_acceptor.h"
#include "rox/Rik.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSelfConnection.h"
#include "rox/RoxSocketStream.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/rox/RoxTestFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const Rik kCalculatorKey = {0x5A1C0001, 0x0001, 0x0002, {9, 8, 7, 6, 5, 4, 3, 2}};

// A server process in the test's own: an environment whose self connection
// offers the factory under "calc"; every accepted client is served by a
// clone of it on a thread that dispatches until the client goes.
class RoxServer {
public:
    RoxServer() {
        RoxConnection* self = served_.RegisterSelfAsServer();
        const RoxIfc factory = factory_.Ifc();
        (void)served_.RegisterFactory("calc", &factory, self);
        const int started = acceptor_.Start(osl::SocketAddress::FromNumericHost("127.0.0.1", 0), 4,
                                            [this](osl::StreamSocket socket, const osl::SocketAddress&) {
                                                Serve(std::move(socket));
                                            });
        EXPECT_EQ(started, 0);
    }
    ~RoxServer() {
        acceptor_.Stop();
        std::lock_guard<std::mutex> hold(lock_);
        for (std::thread& client : clients_) client.join();
    }

    std::string Url() const { return "rox://127.0.0.1:" + std::to_string(acceptor_.Address().Port()); }
    RoxTestFactory& GetFactory() { return factory_; }

private:
    void Serve(osl::StreamSocket socket) {
        auto stream = std::make_unique<RoxSocketStream>(std::move(socket));
        std::lock_guard<std::mutex> hold(lock_);
        clients_.emplace_back([this, stream = std::move(stream)]() mutable {
            std::unique_ptr<RoxEnvironment> client = RoxEnvironment::Clone(served_, std::move(stream));
            while (client->HasAnyConnection()) (void)client->Dispatch(1);
        });
    }

    RoxTestFactory factory_;
    RoxEnvironment served_{0};
    osl::TcpAcceptor acceptor_;
    std::mutex lock_;
    std::vector<std::thread> clients_;  // guarded by lock_
};

class RoxRemoteConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ROX_registerInterface(&kCalculatorKey, RoxCalculator::kProxyTable, RoxCalculator::Dispatch);
    }

    int Add(const RoxIfc& proxy, int32_t a, int32_t b, int32_t* sum) {
        void* values[] = {&a, &b, sum};
        return ROX_request(static_cast<RoxContext*>(proxy.object), RoxCalculator::kAdd, 0, values,
                           RoxCalculator::kAddCall, 3);
    }

    RoxServer server_;
};

TEST_F(RoxRemoteConnectionTest, AnObjectOfThePeerIsFoundByNameAndCalled) {
    auto client = std::make_unique<RoxEnvironment>(RoxEnvironment::kLocalOnly);
    RoxConnection* connection = client->RegisterServer(server_.Url());
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->IsOpen());  // a remote server stays connected after the probe
    EXPECT_EQ(client->HasAnyConnection(), 1);
    EXPECT_STREQ(client->GetLocalHostName(), "127.0.0.1");

    RoxIfc proxy{nullptr, nullptr};
    ASSERT_EQ(client->CreateObject(nullptr, "calc", &kCalculatorKey, &proxy), 1);
    EXPECT_EQ(proxy.methodTable, RoxCalculator::kProxyTable);
    int32_t sum = 0;
    EXPECT_EQ(Add(proxy, 20, 22, &sum), 1);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(server_.GetFactory().calculator.calls, 1);
    EXPECT_EQ(server_.GetFactory().lastName, "calc");

    RoxIfc none{nullptr, nullptr};
    EXPECT_EQ(client->CreateObject(connection, "nothing", &kCalculatorKey, &none), 0);
    EXPECT_EQ(none.object, nullptr);
    client.reset();
}

TEST_F(RoxRemoteConnectionTest, NobodyListeningMakesNoServer) {
    RoxEnvironment client(0);
    osl::TcpAcceptor closed;
    ASSERT_EQ(closed.Start(osl::SocketAddress::FromNumericHost("127.0.0.1", 0), 1,
                           [](osl::StreamSocket, const osl::SocketAddress&) {}),
              0);
    const std::string url = "rox://127.0.0.1:" + std::to_string(closed.Address().Port());
    closed.Stop();
    EXPECT_EQ(client.RegisterServer(url), nullptr);
    EXPECT_EQ(client.HasAnyConnection(), 0);
}

}  // namespace
