#include "rox/RoxSendQueue.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/osl/stream_socket.h"
#include "rox/RoxLimits.h"
#include "tests/support/test_support.h"

namespace {

// A socket pair with small buffers: the queue writes into one end, the
// test reads (or does not read) the other.
struct Pair {
    osl::StreamSocket mine;
    osl::StreamSocket peer;
    Pair() {
        EXPECT_EQ(osl::StreamSocket::Pair(mine, peer), 0);
        EXPECT_EQ(mine.SetBufferSizes(16384, 16384), 0);
        EXPECT_EQ(peer.SetBufferSizes(16384, 16384), 0);
    }
};

// Every byte until the end of the stream.
std::vector<uint8_t> ReadToEnd(osl::StreamSocket& socket) {
    std::vector<uint8_t> got;
    uint8_t buffer[65536];
    while (size_t n = socket.ReadSome(buffer, sizeof buffer)) got.insert(got.end(), buffer, buffer + n);
    return got;
}

std::vector<uint8_t> Pattern(size_t n, size_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((seed * 131 + i * 7) % 251);
    return bytes;
}

// Writes to a peer that never reads: every write returns at once, the one
// past twice the bound closes the connection, and the log says so, naming
// the other end as what it is to this process.
void CloseAPeerThatDoesNotRead(RoxSendQueue::Peer kind, const char* said) {
    SCOPED_TRACE(said);
    test_support::DiagnosticRecorder log;
    Pair pair;
    RoxSendQueue queue(pair.mine.Descriptor(), "test peer", kind);
    const std::vector<uint8_t> message = Pattern(64 * 1024, 1);
    uint64_t taken = 0;
    // Every write returns at once; the one past twice the bound fails.
    for (int i = 0; i < 1000; ++i) {
        const size_t n = queue.Write(message.data(), message.size());
        if (n != message.size()) {
            EXPECT_EQ(n, 0u);
            break;
        }
        taken += n;
    }
    EXPECT_TRUE(queue.WasClosedForItsPeer());
    EXPECT_EQ(queue.GetQueuedBytes(), 0u);
    EXPECT_GE(taken, 2 * RoxLimits::GetSendQueueBytes());
    EXPECT_LE(taken, 2 * RoxLimits::GetSendQueueBytes() + 2 * message.size() + (1u << 20));
    // The peer finds the connection ended after what the socket held.
    EXPECT_LT(ReadToEnd(pair.peer).size(), taken);
    EXPECT_EQ(queue.Write(message.data(), message.size()), 0u);
    // The send thread logs it.
    for (int i = 0; i < 6000 && !log.Holds(said); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(log.Holds(said));
}

TEST(RoxSendQueueTest, APeerThatDoesNotReadIsClosedOnceItsQueueOverflowsAndNoWriteWaits) {
    CloseAPeerThatDoesNotRead(RoxSendQueue::Peer::kClient, "a client that does not read (test peer) is closed");
    CloseAPeerThatDoesNotRead(RoxSendQueue::Peer::kServer, "a server that does not read (test peer) is closed");
}

// Messages of every size, the largest above the bound, reach a reading
// peer whole and in order, and what is queued when the stream goes still
// leaves before the end of the stream.
TEST(RoxSendQueueTest, AReadingPeerGetsEveryByteInOrderAndTheRestAfterDetach) {
    Pair pair;
    auto queue = std::make_unique<RoxSendQueue>(pair.mine.Descriptor(), "test peer");
    std::vector<uint8_t> sent;
    std::vector<uint8_t> got;
    std::thread reader([&] { got = ReadToEnd(pair.peer); });
    for (size_t i = 0; i < 200; ++i) {
        const size_t size = i == 50 ? RoxLimits::GetSendQueueBytes() + 12345 : 1 + (i * 7919) % 40000;
        const std::vector<uint8_t> message = Pattern(size, i);
        ASSERT_EQ(queue->Write(message.data(), message.size()), message.size()) << i;
        sent.insert(sent.end(), message.begin(), message.end());
    }
    queue->Detach(pair.mine.Release());
    queue.reset();
    reader.join();
    EXPECT_FALSE(got.empty());
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
}

// A queue that stays full past the stall limit is closed by the send
// thread, though nothing more is written.
TEST(RoxSendQueueTest, AQueueFullPastTheStallLimitIsClosed) {
    struct StallLimit {
        StallLimit() { RoxLimits::SetSendStallMs(1); }
        ~StallLimit() { RoxLimits::SetSendStallMs(RoxLimits::kDefaultSendStallMs); }
    } limit;
    Pair pair;
    RoxSendQueue queue(pair.mine.Descriptor(), "test peer");
    // More than the socket takes and the bound together.
    const std::vector<uint8_t> message = Pattern(RoxLimits::GetSendQueueBytes() + (1u << 20), 2);
    ASSERT_EQ(queue.Write(message.data(), message.size()), message.size());
    while (!queue.WasClosedForItsPeer()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LT(ReadToEnd(pair.peer).size(), message.size());
}

// Close wakes a reader of the socket at once, and the peer still gets what
// was queued before the end of the stream.
TEST(RoxSendQueueTest, CloseEndsReadingAtOnceAndWritingOnceTheQueueLeft) {
    Pair pair;
    RoxSendQueue queue(pair.mine.Descriptor(), "test peer");
    uint8_t byte = 0;
    std::thread blocked([&] { EXPECT_EQ(pair.mine.Read(&byte, 1), 0u); });
    const std::vector<uint8_t> message = Pattern(1u << 20, 3);
    ASSERT_EQ(queue.Write(message.data(), message.size()), message.size());
    EXPECT_GT(queue.GetQueuedBytes(), 0u);
    queue.Close();
    blocked.join();
    EXPECT_EQ(queue.Write(message.data(), 1), 0u);
    EXPECT_TRUE(ReadToEnd(pair.peer) == message);
}

}  // namespace
