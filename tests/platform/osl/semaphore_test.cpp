#include "platform/osl/semaphore.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(Semaphore, PostAtTheLimitIsRefused) {
    osl::Semaphore s(std::numeric_limits<uint32_t>::max());
    EXPECT_FALSE(s.Post());
    EXPECT_EQ(s.Count(), std::numeric_limits<uint32_t>::max());
    EXPECT_TRUE(s.TryAcquire());
    EXPECT_TRUE(s.Post());
}

}  // namespace
