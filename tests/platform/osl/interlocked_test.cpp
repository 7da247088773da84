/*
 * Runs the same tests over two kinds of counter, a std::atomic and a plain aligned field, to hold
 * both forms of InterlockedIncrement and InterlockedDecrement to the same rules. One test follows
 * the returned values on a single thread, the other lets several threads count up and then down at
 * once.
 */
#include "platform/osl/interlocked.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 10000;

// Both forms, so the plain-field one is held to the same rules.
struct AtomicCount {
    std::atomic<int32_t> n{0};
    int32_t Inc() { return osl::InterlockedIncrement(n); }
    int32_t Dec() { return osl::InterlockedDecrement(n); }
    int32_t Get() const { return n.load(); }
};
struct FieldCount {
    // The field has to be aligned to its own size for atomic access to it.
    alignas(4) int32_t n = 0;
    int32_t Inc() { return osl::InterlockedIncrement(n); }
    int32_t Dec() { return osl::InterlockedDecrement(n); }
    // A plain read, sound only while no other thread changes n; the tests call it after joining
    // their threads.
    int32_t Get() const { return n; }
};

template <class T>
class Interlocked : public ::testing::Test {};
using Forms = ::testing::Types<AtomicCount, FieldCount>;
TYPED_TEST_SUITE(Interlocked, Forms);

TYPED_TEST(Interlocked, ReturnsTheNewValueAndWrapsAtTheLimits) {
    TypeParam c;
    EXPECT_EQ(c.Inc(), 1);
    EXPECT_EQ(c.Inc(), 2);
    EXPECT_EQ(c.Dec(), 1);
    EXPECT_EQ(c.Dec(), 0);
    EXPECT_EQ(c.Dec(), -1);
    // Going past the largest value wraps to the smallest and back again, instead of being
    // undefined as with a plain signed ++.
    c.n = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(c.Inc(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(c.Dec(), std::numeric_limits<int32_t>::max());
}

TYPED_TEST(Interlocked, ExactlyOneReleaserSeesZero) {
    TypeParam c;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) c.Inc();
        });
    for (auto& t : threads) t.join();
    // 8 threads with 10000 rounds each give 80000; a lost increment would leave less.
    ASSERT_EQ(c.Get(), kThreads * kRounds);

    std::atomic<int> zeros{0};
    threads.clear();
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r)
                if (c.Dec() == 0) ++zeros;
        });
    for (auto& t : threads) t.join();
    // Counting down from 80000 in 80000 steps returns each value once, so a single thread sees 0.
    // Reference counts rest on this: that thread alone may free the object.
    EXPECT_EQ(zeros, 1);
    EXPECT_EQ(c.Get(), 0);
}

}  // namespace
