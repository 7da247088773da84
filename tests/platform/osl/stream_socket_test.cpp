#include "platform/osl/stream_socket.h"
#include "platform/osl/tcp_acceptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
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

}  // namespace
