// Failed logins are answered late, each later than the one before it of the
// same key, doubling up to a cap; other keys wait for nothing; a success or
// a quiet spell forgets; attempts wait for a hashing place of their key,
// first come first served, never refused unless their peer left or the
// throttle stopped; the keys kept are bounded in number and length.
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

// Failures sent together are answered one after another, each after the
// one before it, the time its own check took and its delay: as late as the
// same guesses one by one. A success forgets the failures, not the answers
// already due.
TEST(TwLoginThrottleTest, FailuresAreAnsweredNoSoonerThanOneByOne) {
    TwLoginThrottle throttle(milliseconds(100), milliseconds(500));
    const Clock::time_point t0 = Clock::now();
    const milliseconds check(30);
    struct Step {
        const char* what;
        bool fails;
        long answeredAfter;  // ms after t0; for a failure only
    };
    const Step steps[] = {
        {"first guess", true, 100},         // t0 + 100
        {"second guess", true, 330},        // 100 + 30 + 200
        {"third guess", true, 760},         // 330 + 30 + 400
        {"right password", false, 0},
        {"a typo after it", true, 100},     // counted from now again
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(throttle.Enter("alice"));
        if (!step.fails) {
            throttle.Succeeded("alice");
            continue;
        }
        const Clock::time_point answer = throttle.Failed("alice", t0, check);
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(answer - t0).count(), step.answeredAfter);
    }
}

// Each key has two hashing places, given in the order asked; another key
// waits for none of them. A waiting attempt whose peer has gone leaves
// unchecked, and a stop lets every other waiting one go.
TEST(TwLoginThrottleTest, AttemptsWaitForAPlaceOfTheirKeyUntilTheirPeerGoesOrTheThrottleStops) {
    TwLoginThrottle throttle(milliseconds(1), milliseconds(1));
    ASSERT_EQ(TwLoginThrottle::kHashingPlaces, 2u);
    ASSERT_TRUE(throttle.Enter("alice"));
    ASSERT_TRUE(throttle.Enter("alice"));
    EXPECT_TRUE(throttle.Enter("bob"));  // not behind alice's places
    throttle.Succeeded("bob");

    std::atomic<bool> peerGone{false};
    std::atomic<int> admitted{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> waiting;
    waiting.emplace_back([&] {
        if (throttle.Enter("alice", [&] { return peerGone.load(); })) ++admitted;
        else ++refused;
    });
    peerGone = true;
    waiting.front().join();
    EXPECT_EQ(refused.load(), 1);

    // A freed place goes to the one waiting.
    waiting.clear();
    waiting.emplace_back([&] {
        if (throttle.Enter("alice")) ++admitted;
    });
    throttle.Failed("alice");
    waiting.front().join();
    EXPECT_EQ(admitted.load(), 1);

    waiting.clear();
    for (int i = 0; i < 3; ++i) {
        waiting.emplace_back([&] {
            if (!throttle.Enter("alice")) ++refused;
        });
    }
    // alice's places are never freed: only the stop lets them go.
    throttle.Stop();
    for (std::thread& t : waiting) t.join();
    EXPECT_EQ(refused.load(), 4);
    EXPECT_FALSE(throttle.Enter("carol"));
}

// A failure's answer is waited for until it is due, the peer goes or the
// throttle stops.
TEST(TwLoginThrottleTest, WaitingForAnAnswerEndsWhenThePeerGoesOrTheThrottleStops) {
    TwLoginThrottle throttle(milliseconds(100), milliseconds(500));
    const Clock::time_point far = Clock::now() + std::chrono::hours(1);
    throttle.WaitUntil(far, [] { return true; });
    std::thread stopper([&] { throttle.Stop(); });
    throttle.WaitUntil(far);
    stopper.join();
    const Clock::time_point soon = Clock::now() + milliseconds(20);
    TwLoginThrottle running(milliseconds(100), milliseconds(500));
    running.WaitUntil(soon);
    EXPECT_GE(Clock::now(), soon);
}

}  // namespace
