/*
 * Checks that a condition stays set until Reset, that one Set wakes all threads waiting on it, and
 * that a timed Wait ends by itself. The tests with several threads use Waiters, which returns from
 * its constructor only when its threads are counted as waiting, and hands out their results after
 * joining them.
 */
#include "platform/osl/condition.h"
#include "platform/osl/thread.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace {

using Result = osl::Condition::Result;

// Threads that each wait once on a condition and keep what Wait gave.
class Waiters {
public:
    // Set must not come before the threads are waiting, or a Reset right after it would leave them
    // unset and waiting. Hence the loop until Waiters() reaches n. The threads keep this and a
    // reference to c, so neither may go away before Join.
    Waiters(osl::Condition& c, int n, std::optional<uint32_t> timeoutMs = std::nullopt) : results_(n, Result::Timeout) {
        for (int i = 0; i < n; ++i)
            threads_.emplace_back([&c, this, i, timeoutMs] { results_[i] = c.Wait(timeoutMs); });
        while (c.Waiters() < static_cast<uint32_t>(n)) osl::Thread::Yield();
    }
    std::vector<Result> Join() {
        for (auto& t : threads_) t.join();
        return results_;
    }

private:
    // Sized before the first thread starts; each thread writes only its own element, so no lock is
    // needed and Join can read them after joining.
    std::vector<Result> results_;
    std::vector<std::thread> threads_;
};

TEST(Condition, StartsUnsetAndATimedWaitTimesOut) {
    osl::Condition c;
    EXPECT_FALSE(c.Check());
    EXPECT_EQ(c.Wait(0), Result::Timeout);
    EXPECT_EQ(c.Wait(20), Result::Timeout);
    EXPECT_EQ(c.Waiters(), 0u);
}

TEST(Condition, OneSetWakesEveryWaiter) {
    osl::Condition c;
    Waiters waiters(c, 4);
    c.Set();
    for (Result r : waiters.Join()) EXPECT_EQ(r, Result::Set);
    EXPECT_TRUE(c.Check());
}

TEST(Condition, SetWakesTimedWaiters) {
    osl::Condition c;
    // A minute is far more than a wake-up takes, so Timeout here means a missed Set, and the test
    // ends even then.
    Waiters waiters(c, 2, 60'000);
    c.Set();
    for (Result r : waiters.Join()) EXPECT_EQ(r, Result::Set);
}

TEST(Condition, StaysSetUntilReset) {
    osl::Condition c;
    c.Set();
    for (int i = 0; i < 3; ++i) {
        // A successful Wait does not use up the set state, so further calls return Set too, even
        // with a timeout of 0.
        EXPECT_EQ(c.Wait(), Result::Set);
        EXPECT_EQ(c.Wait(0), Result::Set);
    }
    EXPECT_TRUE(c.Check());
    c.Reset();
    EXPECT_FALSE(c.Check());
    EXPECT_EQ(c.Wait(10), Result::Timeout);
}

TEST(Condition, SetFollowedAtOnceByResetStillWakesWaiters) {
    osl::Condition c;
    Waiters waiters(c, 3, 60'000);
    c.Set();
    c.Reset();
    // Threads that were already waiting at Set must report Set although the condition is unset
    // again by the time they run.
    for (Result r : waiters.Join()) EXPECT_EQ(r, Result::Set);
    EXPECT_FALSE(c.Check());
    EXPECT_EQ(c.Wait(0), Result::Timeout);
}

}  // namespace
