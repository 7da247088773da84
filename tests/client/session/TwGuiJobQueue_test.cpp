// The GUI job queue as the core's event poster: order, re-entry, a job that
// is not ready yet, and revoking.
#include "client/session/TwGuiJobQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwJob.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"

namespace {

// Checks the job queue through the trace its jobs leave: a LogJob appends its name when run, the
// name with " done" when finished, and "~" with the name when destroyed. The tests post such jobs,
// pump the GUI event loop until a chosen entry appears and compare the whole log, so one
// comparison covers order, skipped runs and destruction. Jobs hold the log by reference and write
// to it even from their destructor, so it must outlive them and the queue that owns them.
class LogJob final : public TwJob {
public:
    LogJob(std::vector<std::string>& log, std::string name, std::function<bool()> ready = {},
           std::function<void()> work = {})
        : log_(log), name_(std::move(name)), ready_(std::move(ready)), work_(std::move(work)) {}
    ~LogJob() override { log_.push_back("~" + name_); }

    bool IsReady() override { return !ready_ || ready_(); }
    void Run() override {
        log_.push_back(name_);
        if (work_) work_();
    }
    void Done() override { log_.push_back(name_ + " done"); }

private:
    std::vector<std::string>& log_;
    std::string name_;
    std::function<bool()> ready_;
    std::function<void()> work_;
};

class TwGuiJobQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }

    // Tests wait for a "~" entry because it is the last one a job writes; stopping at "a done"
    // would compare the log too early.
    void RunUntilLogged(const std::string& entry) {
        gui::Application::RunUntil([&] {
            for (const std::string& e : log) {
                if (e == entry) return true;
            }
            return false;
        });
    }

    // Declared before the queue and so destroyed after it: jobs still queued at teardown can log
    // their destruction.
    std::vector<std::string> log;
    TwGuiJobQueue queue;
};

TEST_F(TwGuiJobQueueTest, JobsRunInPostingOrderAsTheCoresPoster) {
    ASSERT_EQ(SetEventPoster(&queue), &queue);
    EXPECT_TRUE(PostEvent(std::make_unique<LogJob>(log, "a")));
    queue.PostJob(std::make_unique<LogJob>(log, "b"));
    RunUntilLogged("~b");
    // Withdrawn before the fixture destroys the queue, so that no poster is left pointing to it.
    SetEventPoster(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a done", "~a", "b", "b done", "~b"}));
}

TEST_F(TwGuiJobQueueTest, ANestedRunReturnsAtOnce) {
    queue.PostJob(std::make_unique<LogJob>(log, "outer", nullptr, [this] {
        queue.RunJobs();  // as a job that pumps events would reach it
        log.push_back("nested returned");
    }));
    queue.PostJob(std::make_unique<LogJob>(log, "next"));
    RunUntilLogged("~next");
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "nested returned", "outer done", "~outer", "next", "next done",
                                             "~next"}));
}

TEST_F(TwGuiJobQueueTest, AJobNotReadyHoldsTheLaterOnesWithoutBusyRuns) {
    const auto readyAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int asked = 0;
    // The later two jobs are ready from the start, yet must wait the second until this one is.
    queue.PostJob(std::make_unique<LogJob>(log, "slow", [&] {
        ++asked;
        return std::chrono::steady_clock::now() >= readyAt;
    }));
    queue.PostJob(std::make_unique<LogJob>(log, "second"));
    queue.PostJob(std::make_unique<LogJob>(log, "third"));
    RunUntilLogged("~third");
    EXPECT_EQ(log, (std::vector<std::string>{"slow", "slow done", "~slow", "second", "second done", "~second", "third",
                                             "third done", "~third"}));
    // Asked again on a timer: a few dozen times in a second, not thousands.
    EXPECT_GT(asked, 2);
    EXPECT_LT(asked, 100);
}

TEST_F(TwGuiJobQueueTest, ARevokedJobIsDestroyedUnrun) {
    auto job = std::make_unique<LogJob>(log, "revoked");
    // PostJob takes the ownership, so this pointer only identifies the job and dangles once it is
    // revoked.
    TwJob* revoked = job.get();
    queue.PostJob(std::move(job));
    queue.PostJob(std::make_unique<LogJob>(log, "kept"));
    queue.RevokeJob(revoked);
    EXPECT_EQ(log, std::vector<std::string>{"~revoked"});
    // Lives on the stack, so the queue must not delete it; its own "~stranger" is logged after the
    // last comparison.
    LogJob stranger(log, "stranger");
    queue.RevokeJob(&stranger);  // never queued: not touched
    queue.RevokeJob(nullptr);
    EXPECT_EQ(queue.GetJobCount(), 1u);
    RunUntilLogged("~kept");
    EXPECT_EQ(log, (std::vector<std::string>{"~revoked", "kept", "kept done", "~kept"}));
}

TEST_F(TwGuiJobQueueTest, DestroyingTheQueueDropsItsJobsUnrun) {
    {
        TwGuiJobQueue local;
        local.PostJob(std::make_unique<LogJob>(log, "dropped"));
    }
    bool settled = false;
    // Posted after the queue is gone, to give events left over from it a turn before the log is
    // compared. If posting failed, the wait below would never end.
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) { settled = true; }), 0u);
    gui::Application::RunUntil([&] { return settled; });
    EXPECT_EQ(log, std::vector<std::string>{"~dropped"});
}

}  // namespace
