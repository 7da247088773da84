// The online dispatcher and its switch: never routed, but its state and
// command work on the data view's switched test; the switch job hands the
// view a call-back and tells a living dispatcher's listeners; the call-back
// answers 2.
#include "client/frame/TwOnlineDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/frame/TwOnlineSwitchJob.h"
#include "client/frame/TwSynchronizeCallback.h"
#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwJob.h"
#include "core/values/TwValueHolder.h"
#include "frame_test_support.h"

namespace {

LocalDataViewRef NewLocalView() {
    const tools::Ref<LocalDataView> view = tools::Make<LocalDataView>();
    return LocalDataViewRef{binding::Reference<XScheduleDataView>(view.get()), view.get()};
}

TEST(TwOnlineDispatcher, AnswersNoRequestButKnowsItsCommand) {
    TwOnlineDispatcher online(NewLocalView());
    EXPECT_EQ(online.QueryDispatch(TwDispatchRequest(TwOnlineDispatcher::kOnline)), nullptr);
    TwCommandState state;
    state.URL = TwOnlineDispatcher::kOnline;
    state.Enabled = false;
    online.GetState(state);
    EXPECT_TRUE(state.Enabled);
    bool switched = true;
    ASSERT_TRUE(ExtractBool(state.Value, switched));
    EXPECT_FALSE(switched);  // the view uses the server view it was attached to

    TwCommandState other;
    other.URL = u".rox:tw/other";
    other.Enabled = false;
    online.GetState(other);
    EXPECT_FALSE(other.Enabled);
}

TEST(TwOnlineDispatcher, TheSwitchJobTellsOnlyALivingDispatcher) {
    auto online = std::make_unique<TwOnlineDispatcher>(NewLocalView());
    frame_test::RecordingListener listener;
    online->AddStatusListener(&listener, TwOnlineDispatcher::kOnline);
    TwOnlineSwitchJob job(online->GetDataView(), online->GetSelfLink());
    EXPECT_TRUE(job.IsReady());
    job.Run();
    ASSERT_EQ(listener.heard.size(), 2u);  // on adding, then after the switch
    EXPECT_TRUE(listener.heard[1].hasValue);

    TwOnlineSwitchJob late(online->GetDataView(), online->GetSelfLink());
    online->RemoveStatusListener(&listener, u"");
    online.reset();
    late.Run();  // the dispatcher is gone: nothing is told
    EXPECT_EQ(listener.heard.size(), 2u);
}

// Keeps what is posted, for the test to run.
class KeptJobs final : public TwEventPoster {
public:
    void PostJob(std::unique_ptr<TwJob> job) override { jobs.push_back(std::move(job)); }
    void RevokeJob(TwJob*) override {}
    std::vector<std::unique_ptr<TwJob>> jobs;
};

TEST(TwOnlineDispatcher, ExecutePostsTheSwitchAndInvalidatesTheCommand) {
    KeptJobs poster;
    TwEventPoster* before = SetEventPoster(&poster);
    TwOnlineDispatcher online(NewLocalView());
    frame_test::RecordingListener listener;
    online.AddStatusListener(&listener, TwOnlineDispatcher::kOnline);
    online.Execute(u".rox:tw/other");
    EXPECT_TRUE(poster.jobs.empty());
    EXPECT_EQ(listener.heard.size(), 1u);

    online.Execute(TwOnlineDispatcher::kOnline);
    ASSERT_EQ(poster.jobs.size(), 1u);
    EXPECT_NE(dynamic_cast<TwOnlineSwitchJob*>(poster.jobs[0].get()), nullptr);
    EXPECT_EQ(listener.heard.size(), 2u);
    poster.jobs[0]->Execute();
    EXPECT_EQ(listener.heard.size(), 3u);
    // Switching changes nothing in this system: still not switched.
    EXPECT_FALSE(online.GetDataView().object->hasOtherView());
    online.RemoveStatusListener(&listener, u"");
    SetEventPoster(before);
}

TEST(TwSynchronizeCallback, AnswersTwoAndOffersItsInterface) {
    const tools::Ref<TwSynchronizeCallback> callback = tools::Make<TwSynchronizeCallback>();
    binding::Reference<XSynchronizeCallback> iface;
    QueryXSynchronizeCallback(iface, static_cast<XSynchronizeCallback*>(callback.get()));
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->onSynchronize({}, {}, {}, 7), 2);
    EXPECT_EQ(iface->onSynchronize({}, {}, {}, 0), 2);
}

}  // namespace
