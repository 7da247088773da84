// Jobs: execution and the completion listener, the owning job list, the job
// thread (order, readiness, removal, the outer lock, failures, stopping) and
// the process-wide event poster.
#include "core/dataview/TwJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/osl/mutex.h"
#include "platform/osl/thread.h"
#include "request_test_support.h"

namespace {

using reqtest::Count;
using reqtest::Gate;

// What happened to the jobs, in order, across threads.
class Journal {
public:
    void Add(std::string entry) {
        std::lock_guard<std::mutex> hold(lock_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> hold(lock_);
        return entries_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> entries_;
};

class RecordingJob : public TwJob {
public:
    RecordingJob(std::string name, Journal* journal, Count* destroyed = nullptr)
        : name_(std::move(name)), journal_(journal), destroyed_(destroyed) {}
    ~RecordingJob() override {
        if (journal_) journal_->Add(name_ + ".dtor");
        if (destroyed_) destroyed_->Add();
    }
    bool IsReady() override {
        if (journal_) journal_->Add(name_ + ".ready");
        return ready_ == nullptr || ready_->load();
    }
    void Done() override {
        if (journal_) journal_->Add(name_ + ".done");
    }
    void Run() override {
        ranOn = osl::Thread::CurrentId();
        if (journal_) journal_->Add(name_ + ".run");
        if (work_) work_();
    }

    std::function<void()> work_;
    std::atomic<bool>* ready_ = nullptr;
    uint32_t ranOn = 0;

private:
    std::string name_;
    Journal* journal_;
    Count* destroyed_;
};

std::unique_ptr<RecordingJob> Job(std::string name, Journal* journal, Count* destroyed = nullptr) {
    return std::make_unique<RecordingJob>(std::move(name), journal, destroyed);
}

class CountingListener : public TwJobCompletionListener {
public:
    ~CountingListener() override { DetachJobs(); }
    void JobFinished(TwJob& job) override { finished.push_back(&job); }
    std::vector<TwJob*> finished;
};

TEST(TwJobTest, ExecuteTellsTheListenerOnlyWhileItIsThere) {
    RecordingJob bare("bare", nullptr);
    bare.Execute();  // no link: only runs
    EXPECT_NE(bare.ranOn, 0u);

    auto listener = std::make_unique<CountingListener>();
    RecordingJob linked("linked", nullptr);
    linked.SetCompletionLink(listener->GetCompletionLink());
    linked.Execute();
    EXPECT_EQ(listener->finished, std::vector<TwJob*>{&linked});

    std::shared_ptr<TwJobCompletionLink> link = listener->GetCompletionLink();
    listener.reset();
    EXPECT_FALSE(link->IsAttached());
    linked.ranOn = 0;
    linked.Execute();  // the listener has gone: only runs
    EXPECT_NE(linked.ranOn, 0u);
}

TEST(TwJobTest, ListDeleteRange) {
    Journal journal;
    auto build = [&] {
        auto list = std::make_unique<TwJobList>();
        list->Append(Job("a", &journal));
        list->Append(nullptr);
        list->Append(Job("c", &journal));
        list->Append(Job("d", &journal));
        return list;
    };
    struct Case {
        uint16_t start, count;
        std::vector<std::string> destroyed;
        uint16_t left;
    };
    const Case cases[] = {
        {0, 0, {}, 4},                // count 0 changes nothing
        {1, 2, {"c.dtor"}, 2},        // the empty slot goes too
        {0, 4, {"a.dtor", "c.dtor", "d.dtor"}, 0},
        {3, 100, {"d.dtor"}, 3},      // stops at the end
        {9, 1, {}, 4},                // starts past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
        auto list = build();
        const size_t before = journal.Entries().size();
        list->DeleteRange(c.start, c.count);
        const auto all = journal.Entries();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.destroyed);
        EXPECT_EQ(list->Count(), c.left);
    }
    TwJobList list;
    list.Append(Job("x", nullptr));
    EXPECT_EQ(list.Get(1), nullptr);
    EXPECT_NE(list.Get(0), nullptr);
}

TEST(TwJobThreadTest, JobsRunInOrderOnTheThreadOneAfterTheOther) {
    Journal journal;
    Count destroyed;
    TwJobThread thread;
    auto a = Job("A", &journal, &destroyed);
    auto b = Job("B", &journal, &destroyed);
    RecordingJob* rawA = a.get();
    uint32_t ranOnA = 0;
    a->work_ = [&] { ranOnA = rawA->ranOn; };
    thread.Add(std::move(a));
    thread.Add(std::move(b));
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
    reqtest::SpinUntil([&] { return !journal.Entries().empty(); });
    ready = true;
    thread.Wake();
    destroyed.WaitFor(2);
    const auto entries = journal.Entries();
    // A was asked at least once before it was ready; B never before A ran.
    const auto runA = std::find(entries.begin(), entries.end(), "A.run");
    ASSERT_NE(runA, entries.end());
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
    auto hold = Job("H", nullptr, &destroyed);
    hold->work_ = [&] {
        holding.Add();
        release.Wait();
    };
    thread.Add(std::move(hold));
    holding.WaitFor(1);

    auto queued = Job("Q", &journal);
    RecordingJob* rawQueued = queued.get();
    thread.Add(std::move(queued));
    thread.Remove(rawQueued);
    EXPECT_EQ(journal.Entries(), std::vector<std::string>{"Q.dtor"});

    RecordingJob never("N", &journal);
    thread.Remove(&never);  // not queued: the caller still owns it
    thread.Remove(nullptr);
    EXPECT_EQ(journal.Entries(), std::vector<std::string>{"Q.dtor"});
    release.Open();
    destroyed.WaitFor(1);
}

TEST(TwJobThreadTest, JobsRunUnderTheOuterLock) {
    osl::Mutex outer;
    TwJobThread thread(&outer);
    Count destroyed;
    std::atomic<bool> held{false};
    auto job = Job("J", nullptr, &destroyed);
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
        thread.Stop();
        release.Open();
    }  // joined here
    EXPECT_EQ(journal.Entries(),
              (std::vector<std::string>{"H.ready", "H.run", "H.done", "H.dtor", "B.dtor", "C.dtor"}));
}

class EventPosterTest : public ::testing::Test {
protected:
    void TearDown() override { SetEventPoster(nullptr); }
};

TEST_F(EventPosterTest, PostedJobsRunInOrderOnThePostersThread) {
    Journal journal;
    Count destroyed;
    {
        test_support::DiagnosticRecorder recorder;
        EXPECT_FALSE(PostEvent(Job("early", &journal)));  // no poster yet: dropped, and said so
        EXPECT_EQ(journal.Entries(), std::vector<std::string>{"early.dtor"});
        EXPECT_TRUE(recorder.Holds("TwJob: error: posted before an event poster was registered"));
    }

    TwJobThread thread;
    EXPECT_EQ(SetEventPoster(&thread), &thread);
    EXPECT_EQ(GetEventPoster(), &thread);
    Gate release;
    Count holding;
    auto hold = Job("H", nullptr, &destroyed);
    hold->work_ = [&] {
        holding.Add();
        release.Wait();
    };
    EXPECT_TRUE(PostEvent(std::move(hold)));
    holding.WaitFor(1);

    std::vector<uint32_t> threads(3);
    std::vector<RecordingJob*> raw;
    for (int i = 0; i < 3; ++i) {
        auto job = Job(std::to_string(i), &journal, &destroyed);
        RecordingJob* r = job.get();
        raw.push_back(r);
        job->work_ = [&threads, r, i] { threads[i] = r->ranOn; };
        EXPECT_TRUE(PostEvent(std::move(job)));
    }
    RevokeEvent(raw[1]);  // still queued: destroyed unrun
    release.Open();
    destroyed.WaitFor(4);
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"early.dtor", "1.dtor", "0.ready", "0.run", "0.done",
                                                          "0.dtor", "2.ready", "2.run", "2.done", "2.dtor"}));
    EXPECT_EQ(threads[0], thread.GetThreadId());
    EXPECT_EQ(threads[2], thread.GetThreadId());
    SetEventPoster(nullptr);
}

}  // namespace
