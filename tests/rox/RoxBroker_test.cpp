#include "rox/RoxBroker.h"

#include "platform/osl/stream_socket.h"
#include "rox/RoxConnection.h"
#include "rox/RoxContext.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxProgram.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSelfConnection.h"
#include "rox/RoxStream.h"
#include "rox/RoxTransport.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/rox/RoxTestFactory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

// The local URL of the client's stream on a registered connection.
std::string ClientEnd(RoxConnection* connection) {
    return connection->GetEngine()->GetTransport()->GetStream()->GetLocalUrl();
}

std::string ServedPeer(RoxEnvironment* served) { return served->GetSocket()->GetPeerUrl(); }

class RoxBrokerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RoxCalculator::Register(); }

    void SetUp() override {
        RoxConnection* self = template_.RegisterSelfAsServer();
        const RoxIfc factory = factory_.Ifc();
        ASSERT_EQ(template_.RegisterFactory("calc", &factory, self), 1);
    }

    RoxBroker* Listen(uint32_t flags = 0) {
        broker_ = ROX_createBroker(&template_, "rox://127.0.0.1:0", flags);
        EXPECT_NE(broker_, nullptr);
        return broker_;
    }
    std::string Url() const {
        return "rox://127.0.0.1:" + std::to_string(broker_->GetBoundAddress().Port());
    }
    void TearDown() override {
        if (broker_) {
            EXPECT_EQ(ROX_destroyBroker(nullptr, broker_), 1);
        }
    }

    RoxTestFactory factory_;
    RoxEnvironment template_{0};
    RoxBroker* broker_ = nullptr;
};

TEST(RoxBrokerAddressTest, TheUrlNamesWhatIsBound) {
    struct Case {
        const char* url;
        std::optional<std::string> host;
        uint16_t port;
    };
    const Case cases[] = {
        {"rox://somehost", "127.0.0.1", 8125},
        {"rox://", "127.0.0.1", 8125},
        {"rox://10.1.2.3", "10.1.2.3", 8125},
        {"rox://*:7000", "127.0.0.1", 7000},
        {"rox://server.example:7001", "127.0.0.1", 7001},
        {"rox://10.1.2.3:99", "10.1.2.3", 99},
        {"rox://h:x", std::nullopt, 0},
        {"rox://h:70000", std::nullopt, 0},
        {"rox://h:-1", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<osl::SocketAddress> address = RoxBroker::ListenAddress(RoxUrl::Parse(c.url));
        ASSERT_EQ(address.has_value(), c.host.has_value());
        if (!address) continue;
        EXPECT_EQ(address->GetHostName(), *c.host);
        EXPECT_EQ(address->Port(), c.port);
    }
}

TEST_F(RoxBrokerTest, AnUnknownSchemeGivesNull) {
    for (const char* url : {"ftp://127.0.0.1:0", "java://127.0.0.1:0", "", "ROX://127.0.0.1:0"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(ROX_createBroker(&template_, url, 0), nullptr);
    }
    EXPECT_EQ(ROX_createBroker(nullptr, "rox://127.0.0.1:0", 0), nullptr);
    EXPECT_EQ(ROX_waitForRequest(nullptr, nullptr), nullptr);
}

TEST_F(RoxBrokerTest, AServedClientCallsTheTemplatesFactory) {
    Listen();
    std::thread server([&] {
        RoxEnvironment* served = ROX_waitForRequest(nullptr, broker_);
        ASSERT_NE(served, nullptr);
        while (ROX_hasAnyConnection(served)) (void)ROX_dispatch(served, 1);
        ROX_destroy(served);
    });
    {
        RoxEnvironment client(0);
        RoxConnection* connection = client.RegisterServer(Url());
        ASSERT_NE(connection, nullptr);
        RoxIfc proxy{nullptr, nullptr};
        ASSERT_EQ(client.CreateObject(connection, "calc", &RoxCalculator::kKey, &proxy), 1);
        int32_t a = 2, b = 3, sum = 0;
        void* values[] = {&a, &b, &sum};
        EXPECT_EQ(ROX_request(static_cast<RoxContext*>(proxy.object), RoxCalculator::kAdd, 0, values,
                              RoxCalculator::kAddCall, 3),
                  1);
        EXPECT_EQ(sum, 5);
        EXPECT_EQ(factory_.lastName, "calc");
        RoxReleaseIfc(proxy);
    }
    server.join();
}

TEST_F(RoxBrokerTest, TwoClientsWaitThenTheFirstIsTaken) {
    Listen();
    RoxEnvironment first(0), second(0);
    RoxConnection* one = first.RegisterServer(Url());
    RoxConnection* two = second.RegisterServer(Url());
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    std::unique_ptr<RoxEnvironment> served(ROX_waitForRequest(nullptr, broker_));
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(ServedPeer(served.get()), ClientEnd(one));
    std::unique_ptr<RoxEnvironment> next(ROX_waitForRequest(nullptr, broker_));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ServedPeer(next.get()), ClientEnd(two));
}

TEST_F(RoxBrokerTest, DestroyingWakesEveryWaiterWithNull) {
    Listen();
    RoxEnvironment* got[2] = {&template_, &template_};
    std::thread waiters[2];
    for (int i = 0; i < 2; ++i) waiters[i] = std::thread([&, i] { got[i] = ROX_waitForRequest(nullptr, broker_); });
    while (broker_->CountWaiters() < 2) std::this_thread::yield();
    EXPECT_EQ(ROX_destroyBroker(nullptr, broker_), 1);
    broker_ = nullptr;
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(got[0], nullptr);
    EXPECT_EQ(got[1], nullptr);
}

TEST_F(RoxBrokerTest, StoppingWakesTheWaiterAndTheWaiterDestroysTheBroker) {
    Listen();
    RoxEnvironment* got = &template_;
    std::thread waiter([&] {
        got = ROX_waitForRequest(nullptr, broker_);
        // Stopped, later calls give null at once too.
        EXPECT_EQ(ROX_waitForRequest(nullptr, broker_), nullptr);
    });
    while (broker_->CountWaiters() < 1) std::this_thread::yield();
    EXPECT_EQ(ROX_stopBroker(nullptr, broker_), 1);
    waiter.join();
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(ROX_stopBroker(nullptr, nullptr), 0);
}

TEST_F(RoxBrokerTest, ClosingAServedConnectionEndsItsDispatching) {
    Listen();
    RoxEnvironment client(0);
    ASSERT_NE(client.RegisterServer(Url()), nullptr);
    std::unique_ptr<RoxEnvironment> served(ROX_waitForRequest(nullptr, broker_));
    ASSERT_NE(served, nullptr);
    std::thread dispatcher([&] {
        while (ROX_hasAnyConnection(served.get())) (void)ROX_dispatch(served.get(), -1);
    });
    EXPECT_EQ(ROX_closeConnection(served.get()), 1);
    dispatcher.join();
    EXPECT_EQ(ROX_hasAnyConnection(served.get()), 0);
    EXPECT_EQ(ROX_closeConnection(nullptr), 0);
}

TEST_F(RoxBrokerTest, APeerFindsOnlyTheOfferedNames) {
    const RoxIfc factory = factory_.Ifc();
    ASSERT_EQ(template_.RegisterFactory("hidden", &factory, template_.RegisterSelfAsServer()), 1);
    const char* offered[] = {"calc"};
    ASSERT_EQ(ROX_offerServices(&template_, offered, 1), 1);
    Listen();
    std::thread server([&] {
        RoxEnvironment* served = ROX_waitForRequest(nullptr, broker_);
        ASSERT_NE(served, nullptr);
        while (ROX_hasAnyConnection(served)) (void)ROX_dispatch(served, 1);
        ROX_destroy(served);
    });
    {
        RoxEnvironment client(0);
        RoxConnection* connection = client.RegisterServer(Url());
        ASSERT_NE(connection, nullptr);
        RoxIfc proxy{nullptr, nullptr};
        EXPECT_EQ(client.CreateObject(connection, "hidden", &RoxCalculator::kKey, &proxy), 0);
        ASSERT_EQ(client.CreateObject(connection, "calc", &RoxCalculator::kKey, &proxy), 1);
        RoxReleaseIfc(proxy);
    }
    server.join();
    EXPECT_EQ(ROX_offerServices(nullptr, offered, 1), 0);
}

TEST_F(RoxBrokerTest, AClientSilentInItsHandshakeDoesNotStopTheNext) {
    Listen();
    osl::StreamSocket silent;
    ASSERT_EQ(osl::StreamSocket::Connect(broker_->GetBoundAddress(), silent), 0);
    RoxEnvironment client(0);
    RoxConnection* connection = client.RegisterServer(Url());
    ASSERT_NE(connection, nullptr);
    std::unique_ptr<RoxEnvironment> served(ROX_waitForRequest(nullptr, broker_));
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(ServedPeer(served.get()), ClientEnd(connection));
    // Destruction does not wait for the silent one either.
}

TEST_F(RoxBrokerTest, DestroyingClosesClientsNotTaken) {
    Listen();
    RoxTransport client;
    ASSERT_TRUE(client.Connect(Url(), false));
    EXPECT_EQ(ROX_destroyBroker(nullptr, broker_), 1);
    broker_ = nullptr;
    // The broker's end is gone: after what its set-up had sent already, the
    // client reads the end of the stream.
    uint8_t bytes[256];
    size_t total = 0;
    size_t got = 0;
    while ((got = client.GetStream()->Read(bytes, sizeof bytes, RoxStream::kNoLimit)) != 0 && total < 4096) total += got;
    EXPECT_EQ(got, 0u);
    EXPECT_LT(total, 4096u);
}

// A peer from another loopback address than 127.0.0.1 is closed unanswered
// under the local-peers flag.
TEST_F(RoxBrokerTest, LocalPeersOnlyRefusesOtherAddresses) {
    Listen(RoxBroker::kLocalPeersOnly);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    osl::StreamSocket other(fd);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = inet_addr("127.0.0.2");
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
    ASSERT_EQ(::connect(fd, broker_->GetBoundAddress().Data(), broker_->GetBoundAddress().Length()), 0);
    const uint8_t hello[12] = {0x05, 0x24, 0xF5, 0x80, 2, 2, 0, 0x7F, 0, 0, 0, 0};
    (void)other.Write(hello, sizeof hello);
    uint8_t answer[12];
    EXPECT_EQ(other.Read(answer, sizeof answer), 0u);

    RoxEnvironment client(0);
    RoxConnection* connection = client.RegisterServer(Url());
    ASSERT_NE(connection, nullptr);
    std::unique_ptr<RoxEnvironment> served(ROX_waitForRequest(nullptr, broker_));
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(ServedPeer(served.get()), ClientEnd(connection));
}

TEST_F(RoxBrokerTest, LocalPipesServeTheirClients) {
    const std::string name = "tw-broker-" + std::to_string(::getpid());
    for (const std::string& suffix : {std::string(), std::string(":nouser")}) {
        const std::string url = "local://" + name + suffix;
        SCOPED_TRACE(url);
        broker_ = ROX_createBroker(&template_, url.c_str(), 0);
        ASSERT_NE(broker_, nullptr);
        RoxEnvironment client(0);
        RoxConnection* connection = client.RegisterServer(url);
        ASSERT_NE(connection, nullptr);
        std::unique_ptr<RoxEnvironment> served(ROX_waitForRequest(nullptr, broker_));
        ASSERT_NE(served, nullptr);
        EXPECT_EQ(ROX_destroyBroker(nullptr, broker_), 1);
        broker_ = nullptr;
    }
}

TEST_F(RoxBrokerTest, AHandOverWithoutASocketEndsWaiting) {
    broker_ = ROX_createBroker(&template_, "rox://127.0.0.1:0", RoxBroker::kHandedSocket);
    ASSERT_NE(broker_, nullptr);
    EXPECT_EQ(ROX_waitForRequest(nullptr, broker_), nullptr);
}

// The child takes the socket its parent hands it through a broker.
TEST_F(RoxBrokerTest, AHandedSocketIsServed) {
    RoxProgram::SetFolder(TW_ROX_TEST_BIN);
    {
        RoxEnvironment parent(0);
        RoxConnection* child = parent.RegisterServer("exe://rox_test_child broker");
        ASSERT_NE(child, nullptr);
        RoxIfc proxy{nullptr, nullptr};
        ASSERT_EQ(parent.CreateObject(child, "calc", &RoxCalculator::kKey, &proxy), 1);
        int32_t a = 40, b = 2, sum = 0;
        void* values[] = {&a, &b, &sum};
        EXPECT_EQ(ROX_request(static_cast<RoxContext*>(proxy.object), RoxCalculator::kAdd, 0, values,
                              RoxCalculator::kAddCall, 3),
                  1);
        EXPECT_EQ(sum, 42);
        RoxReleaseIfc(proxy);
    }
    RoxProgram::SetFolder({});
}

}  // namespace
