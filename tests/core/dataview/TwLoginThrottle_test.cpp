// Failed logins slow the next attempt of the same key, doubling up to a cap;
// other keys wait for nothing; a success or a quiet spell forgets; the keys
// kept are bounded in number and length.
#include "core/dataview/TwLoginThrottle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Clock = TwLoginThrottle::Clock;

TEST(TwLoginThrottleTest, EachFailureDoublesTheWaitUpToTheCap) {
    TwLoginThrottle throttle(milliseconds(100), milliseconds(500));
    const Clock::time_point t0{};
    const long expected[] = {0, 100, 200, 400, 500, 500};
    for (size_t failures = 0; failures < std::size(expected); ++failures) {
        SCOPED_TRACE(failures);
        EXPECT_EQ(throttle.DelayFor("alice", t0).count(), expected[failures]);
        EXPECT_EQ(throttle.DelayFor("bob", t0).count(), 0);
        throttle.Failed("alice", t0);
    }
}

TEST(TwLoginThrottleTest, ASuccessOrAQuietSpellForgetsTheFailures) {
    TwLoginThrottle throttle(milliseconds(100), milliseconds(500));
    const Clock::time_point t0{};
    throttle.Failed("alice", t0);
    throttle.Failed("alice", t0);
    throttle.Succeeded("alice");
    EXPECT_EQ(throttle.DelayFor("alice", t0).count(), 0);

    throttle.Failed("alice", t0);
    throttle.Failed("alice", t0);
    EXPECT_EQ(throttle.DelayFor("alice", t0 + TwLoginThrottle::kForgetAfter - milliseconds(1)).count(), 200);
    EXPECT_EQ(throttle.DelayFor("alice", t0 + TwLoginThrottle::kForgetAfter).count(), 0);
    // Counting starts again after the spell.
    throttle.Failed("alice", t0 + TwLoginThrottle::kForgetAfter);
    EXPECT_EQ(throttle.DelayFor("alice", t0 + TwLoginThrottle::kForgetAfter).count(), 100);
}

TEST(TwLoginThrottleTest, ABaseOfZeroNeverWaits) {
    TwLoginThrottle throttle(milliseconds(0), milliseconds(500));
    for (int i = 0; i < 5; ++i) throttle.Failed("alice");
    EXPECT_EQ(throttle.DelayFor("alice").count(), 0);
    EXPECT_EQ(throttle.GetKeyCount(), 0u);
}

// A key as long as a peer may send is kept short; two that differ only at
// their end stay apart.
TEST(TwLoginThrottleTest, LongKeysAreKeptShortAndApart) {
    TwLoginThrottle throttle(milliseconds(100), milliseconds(500));
    const std::string a(1 << 20, 'a');
    const std::string b = a.substr(1) + "b";
    throttle.Failed(a);
    EXPECT_EQ(throttle.DelayFor(a).count(), 100);
    EXPECT_EQ(throttle.DelayFor(b).count(), 0);
    throttle.Succeeded(a);
    EXPECT_EQ(throttle.GetKeyCount(), 0u);
}

TEST(TwLoginThrottleTest, TheKeysKeptAreBoundedAndTheOldestGoesFirst) {
    TwLoginThrottle throttle(milliseconds(100), milliseconds(500));
    const Clock::time_point t0{};
    for (size_t i = 0; i <= TwLoginThrottle::kMaxKeys; ++i) {
        throttle.Failed("key" + std::to_string(i), t0 + milliseconds(i));
    }
    EXPECT_EQ(throttle.GetKeyCount(), TwLoginThrottle::kMaxKeys);
    EXPECT_EQ(throttle.DelayFor("key0", t0).count(), 0);
    EXPECT_EQ(throttle.DelayFor("key1", t0).count(), 100);
}

// Attempts for one key take turns; another key never waits for them, and a
// stop ends the waits unrun.
TEST(TwLoginThrottleTest, AttemptsForOneKeyTakeTurnsUntilTheThrottleStops) {
    TwLoginThrottle throttle(milliseconds(1), milliseconds(1));
    ASSERT_TRUE(throttle.Enter("alice"));
    EXPECT_TRUE(throttle.Enter("bob"));  // not behind alice's turn
    throttle.Succeeded("bob");
    std::atomic<int> refused{0};
    std::vector<std::thread> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.emplace_back([&] {
            if (!throttle.Enter("alice")) ++refused;
        });
    }
    // alice's turn is never ended: only the stop lets them go.
    throttle.Stop();
    for (std::thread& t : waiting) t.join();
    EXPECT_EQ(refused.load(), 3);
    EXPECT_FALSE(throttle.Enter("carol"));
}

}  // namespace
