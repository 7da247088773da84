// The job that switches a data view on the GUI thread: it hands the view a
// synchronisation call-back and then, when the dispatcher that posted it
// still lives, tells that dispatcher's listeners the new state.
#pragma once

#include "client/frame/TwOnlineDispatcher.h"
#include "client/session/LocalDataView.h"
#include "core/dataview/TwJob.h"
#include "platform/tools/ref.h"

class TwSynchronizeCallback;

class TwOnlineSwitchJob final : public TwJob {
public:
    TwOnlineSwitchJob(LocalDataViewRef dataView, tools::Ref<TwOnlineDispatcher::SelfLink> dispatcher);
    // Releases the call-back, the link and the data view.
    ~TwOnlineSwitchJob() override;

    bool IsReady() override { return true; }
    void Done() override {}
    void Run() override;

private:
    LocalDataViewRef dataView_;
    tools::Ref<TwOnlineDispatcher::SelfLink> dispatcher_;
    tools::Ref<TwSynchronizeCallback> callback_;
};
