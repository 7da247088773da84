#include "platform/osl/stream_socket.h"
#include "platform/osl/tcp_acceptor.h"

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(StreamSocket, ReadTakesExactlyWhatWasAskedAcrossWrites) {
    osl::StreamSocket a, b;
    ASSERT_EQ(osl::StreamSocket::Pair(a, b), 0);
    EXPECT_EQ(a.Write("abc", 3), 3u);
    EXPECT_EQ(a.Write("defg", 4), 4u);
    char got[6] = {};
    EXPECT_EQ(b.Read(got, 6), 6u);
    EXPECT_EQ(std::string(got, 6), "abcdef");
}

TEST(StreamSocket, ShortReadAtEndOfStreamAndAfterSilence) {
    osl::StreamSocket a, b;
    ASSERT_EQ(osl::StreamSocket::Pair(a, b), 0);
    char got[8];
    ASSERT_EQ(a.Write("xy", 2), 2u);
    // The peer stays silent after two bytes: a short limit gives them back.
    EXPECT_EQ(b.Read(got, 8, 5), 2u);
    ASSERT_EQ(a.Write("z", 1), 1u);
    a.Close();
    EXPECT_EQ(b.Read(got, 8), 1u);
    EXPECT_EQ(b.Write("q", 1), 0u);
}

TEST(StreamSocket, ShutdownWakesABlockedReader) {
    osl::StreamSocket a, b;
    ASSERT_EQ(osl::StreamSocket::Pair(a, b), 0);
    auto reader = std::async(std::launch::async, [&] {
        char c;
        return b.Read(&c, 1);
    });
    b.Shutdown();
    EXPECT_EQ(reader.get(), 0u);
}

TEST(TcpAcceptor, HandsEachClientToTheHandlerWithItsAddress) {
    osl::TcpAcceptor acceptor;
    std::promise<uint16_t> peerPort;
    ASSERT_EQ(acceptor.Start(osl::SocketAddress::FromNumericHost("127.0.0.1"), 4,
                             [&](osl::StreamSocket socket, const osl::SocketAddress& peer) {
                                 char c = 0;
                                 if (socket.Read(&c, 1) == 1) socket.Write(&++c, 1);
                                 peerPort.set_value(peer.Port());
                             }),
              0);
    ASSERT_NE(acceptor.Address().Port(), 0);
    osl::StreamSocket client;
    ASSERT_EQ(osl::StreamSocket::Connect(acceptor.Address(), client), 0);
    EXPECT_EQ(client.SetNoDelay(true), 0);
    EXPECT_EQ(client.SetBufferSizes(32767, 32767), 0);
    char c = 'a';
    ASSERT_EQ(client.Write(&c, 1), 1u);
    ASSERT_EQ(client.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(peerPort.get_future().get(), client.LocalAddress().Port());
    EXPECT_EQ(client.PeerAddress(), acceptor.Address());
    acceptor.Stop();
    osl::StreamSocket refused;
    EXPECT_NE(osl::StreamSocket::Connect(acceptor.Address(), refused), 0);
}

// Out of descriptors: the loop says so once, pauses and tries again, and
// the client waiting in the backlog is served once descriptors are back.
// (A waiting accept holds its descriptor already: the first client is
// served, the loop's next accept meets the shortage.)
TEST(TcpAcceptor, ALackOfDescriptorsPausesTheListeningButNeverEndsIt) {
    test_support::DiagnosticRecorder diagnostics;
    osl::TcpAcceptor acceptor;
    std::mutex lock;
    std::condition_variable changed;
    int served = 0;
    std::vector<osl::StreamSocket> kept;  // so their descriptors stay taken
    ASSERT_EQ(acceptor.Start(osl::SocketAddress::FromNumericHost("127.0.0.1"), 4,
                             [&](osl::StreamSocket socket, const osl::SocketAddress&) {
                                 std::lock_guard<std::mutex> hold(lock);
                                 kept.push_back(std::move(socket));
                                 ++served;
                                 changed.notify_all();
                             }),
              0);
    const auto servedWithin = [&](int count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, limit, [&] { return served >= count; });
    };
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit few = limit;
    few.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    const int filled = errno;
    // Each client takes the one descriptor given back for it.
    const auto connectOne = [&](osl::StreamSocket& client) {
        ::close(taken.back());
        taken.pop_back();
        return osl::StreamSocket::Connect(acceptor.Address(), client);
    };
    osl::StreamSocket first, second;
    const int firstConnected = connectOne(first);
    const bool firstServed = servedWithin(1, std::chrono::seconds(10));
    bool said = false;
    for (int i = 0; firstServed && !said && i < 200; ++i) {
        said = diagnostics.Holds("cannot accept");
        if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int secondConnected = said ? connectOne(second) : -1;
    const bool early = servedWithin(2, std::chrono::milliseconds(4 * osl::TcpAcceptor::kPauseMs));
    for (int fd : taken) ::close(fd);
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_EQ(filled, EMFILE);
    ASSERT_EQ(firstConnected, 0);
    ASSERT_TRUE(firstServed);
    ASSERT_TRUE(said);
    ASSERT_EQ(secondConnected, 0);
    EXPECT_FALSE(early);
    EXPECT_TRUE(servedWithin(2, std::chrono::seconds(10)));
    EXPECT_EQ(diagnostics.Take().size(), 1u);
}

// Owners that stop the acceptor from several threads at once each return
// once its thread is gone.
TEST(TcpAcceptor, StopsFromSeveralThreadsAtOnce) {
    for (int round = 0; round < 20; ++round) {
        osl::TcpAcceptor acceptor;
        ASSERT_EQ(acceptor.Start(osl::SocketAddress::FromNumericHost("127.0.0.1"), 4,
                                 [](osl::StreamSocket, const osl::SocketAddress&) {}),
                  0);
        const osl::SocketAddress address = acceptor.Address();
        std::vector<std::thread> stoppers;
        for (int i = 0; i < 4; ++i) stoppers.emplace_back([&] { acceptor.Stop(); });
        for (std::thread& stopper : stoppers) stopper.join();
        osl::StreamSocket refused;
        EXPECT_NE(osl::StreamSocket::Connect(address, refused), 0);
    }
}

}  // namespace
