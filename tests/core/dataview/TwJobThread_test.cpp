// The job thread: order, readiness, removal, the outer lock, failures and
// stopping.
#include "core/dataview/TwJobThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "job_test_support.h"
#include "platform/osl/mutex.h"
#include "platform/osl/thread.h"
#include "request_test_support.h"

namespace {

using jobtest::Job;
using jobtest::Journal;
using jobtest::RecordingJob;
using reqtest::Count;
using reqtest::Gate;

// Two jobs go through the whole cycle on the thread: asked whether they are ready, run, reported
// done, destroyed. The journal must show all of A before anything of B.
TEST(TwJobThreadTest, JobsRunInOrderOnTheThreadOneAfterTheOther) {
    Journal journal;
    Count destroyed;
    // Declared after the journal and the count, so it is destroyed before them: jobs write to both
    // from the thread.
    TwJobThread thread;
    auto a = Job("A", &journal, &destroyed);
    auto b = Job("B", &journal, &destroyed);
    // The move below empties a, so the hook needs a pointer of its own. It is used only inside A's
    // run, while A still exists; ranOn is copied out because A is gone when the test looks.
    RecordingJob* rawA = a.get();
    uint32_t ranOnA = 0;
    a->work_ = [&] { ranOnA = rawA->ranOn; };
    thread.Add(std::move(a));
    thread.Add(std::move(b));
    // Waits for both destructions, since the last entry expected is B.dtor and ranOnA is a plain
    // variable written on the other thread.
    destroyed.WaitFor(2);
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"A.ready", "A.run", "A.done", "A.dtor", "B.ready", "B.run",
                                                          "B.done", "B.dtor"}));
    EXPECT_EQ(ranOnA, thread.GetThreadId());
    EXPECT_NE(ranOnA, osl::Thread::CurrentId());
}

TEST(TwJobThreadTest, JobThatIsNotReadyHoldsTheQueue) {
    Journal journal;
    Count destroyed;
    TwJobThread thread;
    std::atomic<bool> ready{false};
    auto a = Job("A", &journal, &destroyed);
    a->ready_ = &ready;
    thread.Add(std::move(a));
    thread.Add(Job("B", &journal, &destroyed));
    // A must have been asked once while the flag is still false; otherwise the test could pass
    // without A ever holding up the queue.
    reqtest::SpinUntil([&] { return !journal.Entries().empty(); });
    ready = true;
    // The flag is set before the wake, so a thread that asks again because of it finds A ready.
    thread.Wake();
    destroyed.WaitFor(2);
    const auto entries = journal.Entries();
    // A was asked at least once before it was ready; B never before A ran.
    const auto runA = std::find(entries.begin(), entries.end(), "A.run");
    ASSERT_NE(runA, entries.end());
    // How often A is asked depends on timing, so the part before A.run is checked for its kind and
    // not its length. The part from A.run on must match exactly.
    EXPECT_TRUE(std::all_of(entries.begin(), runA, [](const std::string& e) { return e == "A.ready"; }));
    EXPECT_EQ(std::vector<std::string>(runA, entries.end()),
              (std::vector<std::string>{"A.run", "A.done", "A.dtor", "B.ready", "B.run", "B.done", "B.dtor"}));
}

TEST(TwJobThreadTest, RemoveDestroysOnlyAQueuedJob) {
    Journal journal;
    Count destroyed;
    TwJobThread thread;
    Gate release;
    Count holding;
    // H gets no journal, so the entries compared below come from Q and the job never queued.
    auto hold = Job("H", nullptr, &destroyed);
    hold->work_ = [&] {
        holding.Add();
        release.Wait();
    };
    thread.Add(std::move(hold));
    // Once H is running and held at the gate, Q can only wait behind it, so Remove is sure to find
    // it still queued.
    holding.WaitFor(1);

    auto queued = Job("Q", &journal);
    RecordingJob* rawQueued = queued.get();
    thread.Add(std::move(queued));
    thread.Remove(rawQueued);
    // Checked with no wait: Remove destroys the job before it returns, and Q was not even asked
    // whether it is ready.
    EXPECT_EQ(journal.Entries(), std::vector<std::string>{"Q.dtor"});

    RecordingJob never("N", &journal);
    thread.Remove(&never);  // not queued: the caller still owns it
    thread.Remove(nullptr);
    EXPECT_EQ(journal.Entries(), std::vector<std::string>{"Q.dtor"});
    // The gate and the holding count are declared after the thread and so go first; H, whose hook
    // uses them, has to be over before the test ends.
    release.Open();
    destroyed.WaitFor(1);
}

TEST(TwJobThreadTest, JobsRunUnderTheOuterLock) {
    osl::Mutex outer;
    TwJobThread thread(&outer);
    Count destroyed;
    std::atomic<bool> held{false};
    auto job = Job("J", nullptr, &destroyed);
    // Asked from inside the job, because the mutex answers for the calling thread.
    job->work_ = [&] { held = outer.IsHeldByCurrentThread(); };
    thread.Add(std::move(job));
    destroyed.WaitFor(1);
    EXPECT_TRUE(held.load());
}

TEST(TwJobThreadTest, FailingJobDoesNotEndTheThread) {
    Journal journal;
    Count destroyed;
    TwJobThread thread;
    auto bad = Job("bad", &journal, &destroyed);
    bad->work_ = [] { throw std::runtime_error("job failed"); };
    thread.Add(std::move(bad));
    thread.Add(Job("good", &journal, &destroyed));
    // Reaching two shows that the job that threw is destroyed as well.
    destroyed.WaitFor(2);
    const auto entries = journal.Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "good.done"), entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "bad.done"), entries.end());
}

TEST(TwJobThreadTest, StopLetsTheCurrentJobFinishAndDropsTheRest) {
    Journal journal;
    Gate release;
    Count holding;
    {
        TwJobThread thread;
        auto hold = Job("H", &journal);
        hold->work_ = [&] {
            holding.Add();
            release.Wait();
        };
        thread.Add(std::move(hold));
        holding.WaitFor(1);
        thread.Add(Job("B", &journal));
        thread.Add(Job("C", &journal));
        // Called while H is still held at the gate, which opens only on the next line: a Stop that
        // waited for the running job would hang here.
        thread.Stop();
        release.Open();
    }  // joined here
    // B and C leave only their destructor entries, in the order they were added: they were neither
    // asked nor run.
    EXPECT_EQ(journal.Entries(),
              (std::vector<std::string>{"H.ready", "H.run", "H.done", "H.dtor", "B.dtor", "C.dtor"}));
}

}  // namespace
