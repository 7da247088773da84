#include "rox/RoxRemoteConnection.h"

#include "platform/osl/tcp_acceptor.h"
#include "rox/Rik.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxRequest.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/rox/RoxTestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

class RoxRemoteConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RoxCalculator::Register(); }

    int Add(const RoxIfc& proxy, int32_t a, int32_t b, int32_t* sum) {
        void* values[] = {&a, &b, sum};
        return ROX_request(static_cast<RoxContext*>(proxy.object), RoxCalculator::kAdd, 0, values,
                           RoxCalculator::kAddCall, 3);
    }

    RoxTestServer server_;
};

TEST_F(RoxRemoteConnectionTest, AnObjectOfThePeerIsFoundByNameAndCalled) {
    auto client = std::make_unique<RoxEnvironment>(RoxEnvironment::kLocalOnly);
    RoxConnection* connection = client->RegisterServer(server_.Url());
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->IsOpen());  // a remote server stays connected after the probe
    EXPECT_EQ(client->HasAnyConnection(), 1);
    EXPECT_STREQ(client->GetLocalHostName(), "127.0.0.1");

    RoxIfc proxy{nullptr, nullptr};
    ASSERT_EQ(client->CreateObject(nullptr, "calc", &RoxCalculator::kKey, &proxy), 1);
    EXPECT_EQ(proxy.methodTable, RoxCalculator::kProxyTable);
    int32_t sum = 0;
    EXPECT_EQ(Add(proxy, 20, 22, &sum), 1);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(server_.GetFactory().calculator.calls, 1);
    EXPECT_EQ(server_.GetFactory().lastName, "calc");

    RoxIfc none{nullptr, nullptr};
    EXPECT_EQ(client->CreateObject(connection, "nothing", &RoxCalculator::kKey, &none), 0);
    EXPECT_EQ(none.object, nullptr);
    client.reset();
}

TEST_F(RoxRemoteConnectionTest, NoLockIsHeldWhileThePeerIsAsked) {
    auto client = std::make_unique<RoxEnvironment>(RoxEnvironment::kLocalOnly);
    ASSERT_NE(client->RegisterServer(server_.Url()), nullptr);
    RoxTestFactory local;
    int registered = -1;
    // Runs in the server while the client waits for the peer's answer.
    server_.GetFactory().hook = [&] {
        std::thread other([&] {
            const RoxIfc factory = local.Ifc();
            registered = client->RegisterFactory("local", &factory, nullptr);
        });
        other.join();
    };
    RoxIfc proxy{nullptr, nullptr};
    ASSERT_EQ(client->CreateObject(nullptr, "calc", &RoxCalculator::kKey, &proxy), 1);
    EXPECT_EQ(registered, 1);
    client.reset();
    EXPECT_EQ(local.Held(), 0);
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
