#include "rox/RoxReadTurn.h"

#include "platform/osl/stream_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

namespace {

// The reader waits for its turn on one end of a socket pair while a caller
// does something; what the reader's wait ends with.
TEST(RoxReadTurn, TheReaderWakesForWhatItMustRead) {
    struct Case {
        const char* what;
        std::function<void(RoxReadTurn&, osl::StreamSocket& peer, std::atomic<bool>& readAhead)> act;
        RoxReadTurn::Next next;
    };
    const Case cases[] = {
        {"the peer writes", [](RoxReadTurn&, osl::StreamSocket& peer,
                               std::atomic<bool>&) { ASSERT_EQ(peer.Write("x", 1), 1u); },
         RoxReadTurn::Next::kRead},
        // A caller took more bytes off the socket than its message: the
        // socket shows nothing, the release tells.
        {"a caller leaves bytes read ahead",
         [](RoxReadTurn& turn, osl::StreamSocket&, std::atomic<bool>& readAhead) {
             ASSERT_TRUE(turn.TryTake());
             EXPECT_FALSE(turn.TryTake());
             readAhead = true;
             turn.Release(true);
         },
         RoxReadTurn::Next::kRead},
        {"a caller hands over a request",
         [](RoxReadTurn& turn, osl::StreamSocket&, std::atomic<bool>&) {
             ASSERT_TRUE(turn.TryTake());
             turn.HandToReader();
         },
         RoxReadTurn::Next::kHandedOver},
        {"the engine stops", [](RoxReadTurn& turn, osl::StreamSocket&, std::atomic<bool>&) { turn.Stop(); },
         RoxReadTurn::Next::kStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        osl::StreamSocket mine, peer;
        ASSERT_EQ(osl::StreamSocket::Pair(mine, peer), 0);
        RoxReadTurn turn(mine.Descriptor());
        ASSERT_TRUE(turn.IsValid());
        std::atomic<bool> readAhead{false};
        auto reader = std::async(std::launch::async, [&] { return turn.ReaderTake([&] { return readAhead.load(); }); });
        // The reader is asleep by now, or soon: the act must wake it either way.
        EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        c.act(turn, peer, readAhead);
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(reader.get(), c.next);
        if (c.next == RoxReadTurn::Next::kStop) continue;
        // The reader holds the turn until it lets go.
        EXPECT_FALSE(turn.TryTake());
        turn.ReaderRelease();
        EXPECT_TRUE(turn.TryTake());
    }
}

// The reader's wait while a caller holds the turn ends with the caller's
// release, however long the caller takes.
TEST(RoxReadTurn, ACallersLongHoldEndsWithItsRelease) {
    osl::StreamSocket mine, peer;
    ASSERT_EQ(osl::StreamSocket::Pair(mine, peer), 0);
    RoxReadTurn turn(mine.Descriptor());
    ASSERT_TRUE(turn.TryTake());
    ASSERT_EQ(peer.Write("x", 1), 1u);
    auto reader = std::async(std::launch::async, [&] { return turn.ReaderTake([] { return false; }); });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    turn.Release(false);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reader.get(), RoxReadTurn::Next::kRead);
}

}  // namespace
