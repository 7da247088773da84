// The online dispatcher and its switch: never routed, but its state and
// command work on the data view's switched test; the switch job hands the
// view a call-back and tells a living dispatcher's listeners; the call-back
// answers 2.
#include "client/frame/TwOnlineDispatcher.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/frame/TwOnlineSwitchJob.h"
#include "client/frame/TwSynchronizeCallback.h"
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

TEST(TwSynchronizeCallback, AnswersTwoAndOffersItsInterface) {
    const tools::Ref<TwSynchronizeCallback> callback = tools::Make<TwSynchronizeCallback>();
    binding::Reference<XSynchronizeCallback> iface;
    QueryXSynchronizeCallback(iface, static_cast<XSynchronizeCallback*>(callback.get()));
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->onSynchronize({}, {}, {}, 7), 2);
    EXPECT_EQ(iface->onSynchronize({}, {}, {}, 0), 2);
}

}  // namespace
