/*
 * Reads from a stream whose other end is a plain socket the test writes to, checking that bytes
 * keep their order however the reads divide them, and that the end of the stream or a silent peer
 * gives a short count. The last test uses a TCP connection instead, since it is about the URLs
 * made from the two addresses.
 */
#include "rox/RoxSocketStream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A plain socket to write with and a stream reading the other end.
struct Pair {
    osl::StreamSocket writer;
    std::unique_ptr<RoxSocketStream> stream;
    Pair() {
        // Moved into the stream below, which then owns the descriptor; the test keeps only the
        // writing end.
        osl::StreamSocket readEnd;
        EXPECT_EQ(osl::StreamSocket::Pair(writer, readEnd), 0);
        stream = std::make_unique<RoxSocketStream>(std::move(readEnd));
    }
};

// The text is cut to the count that was read, so a short read shows as shorter text and the end of
// the stream as "".
std::string ReadText(RoxStream& stream, size_t n) {
    std::string text(n, '\0');
    text.resize(stream.Read(text.data(), n, RoxStream::kNoLimit));
    return text;
}

TEST(RoxSocketStreamTest, ReadsSplitWhatArrivedTogether) {
    Pair pair;
    ASSERT_EQ(pair.writer.Write("abcdefghij", 10), 10u);
    // Without this the read of 10 below would wait for seven more bytes with no limit.
    pair.writer.Shutdown();
    EXPECT_EQ(ReadText(*pair.stream, 3), "abc");
    EXPECT_EQ(ReadText(*pair.stream, 4), "defg");
    // The end of the stream cuts the last read short.
    EXPECT_EQ(ReadText(*pair.stream, 10), "hij");
    EXPECT_EQ(ReadText(*pair.stream, 1), "");
}

TEST(RoxSocketStreamTest, ALargeReadAfterASmallOneKeepsTheOrder) {
    Pair pair;
    std::vector<uint8_t> sent(40000);
    // i * 7 alone repeats every 256 bytes; adding i / 256 makes each block differ, so a swapped
    // block is noticed.
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7 + i / 256);
    // On a thread of its own, because 40000 bytes may be more than the socket holds and the write
    // would then wait for the reads below.
    std::thread writer([&] {
        EXPECT_EQ(pair.writer.Write(sent.data(), sent.size()), sent.size());
        pair.writer.Shutdown();
    });
    std::vector<uint8_t> got(sent.size());
    // Whatever the stream took in beyond these 5 bytes must come out first in the large read that
    // follows.
    EXPECT_EQ(pair.stream->Read(got.data(), 5, RoxStream::kNoLimit), 5u);
    EXPECT_EQ(pair.stream->Read(got.data() + 5, got.size() - 5, RoxStream::kNoLimit), got.size() - 5);
    writer.join();
    EXPECT_EQ(got, sent);
}

TEST(RoxSocketStreamTest, ASilentPeerEndsAReadWithTheLimit) {
    Pair pair;
    // The writer stays open, so only the limit can end the read of four.
    ASSERT_EQ(pair.writer.Write("ab", 2), 2u);
    char bytes[4];
    // The two bytes that came, then the silence limit.
    EXPECT_EQ(pair.stream->Read(bytes, 4, 20), 2u);
}

// A peer that resets its connection and the server side closed after:
// the socket no longer knows its peer, the stream still does.
TEST(RoxSocketStreamTest, ItsUrlsOutliveTheConnection) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0, so the system picks a free one, and getsockname below fetches it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t serverPort = ntohs(address.sin_port);
    osl::StreamSocket client;
    ASSERT_EQ(osl::StreamSocket::Connect(osl::SocketAddress::FromNumericHost("127.0.0.1", serverPort), client), 0);
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    ASSERT_GE(accepted, 0);
    RoxSocketStream stream{osl::StreamSocket(accepted)};
    // Taken while the client is connected, since its port cannot be asked for after Close.
    const std::string clientUrl = "rox://127.0.0.1:" + std::to_string(client.LocalAddress().Port());

    // Lingering for zero seconds makes Close reset the connection instead of ending it in order.
    const linger reset{1, 0};
    ASSERT_EQ(::setsockopt(client.Descriptor(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    client.Close();
    // poll reports a hang-up or an error even with no events asked for, so this waits until the
    // reset has arrived.
    pollfd hungUp{accepted, 0, 0};
    ASSERT_EQ(::poll(&hungUp, 1, -1), 1);
    stream.Close();

    EXPECT_EQ(stream.GetPeerUrl(), clientUrl);
    EXPECT_EQ(stream.GetLocalUrl(), "rox://127.0.0.1:" + std::to_string(serverPort));
}

}  // namespace
