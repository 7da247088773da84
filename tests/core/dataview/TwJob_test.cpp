// Jobs: execution, and the completion listener and its link, which tell of
// a finished job only while the listener is there.
#include "core/dataview/TwJob.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/dataview/TwJobCompletionLink.h"
#include "core/dataview/TwJobCompletionListener.h"
#include "job_test_support.h"

namespace {

using jobtest::RecordingJob;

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

}  // namespace
