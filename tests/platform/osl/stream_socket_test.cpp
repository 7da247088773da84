#include "platform/osl/stream_socket.h"
#include "platform/osl/tcp_acceptor.h"

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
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

// What ALackOfDescriptorsPausesTheListeningButNeverEndsIt sees, in words;
// empty when all went as it should. The clients' sockets are made before
// the table is filled, so only the acceptor ever asks for a descriptor
// while it is full (a connect needs none of its own).
std::string AcceptWithTheTableFull() {
    test_support::DiagnosticRecorder diagnostics;
    osl::TcpAcceptor acceptor;
    std::mutex lock;
    std::condition_variable changed;
    int served = 0;
    std::vector<osl::StreamSocket> kept;  // so their descriptors stay taken
    if (acceptor.Start(osl::SocketAddress::FromNumericHost("127.0.0.1"), 4,
                       [&](osl::StreamSocket socket, const osl::SocketAddress&) {
                           std::lock_guard<std::mutex> hold(lock);
                           kept.push_back(std::move(socket));
                           ++served;
                           changed.notify_all();
                       }) != 0) {
        return "the acceptor did not start";
    }
    const auto servedCount = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return served;
    };
    const auto servedWithin = [&](int count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, limit, [&] { return served >= count; });
    };
    const osl::SocketAddress& address = acceptor.Address();
    const int clients[3] = {::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0),
                            ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0),
                            ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (clients[0] < 0 || clients[1] < 0 || clients[2] < 0) return "no client socket";
    // One client served first: the acceptor's thread runs before the table
    // fills (a thread started late would first run with no descriptor to
    // spare, which the sanitizers' own checks of a new thread need).
    if (::connect(clients[2], address.Data(), address.Length()) != 0) return "the first client did not connect";
    if (!servedWithin(1, std::chrono::seconds(120))) {
        return "the first client was not served";
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return "no descriptor limit";
    rlimit few = limit;
    few.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 4096);
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return "the descriptor limit was not lowered";
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    const int filled = errno;
    // A waiting accept may hold its descriptor already (it then serves the
    // first client and meets the shortage at its next accept), or may meet
    // the shortage at once: either way it says so, once.
    const bool firstConnected = ::connect(clients[0], address.Data(), address.Length()) == 0;
    bool said = false;
    for (int i = 0; firstConnected && !said && i < 12000; ++i) {
        said = diagnostics.Holds("cannot accept");
        if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int servedWhileFull = servedCount();
    const bool secondConnected = said && ::connect(clients[1], address.Data(), address.Length()) == 0;
    // While the table stays full nobody more is served, however slowly
    // the pauses come round.
    const bool early = servedWithin(servedWhileFull + 1, std::chrono::milliseconds(4 * osl::TcpAcceptor::kPauseMs));
    for (int fd : taken) ::close(fd);
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
    const bool servedAfter = servedWithin(3, std::chrono::seconds(120));
    for (int fd : clients) ::close(fd);
    if (filled != EMFILE) return std::string("the table did not fill: ") + std::strerror(filled);
    if (!firstConnected) return "the client after the fill did not connect";
    if (!said) return "the shortage was not said";
    if (servedWhileFull > 2) return "more clients were served than descriptors allowed";
    if (!secondConnected) return "the second client did not connect";
    if (early) return "a client was served while the table was full";
    if (!servedAfter) return "the waiting clients were not served once descriptors were back";
    if (diagnostics.Take().size() != 1) return "the shortage was not said exactly once";
    return {};
}

// Out of descriptors: the loop says so once, pauses and tries again, and
// the clients waiting in the backlog are served once descriptors are back.
// In a process of its own: a descriptor any other thread of the program
// opens or closes meanwhile would change what the acceptor meets.
TEST(TcpAcceptor, ALackOfDescriptorsPausesTheListeningButNeverEndsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problem = AcceptWithTheTableFull();
            if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
            std::_Exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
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
