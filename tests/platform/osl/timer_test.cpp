/*
 * Checks a one-shot countdown timer whose callback may arm it again or destroy it. The tests wait
 * on counters or a gate instead of sleeping, and an hour-long countdown stands for one that must
 * not run out during a test.
 */
#include "platform/osl/timer.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

constexpr uint32_t kHour = 3600;

TEST(OslTimer, ExpiryCallsTheOwnerOnce) {
    test_support::Count fired;
    // Declared after the counter its callback uses, so the timer is destroyed first.
    osl::Timer timer([&] { fired.Add(); });
    EXPECT_FALSE(timer.IsArmed());
    timer.Arm(0, 0);
    fired.WaitFor(1);
    EXPECT_FALSE(timer.IsArmed());
}

TEST(OslTimer, ArmingAgainReplacesThePendingCountdown) {
    test_support::Count fired;
    osl::Timer timer([&] { fired.Add(); });
    timer.Arm(kHour, 0);
    EXPECT_TRUE(timer.IsArmed());
    timer.Arm(0, 1);
    fired.WaitFor(1);
    EXPECT_FALSE(timer.IsArmed());  // the hour is gone with it
}

TEST(OslTimer, TheOwnerMayArmAgainFromItsOperation) {
    test_support::Count fired;
    std::atomic<int> left{3};
    std::unique_ptr<osl::Timer> timer;
    timer = std::make_unique<osl::Timer>([&] {
        // left goes 3, 2, 1, 0: the first two expiries arm the timer again and the third does not,
        // which gives three calls in all.
        if (--left > 0) timer->Arm(0, 0);
        fired.Add();
    });
    timer->Arm(0, 0);
    fired.WaitFor(3);
    EXPECT_EQ(left.load(), 0);
}

TEST(OslTimer, ADisarmedOrDestroyedTimerDoesNotWaitForItsCountdown) {
    std::atomic<int> fired{0};
    {
        osl::Timer timer([&] { ++fired; });
        timer.Arm(kHour, 0);
        timer.Disarm();
        EXPECT_FALSE(timer.IsArmed());
        timer.Arm(kHour, 0);
    }  // returns at once, or the test hangs
    EXPECT_EQ(fired.load(), 0);
}

TEST(OslTimer, TheOwnerMayDestroyTheTimerFromItsOperation) {
    test_support::Gate done;
    std::unique_ptr<osl::Timer> owned;
    owned = std::make_unique<osl::Timer>([&] {
        owned.reset();
        done.Open();
    });
    owned->Arm(0, 0);
    done.Wait();
    EXPECT_EQ(owned, nullptr);
}

}  // namespace
