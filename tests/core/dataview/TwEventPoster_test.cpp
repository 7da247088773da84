// The process-wide event poster: a job posted before one is registered is
// dropped and said so; posted jobs run in order on the poster's thread, and
// a revoked job that is still queued is destroyed unrun.
#include "core/dataview/TwEventPoster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/dataview/TwJobThread.h"
#include "job_test_support.h"
#include "tests/support/test_support.h"

namespace {

using jobtest::Job;
using jobtest::Journal;
using jobtest::RecordingJob;
using test_support::Count;
using test_support::Gate;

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
