#include "platform/osl/semaphore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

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

// Takers that sleep at once and takers that spin first, against posters
// that race them: every post is taken exactly once and no taker is left
// asleep with a count there (a lost wake-up hangs the join).
TEST(Semaphore, RacingPostersAndTakersLoseNoCount) {
    using std::chrono::microseconds;
    constexpr int kThreads = 3;
    constexpr int kEach = 4000;
    for (const auto spin : {microseconds(0), microseconds(50)}) {
        osl::Semaphore s;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kEach; ++i) {
                    if (spin.count() == 0) s.Acquire();
                    else s.Acquire(spin);
                }
            });
        }
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kEach; ++i) EXPECT_TRUE(s.Post());
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(s.Count(), 0u) << spin.count();
        EXPECT_FALSE(s.TryAcquire());
    }
}

// A taker may destroy the semaphore as soon as it has its count, while the
// post that gave it is still returning.
TEST(Semaphore, TakerMayDestroyItRightAfterThePost) {
    for (int round = 0; round < 300; ++round) {
        auto s = std::make_unique<osl::Semaphore>();
        std::thread poster([raw = s.get()] { EXPECT_TRUE(raw->Post()); });
        if (round % 2) s->Acquire();
        else s->Acquire(std::chrono::microseconds(20));
        s.reset();
        poster.join();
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
