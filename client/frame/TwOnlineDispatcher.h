// The dispatcher of ".rox:tw/online" that every frame keeps at the bottom
// of its chain, over the client data view of the frame's server. Its
// provider part answers no request, so the command is never routed to it:
// menus find no dispatcher and show the command disabled. Its state and
// execute operations are complete for the day the command is routed.
#pragma once

#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwSelfLink.h"
#include "client/session/LocalDataView.h"
#include "platform/tools/ref.h"

class TwOnlineDispatcher : public TwCommandDispatcher {
public:
    using SelfLink = TwSelfLink<TwOnlineDispatcher>;
    static constexpr const char16_t* kOnline = u".rox:tw/online";

    explicit TwOnlineDispatcher(LocalDataViewRef dataView);
    // Lets the data view go and clears the self link.
    ~TwOnlineDispatcher() override;

    // For ".rox:tw/online": enabled, checked while the data view is
    // switched to another view. Other URLs stay as they are.
    void GetState(TwCommandState& state) override;
    // ".rox:tw/online": switches (through a job on the GUI thread) or
    // switches back, then invalidates the command.
    void Execute(const binding::UString& url) override;
    // Answers nothing.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;

    const tools::Ref<SelfLink>& GetSelfLink() const { return selfLink_; }
    const LocalDataViewRef& GetDataView() const { return dataView_; }

protected:
    void ActiveChanged(bool, bool) override {}

private:
    bool IsSwitched() const;

    tools::Ref<SelfLink> selfLink_;
    LocalDataViewRef dataView_;
};
