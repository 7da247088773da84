#include "platform/osl/thread.h"
#include "platform/osl/condition.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records where and in what order its operations ran.
class Recorder : public osl::Thread {
public:
    struct Step {
        std::string what;
        std::thread::id thread;
        uint32_t id;
    };
    std::vector<Step> steps;   // written by the thread, read after Join
    bool joinedItself = true;  // what Join gave on the thread itself

protected:
    void Run() override {
        steps.push_back({"run", std::this_thread::get_id(), CurrentId()});
        joinedItself = Join();
    }
    void OnTerminated() override { steps.push_back({"terminated", std::this_thread::get_id(), CurrentId()}); }
};

TEST(Thread, RunsRunThenOnTerminatedOnTheNewThread) {
    Recorder t;
    EXPECT_EQ(t.GetIdentifier(), 0u);
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.Join());

    ASSERT_EQ(t.steps.size(), 2u);
    EXPECT_EQ(t.steps[0].what, "run");
    EXPECT_EQ(t.steps[1].what, "terminated");
    for (const auto& step : t.steps) {
        EXPECT_NE(step.thread, std::this_thread::get_id()) << step.what;
        EXPECT_EQ(step.thread, t.steps[0].thread) << step.what;
        EXPECT_EQ(step.id, t.GetIdentifier()) << step.what;
    }
    EXPECT_NE(t.GetIdentifier(), 0u);
    EXPECT_NE(t.GetIdentifier(), osl::Thread::CurrentId());
    EXPECT_FALSE(t.joinedItself);
    EXPECT_FALSE(t.IsRunning());
}

TEST(Thread, JoinNeedsAStartedThreadAndStartNeedsAJoin) {
    Recorder t;
    EXPECT_FALSE(t.Join());
    ASSERT_TRUE(t.Start());
    EXPECT_FALSE(t.Start());
    ASSERT_TRUE(t.Join());
    EXPECT_FALSE(t.Join());

    // A joined object can run again, under a fresh id.
    const uint32_t first = t.GetIdentifier();
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.Join());
    EXPECT_EQ(t.steps.size(), 4u);
    EXPECT_NE(t.GetIdentifier(), first);
}

// Waits for work until asked to stop, the way pool workers do.
class Worker : public osl::Thread {
public:
    osl::Condition started;
    osl::Condition work;
    int rounds = 0;  // written by the thread, read after Join

    void Terminate() override {
        osl::Thread::Terminate();
        work.Set();
    }

protected:
    void Run() override {
        started.Set();
        while (Schedule()) {
            work.Wait();
            work.Reset();
            ++rounds;
        }
    }
};

TEST(Thread, TerminateEndsTheKeepRunningLoop) {
    Worker w;
    EXPECT_TRUE(w.Schedule());
    ASSERT_TRUE(w.Start());
    ASSERT_EQ(w.started.Wait(), osl::Condition::Result::Set);
    EXPECT_TRUE(w.IsRunning());
    EXPECT_TRUE(w.Schedule());
    while (w.work.Waiters() == 0) osl::Thread::Yield();

    w.Terminate();
    EXPECT_FALSE(w.Schedule());
    ASSERT_TRUE(w.Join());
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.rounds, 1);

    // A new start begins with the stop request cleared.
    w.started.Reset();
    ASSERT_TRUE(w.Start());
    ASSERT_EQ(w.started.Wait(), osl::Condition::Result::Set);
    EXPECT_TRUE(w.Schedule());
    w.Terminate();
    ASSERT_TRUE(w.Join());
}

// Destroys itself from OnTerminated, as a retired pool worker does.
class SelfOwned : public osl::Thread {
public:
    SelfOwned(std::unique_ptr<SelfOwned>& owner, osl::Condition& destroyed) : owner_(owner), destroyed_(destroyed) {}
    ~SelfOwned() override { destroyed_.Set(); }

protected:
    void Run() override {}
    void OnTerminated() override { owner_.reset(); }

private:
    std::unique_ptr<SelfOwned>& owner_;
    osl::Condition& destroyed_;
};

TEST(Thread, OnTerminatedMayDestroyTheObject) {
    osl::Condition destroyed;
    std::unique_ptr<SelfOwned> owner;
    owner = std::make_unique<SelfOwned>(owner, destroyed);
    ASSERT_TRUE(owner->Start());
    EXPECT_EQ(destroyed.Wait(), osl::Condition::Result::Set);
}

// Reads the size of its own stack while it runs.
class StackProbe : public osl::Thread {
public:
    size_t stackBytes = 0;  // written by the thread, read after Join

protected:
    void Run() override {
        pthread_attr_t attributes;
        if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return;
        (void)::pthread_attr_getstacksize(&attributes, &stackBytes);
        ::pthread_attr_destroy(&attributes);
    }
};

TEST(Thread, TheThreadGetsTheStackSizeAskedFor) {
    for (const size_t bytes : {size_t{1024000}, size_t{4} << 20}) {
        SCOPED_TRACE(bytes);
        StackProbe t;
        t.SetStackSize(bytes);
        ASSERT_TRUE(t.Start());
        ASSERT_TRUE(t.Join());
        // glibc may hand over a cached stack of up to four times the size.
        EXPECT_GE(t.stackBytes, bytes);
        EXPECT_LT(t.stackBytes, 4 * bytes);
    }
    // A size the system refuses makes no thread, and nothing is left to join.
    StackProbe tooSmall;
    tooSmall.SetStackSize(1);
    EXPECT_FALSE(tooSmall.Start());
    EXPECT_FALSE(tooSmall.Join());
    EXPECT_FALSE(tooSmall.IsRunning());
}

TEST(Thread, CurrentIdIsStableAndDiffersBetweenThreads) {
    const uint32_t mine = osl::Thread::CurrentId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(osl::Thread::CurrentId(), mine);
    uint32_t other = 0;
    std::thread t([&] { other = osl::Thread::CurrentId(); });
    t.join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

}  // namespace
