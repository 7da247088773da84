/*
 * Checks that a slot holds one pointer per thread, null until that thread sets it, and that its
 * cleanup function runs at thread exit. The tests join each helper thread before reading what it
 * saw or changed, so the plain variables need no lock.
 */
#include "platform/osl/thread_local_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Made at load like the slots of the libraries that use them.
osl::ThreadLocalSlot g_loadedSlot;

TEST(ThreadLocalSlot, EachThreadSeesOnlyItsOwnValue) {
    osl::ThreadLocalSlot a, b;
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), nullptr);

    int x = 0, y = 0;
    ASSERT_TRUE(a.Set(&x));
    ASSERT_TRUE(b.Set(&y));
    EXPECT_EQ(a.Get(), &x);
    EXPECT_EQ(b.Get(), &y);

    // Not null at first, so the null expected later can only come from the thread's own Get.
    void* seenA = &x;
    void* seenB = &x;
    void* afterSet = nullptr;
    int z = 0;
    std::thread t([&] {
        seenA = a.Get();
        seenB = b.Get();
        EXPECT_TRUE(a.Set(&z));
        afterSet = a.Get();
    });
    t.join();
    EXPECT_EQ(seenA, nullptr);
    EXPECT_EQ(seenB, nullptr);
    EXPECT_EQ(afterSet, &z);
    EXPECT_EQ(a.Get(), &x);
    EXPECT_EQ(b.Get(), &y);
}

TEST(ThreadLocalSlot, SlotMadeAtLoadWorks) {
    ASSERT_TRUE(g_loadedSlot.IsValid());
    int v = 0;
    std::thread t([&] {
        EXPECT_EQ(g_loadedSlot.Get(), nullptr);
        EXPECT_TRUE(g_loadedSlot.Set(&v));
        EXPECT_EQ(g_loadedSlot.Get(), &v);
    });
    t.join();
    EXPECT_EQ(g_loadedSlot.Get(), nullptr);
}

std::atomic<int> g_cleaned{0};
void CountCleanup(void* value) {
    ++*static_cast<int*>(value);
    ++g_cleaned;
}

TEST(ThreadLocalSlot, CleanupRunsAtThreadExitForValuesSet) {
    osl::ThreadLocalSlot slot(CountCleanup);
    int first = 0, second = 0;
    g_cleaned = 0;
    std::thread withValue([&] { EXPECT_TRUE(slot.Set(&first)); });
    withValue.join();
    std::thread cleared([&] {
        EXPECT_TRUE(slot.Set(&second));
        // Set back to null before the thread ends, so the cleanup is not called and second stays
        // 0.
        EXPECT_TRUE(slot.Set(nullptr));
    });
    cleared.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(g_cleaned, 1);
}

}  // namespace
