#include "platform/osl/semaphore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <limits>
#include <thread>

namespace {

TEST(Semaphore, TryAcquireTakesOnlyWhatWasPosted) {
    osl::Semaphore s;
    EXPECT_FALSE(s.TryAcquire());
    EXPECT_TRUE(s.Post());
    EXPECT_TRUE(s.Post());
    EXPECT_TRUE(s.TryAcquire());
    EXPECT_TRUE(s.TryAcquire());
    EXPECT_FALSE(s.TryAcquire());
    EXPECT_EQ(s.Count(), 0u);
}

TEST(Semaphore, AcquireWaitsForAPostFromAnotherThread) {
    osl::Semaphore toWorker, toMain;
    int seen = 0;
    std::thread worker([&] {
        toWorker.Acquire();
        seen = 1;
        EXPECT_TRUE(toMain.Post());
        toWorker.Acquire();
        seen = 2;
    });
    EXPECT_TRUE(toWorker.Post());
    toMain.Acquire();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(toWorker.Post());
    worker.join();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(toWorker.Count(), 0u);
}

// A post that comes while the taker spins, and one that comes only after it
// has gone to sleep, are both taken once; a count already there is taken at
// once.
TEST(Semaphore, SpinningAcquireTakesPostsBeforeAndAfterItSleeps) {
    using std::chrono::microseconds;
    osl::Semaphore ready(1);
    ready.Acquire(microseconds(0));
    EXPECT_EQ(ready.Count(), 0u);

    for (const auto delay : {microseconds(0), microseconds(20000)}) {
        osl::Semaphore s, started;
        std::thread poster([&] {
            started.Acquire();
            std::this_thread::sleep_for(delay);
            EXPECT_TRUE(s.Post());
        });
        EXPECT_TRUE(started.Post());
        s.Acquire(microseconds(200));
        poster.join();
        EXPECT_EQ(s.Count(), 0u) << delay.count();
        EXPECT_FALSE(s.TryAcquire());
    }
}

TEST(Semaphore, PostAtTheLimitIsRefused) {
    osl::Semaphore s(std::numeric_limits<uint32_t>::max());
    EXPECT_FALSE(s.Post());
    EXPECT_EQ(s.Count(), std::numeric_limits<uint32_t>::max());
    EXPECT_TRUE(s.TryAcquire());
    EXPECT_TRUE(s.Post());
}

}  // namespace
