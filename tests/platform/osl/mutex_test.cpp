/*
 * Checks that a mutex can be taken again by its holder, is free only after as many releases, and
 * refuses a release by any other thread. Whether it is free is asked from a second thread, since
 * the holder could always take it again. The last test lets several threads change one counter
 * under nested guards.
 */
#include "platform/osl/mutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Runs fn on another thread and gives back its result.
template <class F>
bool OnOtherThread(F fn) {
    // Written by the other thread and read only after join, so it needs no lock.
    bool result = false;
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

// Releases at once what it took, so the mutex is left as it was found.
bool OtherThreadCanTake(osl::Mutex& m) {
    return OnOtherThread([&] {
        if (!m.TryAcquire()) return false;
        m.Release();
        return true;
    });
}

TEST(Mutex, HolderTakesItAgainAndEveryAcquireNeedsARelease) {
    osl::Mutex m;
    m.Acquire();
    EXPECT_TRUE(m.TryAcquire());
    m.Acquire();
    EXPECT_TRUE(m.IsHeldByCurrentThread());

    // Three acquisitions are held: two by Acquire and one by TryAcquire, which counts just the
    // same. The other thread is turned away with 3, 2 and 1 left and gets in only after the last
    // release.
    for (int left = 3; left > 0; --left) {
        EXPECT_FALSE(OtherThreadCanTake(m)) << left << " acquisitions still held";
        EXPECT_TRUE(m.Release());
    }
    EXPECT_FALSE(m.IsHeldByCurrentThread());
    EXPECT_TRUE(OtherThreadCanTake(m));
}

TEST(Mutex, ReleaseByAThreadNotHoldingItIsRefused) {
    osl::Mutex m;
    EXPECT_FALSE(m.Release());

    m.Acquire();
    // The refused release must not lower the holder's count, which the checks after it confirm.
    EXPECT_FALSE(OnOtherThread([&] { return m.Release(); }));
    EXPECT_TRUE(m.IsHeldByCurrentThread());
    EXPECT_FALSE(OtherThreadCanTake(m));
    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(m.Release());
}

TEST(Mutex, GuardNestsAndReleasesAtScopeEnd) {
    osl::Mutex m;
    {
        osl::Guard outer(m);
        {
            osl::Guard inner(m);
            EXPECT_FALSE(OtherThreadCanTake(m));
        }
        EXPECT_FALSE(OtherThreadCanTake(m));
    }
    EXPECT_TRUE(OtherThreadCanTake(m));
}

TEST(Mutex, ExcludesOtherThreads) {
    osl::Mutex m;
    long counter = 0;  // guarded by m
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                osl::Guard hold(m);
                // Nested on purpose: if the end of the inner guard freed the mutex, another thread
                // could get in too early.
                osl::Guard again(m);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    // 4 threads with 20000 rounds make 80000; two threads inside at once could lose an increment.
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

}  // namespace
