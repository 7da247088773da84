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
#include "tests/rox/RoxSilenceLimit.h"
#include "tests/rox/RoxTestFactory.h"
#include "tests/support/stalled_set_up.h"
#include "platform/tools/diagnostics.h"

#include <arpa/inet.h>
#include <cstdio>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The local URL of the client's stream on a registered connection.
std::string ClientEnd(RoxConnection* connection) {
    return connection->GetEngine()->GetTransport()->GetStream()->GetLocalUrl();
}

std::string ServedPeer(RoxEnvironment* served) { return served->GetSocket()->GetPeerUrl(); }

using test_support::StalledSetUp;
using Clock = std::chrono::steady_clock;

// A peer that goes as far into its set-up as a test says: it sends the
// handshake record from a loopback address of its choice, waits for the
// server's question after the handshake's answer, and may begin to answer.
// Every wait has a long receive timeout, so a fault fails instead of hanging.
class SetUpPeer {
public:
    bool Start(const std::string& from, uint16_t port) {
        socket_ = osl::StreamSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int fd = socket_.Descriptor();
        if (fd < 0) return false;
        const timeval wait{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr(from.c_str());
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = inet_addr("127.0.0.1");
        static constexpr uint8_t kHello[12] = {0x0A, 0x05, 0x24, 0xF5, 0x80, 0x03, 0x02, 0x03, 0x02, 0x08, 0x00, 0x7F};
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
               ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 &&
               ::send(fd, kHello, sizeof kHello, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kHello);
    }
    // Reads the handshake's answer and the first byte the server sends after
    // it: the server has asked.
    bool Asked() {
        uint8_t bytes[13];
        return ::recv(socket_.Descriptor(), bytes, sizeof bytes, MSG_WAITALL) == static_cast<ssize_t>(sizeof bytes);
    }
    // Sends the first byte of an answer and waits until the server's end
    // has taken it in.
    bool BeginsToAnswer() {
        const uint8_t first = 0x0A;
        if (::send(socket_.Descriptor(), &first, 1, MSG_NOSIGNAL) != 1) return false;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            tcp_info info{};
            socklen_t length = sizeof info;
            if (::getsockopt(socket_.Descriptor(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
            if (info.tcpi_bytes_acked >= 13) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Whether the server closed the connection: the end of the stream comes
    // after what the server sent before it, waited for when expected.
    bool Closed(bool expected) {
        uint8_t bytes[4096];
        for (;;) {
            const ssize_t got = ::recv(socket_.Descriptor(), bytes, sizeof bytes, expected ? 0 : MSG_DONTWAIT);
            if (got == 0) return true;
            if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }

private:
    osl::StreamSocket socket_;
};

// The broker's drop reports, as they come.
class DropReports {
public:
    DropReports() {
        tools::SetDiagnosticSink([this](tools::DiagnosticLevel, std::string_view component, std::string_view text) {
            if (component != "RoxBroker") return;
            std::lock_guard<std::mutex> hold(lock_);
            texts_.emplace_back(text);
        });
    }
    ~DropReports() { tools::SetDiagnosticSink(nullptr); }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> hold(lock_);
        return texts_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> texts_;
};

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
        {"rox://[::1]:7540", "::1", 7540},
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

// Peers stopped in their set-up from one address, far more than the broker
// keeps, one right after another: the acceptor never waits for them, those
// past the address's places wait or are closed, and a client from another
// address is taken while they are still under way, long before their
// silence limit, which is set far off so it cannot be what freed the way.
// Set-ups that owe the server give way to waiting ones in time, till only
// the address's places' worth are left.
TEST_F(RoxBrokerTest, StalledSetUpsFromOneAddressKeepNoOtherAddressOut) {
    const RoxSilenceLimit silence(120000);
    DropReports reports;
    Listen();
    const uint16_t port = broker_->GetBoundAddress().Port();
    constexpr size_t kStalled = 128;
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + std::chrono::seconds(30);
    std::vector<std::unique_ptr<StalledSetUp>> stalled;
    size_t connected = 0;
    for (size_t i = 0; i < kStalled; ++i) {
        stalled.push_back(std::make_unique<StalledSetUp>());
        if (!stalled.back()->Start("127.0.0.2", port, deadline)) continue;
        // Taken in before the next comes, so their order is the broker's.
        while (broker_->CountAdmitted() <= i && Clock::now() < deadline) std::this_thread::yield();
        ++connected;
    }
    EXPECT_EQ(connected, kStalled);

    std::promise<std::unique_ptr<RoxEnvironment>> taken;
    std::future<std::unique_ptr<RoxEnvironment>> served = taken.get_future();
    std::thread waiter([&] { taken.set_value(std::unique_ptr<RoxEnvironment>(ROX_waitForRequest(nullptr, broker_))); });
    const Clock::time_point connecting = Clock::now();
    RoxEnvironment client(0);
    RoxConnection* connection = client.RegisterServer(Url());
    const bool inTime = served.wait_until(Clock::now() + std::chrono::seconds(30)) == std::future_status::ready;
    const auto ms = [](Clock::duration d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf("  %zu stalled set-ups made in %lld ms; the client was taken %lld ms after it connected\n", kStalled,
                ms(connecting - started), ms(Clock::now() - connecting));
    if (!inTime) broker_->Stop();
    std::unique_ptr<RoxEnvironment> environment = served.get();
    waiter.join();
    ASSERT_TRUE(inTime);
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(ServedPeer(environment.get()), ClientEnd(connection));

    // All but the places' worth are closed; those stay under way.
    const size_t kept = RoxBroker::kMaxSetUpsPerAddress;
    const Clock::time_point closing = Clock::now() + std::chrono::seconds(20);
    std::vector<bool> closed(kStalled, false);
    size_t closedCount = 0;
    while (closedCount < kStalled - kept && Clock::now() < closing) {
        for (size_t i = 0; i < kStalled; ++i) {
            if (!closed[i] && stalled[i]->Closed(Clock::now())) {
                closed[i] = true;
                ++closedCount;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(closedCount, kStalled - kept);
    size_t open = 0;
    for (size_t i = 0; i < kStalled; ++i) {
        if (!closed[i] && !stalled[i]->Closed(Clock::now())) ++open;
    }
    EXPECT_EQ(open, kept);
    // The drops and the waits are each reported once per address and
    // interval, with their count.
    const std::vector<std::string> texts = reports.Texts();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
    const size_t most = 1 + static_cast<size_t>(seconds / RoxBroker::kDropReportInterval.count());
    std::vector<std::string> drops;
    std::vector<std::string> waits;
    for (const std::string& text : texts) {
        (text.find(" wait for a set-up place") != std::string::npos ? waits : drops).push_back(text);
    }
    ASSERT_FALSE(drops.empty());
    ASSERT_FALSE(waits.empty());
    EXPECT_LE(drops.size(), 2 * most);  // closed in their set-up, or while waiting
    EXPECT_LE(waits.size(), most);
    EXPECT_EQ(waits.front().rfind("1 connection(s) from 127.0.0.2 wait for a set-up place", 0), 0u) << waits.front();
    EXPECT_EQ(drops.front().rfind("1 connection(s) from 127.0.0.2 closed", 0), 0u) << drops.front();
}

// A set-up whose peer has begun to answer the server's question waits for
// the server, not for its peer: newer set-ups from its address whose peers
// stay silent after the question give way first, however many come.
TEST_F(RoxBrokerTest, ASetUpThatAnsweredOutlivesNewerSilentOnesFromItsAddress) {
    const RoxSilenceLimit silence(120000);
    const DropReports quiet;
    Listen();
    const uint16_t port = broker_->GetBoundAddress().Port();
    SetUpPeer answering;
    ASSERT_TRUE(answering.Start("127.0.0.2", port));
    ASSERT_TRUE(answering.Asked());
    ASSERT_TRUE(answering.BeginsToAnswer());
    constexpr size_t kSilent = 2 * RoxBroker::kMaxSetUpsPerAddress;
    std::vector<std::unique_ptr<SetUpPeer>> silent;
    for (size_t i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<SetUpPeer>());
        // Each is asked before the next comes, so each owes when it counts.
        ASSERT_TRUE(silent.back()->Start("127.0.0.2", port));
        ASSERT_TRUE(silent.back()->Asked()) << i;
    }
    EXPECT_FALSE(answering.Closed(false));
    // The answering one kept one place: the newest silent ones hold the rest.
    for (size_t i = 0; i < kSilent; ++i) {
        const bool dropped = i < kSilent - (RoxBroker::kMaxSetUpsPerAddress - 1);
        EXPECT_EQ(silent[i]->Closed(dropped), dropped) << i;
    }
}

// Past the limit in all, a new set-up from a fresh address closes the
// oldest set-up of the addresses that hold the most, and nothing else.
TEST_F(RoxBrokerTest, PastTheLimitInAllTheAddressHoldingTheMostGivesWay) {
    constexpr size_t kPerAddress = RoxBroker::kMaxSetUpsPerAddress;
    constexpr size_t kAddresses = RoxBroker::kMaxSetUps / kPerAddress;
    struct Case {
        const char* what;
        size_t rounds;  // one set-up of each address per round, oldest first
        bool lastFill;  // then one more address fills its places
        size_t closed;  // the set-up that goes, in the order they came
    };
    const Case cases[] = {
        {"the address that came last holds the most", kPerAddress - 1, true, (kPerAddress - 1) * kAddresses},
        {"all hold as many", kPerAddress, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RoxSilenceLimit silence(120000);
        const DropReports quiet;
        Listen();
        const uint16_t port = broker_->GetBoundAddress().Port();
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        std::vector<std::string> order;
        for (size_t round = 0; round < c.rounds; ++round) {
            // Named backwards, so the order they came is not their names'.
            for (size_t a = 0; a < kAddresses; ++a) order.push_back("127.0.2." + std::to_string(kAddresses - a));
        }
        if (c.lastFill) order.insert(order.end(), kPerAddress, "127.0.4.1");
        ASSERT_EQ(order.size(), RoxBroker::kMaxSetUps);
        std::vector<std::unique_ptr<StalledSetUp>> peers;
        for (const std::string& from : order) {
            peers.push_back(std::make_unique<StalledSetUp>());
            ASSERT_TRUE(peers.back()->Start(from, port, deadline));
            ASSERT_TRUE(peers.back()->Answered(deadline));
        }
        StalledSetUp fresh;
        ASSERT_TRUE(fresh.Start("127.0.3.1", port, deadline));
        ASSERT_TRUE(fresh.Answered(deadline));
        const Clock::time_point closing = Clock::now() + std::chrono::seconds(10);
        for (size_t i = 0; i < peers.size(); ++i) {
            EXPECT_EQ(peers[i]->Closed(i == c.closed ? closing : Clock::now()), i == c.closed) << i;
        }
        EXPECT_EQ(ROX_destroyBroker(nullptr, broker_), 1);
        broker_ = nullptr;
    }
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
