/*
 * Checks threads through their whole life: creation suspended or running, a single resume, stop
 * requests, timed waits and wakes, ids and stack size. The thread tests share data on their own
 * stack with the thread's function, so they join or destroy the thread before that data goes. A
 * function that needs its own ThreadObject waits at the started gate until the test has stored the
 * pointer in self, which is known only after creation returns.
 */
#include "daemons/manager/ThreadObject.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <climits>

namespace {

TEST(TimeValue, CountsWholeMilliseconds) {
    struct Case {
        TimeValue time;
        uint32_t ms;
    };
    // Part milliseconds are cut, not rounded: 999999 ns gives 0, and 2 s with 999999999 ns gives
    // 2999. UINT32_MAX seconds would overflow 32 bits as milliseconds, so the result stays at
    // UINT32_MAX.
    const Case cases[] = {
        {{1, 0}, 1000},        {{0, 999999}, 0},      {{0, 1000000}, 1},
        {{5, 0}, 5000},        {{2, 999999999}, 2999}, {{UINT32_MAX, 0}, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.time.seconds) + "s " + std::to_string(c.time.nanoseconds) + "ns");
        EXPECT_EQ(TimeValueToMilliseconds(c.time), c.ms);
    }
}

struct Order {
    std::atomic<bool> resumed{false};
    std::atomic<bool> ranBeforeResume{false};
    test_support::Gate done;
};

void RecordOrder(void* argument) {
    auto* order = static_cast<Order*>(argument);
    if (!order->resumed.load()) order->ranBeforeResume = true;
    order->done.Open();
}

TEST(ThreadObject, ACreatedSuspendedThreadRunsOnlyAfterResume) {
    Order order;
    auto thread = CreateSuspendedThread(&RecordOrder, &order);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->IsCreatedSuspended());
    EXPECT_NE(thread->GetThreadId(), 0u);
    // Set before the resume: in the other order the thread could run first, find the flag still
    // false and report an early start that never happened.
    order.resumed = true;
    ASSERT_TRUE(ResumeThread(thread.get()));
    EXPECT_FALSE(ResumeThread(thread.get()));  // once only
    order.done.Wait();
    EXPECT_TRUE(JoinThread(thread.get()));
    EXPECT_FALSE(order.ranBeforeResume);
    // DestroyThread also clears the caller's pointer, so thread can't be used by mistake
    // afterwards.
    DestroyThread(thread);
    EXPECT_EQ(thread, nullptr);
}

void MustNotRun(void* argument) {
    static_cast<std::atomic<bool>*>(argument)->store(true);
}

TEST(ThreadObject, ASuspendedThreadDestroyedUnresumedNeverRuns) {
    std::atomic<bool> ran{false};
    auto thread = CreateSuspendedThread(&MustNotRun, &ran);
    ASSERT_NE(thread, nullptr);
    // There is no resume or join before this: DestroyThread alone has to end the waiting thread
    // without entering MustNotRun.
    DestroyThread(thread);
    EXPECT_FALSE(ran);
}

struct Loop {
    ThreadObject* self = nullptr;
    test_support::Gate started;
    test_support::Count rounds;
    std::atomic<bool> ended{false};
};

// ended is set only after ThreadKeepRunning has answered false, so it tells a loop that left by
// itself. An arranged wait is taken inside that same call, before the round is counted.
void KeepRunningLoop(void* argument) {
    auto* loop = static_cast<Loop*>(argument);
    loop->started.Wait();
    while (ThreadKeepRunning(loop->self)) loop->rounds.Add();
    loop->ended = true;
}

TEST(ThreadObject, AStopRequestEndsKeepRunning) {
    Loop loop;
    auto thread = CreateSuspendedThread(&KeepRunningLoop, &loop);
    ASSERT_NE(thread, nullptr);
    loop.self = thread.get();
    loop.started.Open();
    ASSERT_TRUE(ResumeThread(thread.get()));
    // Three rounds prove that ThreadKeepRunning answered true before the stop; without them a loop
    // that never turned would pass too.
    loop.rounds.WaitFor(3);
    RequestThreadStop(thread.get());
    ASSERT_TRUE(JoinThread(thread.get()));
    EXPECT_TRUE(loop.ended);
    EXPECT_FALSE(ThreadKeepRunning(nullptr));
}

// runningInside and id need no atomics: the thread writes them and the test reads them only after
// the join.
struct Identity {
    ThreadObject* self = nullptr;
    test_support::Gate started;
    bool runningInside = false;
    uint32_t id = 0;
};

void RecordIdentity(void* argument) {
    auto* identity = static_cast<Identity*>(argument);
    identity->started.Wait();
    identity->runningInside = IsThreadRunning(identity->self);
    identity->id = GetCurrentThreadId();
}

TEST(ThreadObject, AThreadRunsUntilItEndsAndKnowsItsOwnId) {
    Identity identity;
    auto thread = CreateSuspendedThread(&RecordIdentity, &identity);
    ASSERT_NE(thread, nullptr);
    identity.self = thread.get();
    EXPECT_TRUE(IsThreadRunning(thread.get()));  // made, waiting for its resume
    identity.started.Open();
    ASSERT_TRUE(ResumeThread(thread.get()));
    ASSERT_TRUE(JoinThread(thread.get()));
    EXPECT_TRUE(identity.runningInside);
    EXPECT_EQ(identity.id, thread->GetThreadId());
    EXPECT_NE(GetCurrentThreadId(), thread->GetThreadId());
    EXPECT_FALSE(IsThreadRunning(thread.get()));
    EXPECT_FALSE(IsThreadRunning(nullptr));
}

TEST(ThreadObject, AWaitArrangedForAnotherThreadIsCutShortByWake) {
    Loop loop;
    auto thread = CreateSuspendedThread(&KeepRunningLoop, &loop);
    ASSERT_NE(thread, nullptr);
    loop.self = thread.get();
    // An hour-long wait, taken at the thread's first KeepRunning; only the
    // wake lets the loop count a round.
    EXPECT_EQ(TimedWaitThread(thread.get(), {3600, 0}), ThreadObject::kWaitArranged);
    // The thread has not been resumed, so the first wait is still untaken, and a second one is
    // answered with kWaitPending.
    EXPECT_EQ(TimedWaitThread(thread.get(), {1, 0}), ThreadObject::kWaitPending);
    ASSERT_TRUE(ResumeThread(thread.get()));
    loop.started.Open();
    // The wake may come before the thread reaches its first ThreadKeepRunning. It has to count for
    // the wait still to come, or the loop would add no round for an hour.
    WakeThread(thread.get());
    loop.rounds.WaitFor(1);
    RequestThreadStop(thread.get());
    ASSERT_TRUE(JoinThread(thread.get()));
    EXPECT_EQ(TimedWaitThread(nullptr, {1, 0}), ThreadObject::kInvalidObject);
}

struct SelfWait {
    ThreadObject* self = nullptr;
    test_support::Gate started;
    uint32_t result = 99;
};

void WaitOnItself(void* argument) {
    auto* wait = static_cast<SelfWait*>(argument);
    wait->started.Wait();
    // A thread that waits on itself blocks in this call and gets the outcome, where a wait for
    // another thread is only arranged. With zero time it ends at once, without a wake.
    wait->result = TimedWaitThread(wait->self, {0, 0});
}

TEST(ThreadObject, AThreadsOwnTimedWaitTimesOutWhenNobodyWakesIt) {
    SelfWait wait;
    auto thread = CreateSuspendedThread(&WaitOnItself, &wait);
    ASSERT_NE(thread, nullptr);
    wait.self = thread.get();
    wait.started.Open();
    ASSERT_TRUE(ResumeThread(thread.get()));
    ASSERT_TRUE(JoinThread(thread.get()));
    EXPECT_EQ(wait.result, ThreadObject::kTimedOut);
}

void ReadOwnStackSize(void* argument) {
    pthread_attr_t attributes;
    // On failure the caller's size stays 0, which fails the lower bound in the test.
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return;
    (void)::pthread_attr_getstacksize(&attributes, static_cast<size_t*>(argument));
    ::pthread_attr_destroy(&attributes);
}

TEST(ThreadObject, EveryThreadHasTheManagersStackSize) {
    // Both ways of creation are measured, since each has to set the stack size.
    for (const bool suspended : {false, true}) {
        SCOPED_TRACE(suspended ? "created suspended" : "created running");
        size_t bytes = 0;
        auto thread = suspended ? CreateSuspendedThread(&ReadOwnStackSize, &bytes)
                                : CreateRunningThread(&ReadOwnStackSize, &bytes);
        ASSERT_NE(thread, nullptr);
        if (suspended) ASSERT_TRUE(ResumeThread(thread.get()));
        ASSERT_TRUE(JoinThread(thread.get()));
        // glibc may hand over a cached stack of up to four times the size;
        // the system's default is larger still.
        EXPECT_GE(bytes, kThreadStackBytes);
        EXPECT_LT(bytes, 4 * kThreadStackBytes);
    }
}

}  // namespace
