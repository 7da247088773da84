/*
 * Reports and toggles whether the client data view is switched to another view. Switching is left
 * to a posted job, while switching back clears the view's reference at once.
 */
#include "client/frame/TwOnlineDispatcher.h"

#include <memory>

#include "client/frame/TwOnlineSwitchJob.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwValueHolder.h"

TwOnlineDispatcher::TwOnlineDispatcher(LocalDataViewRef dataView)
    : selfLink_(tools::Make<SelfLink>(this)), dataView_(std::move(dataView)) {}

TwOnlineDispatcher::~TwOnlineDispatcher() {
    dataView_ = LocalDataViewRef{};
    // A posted job can outlive the dispatcher; it then finds null in the link and skips its
    // Invalidate.
    selfLink_->Clear();
}

bool TwOnlineDispatcher::IsSwitched() const {
    return dataView_.object != nullptr && dataView_.object->hasOtherView();
}

void TwOnlineDispatcher::GetState(TwCommandState& state) {
    if (!IsCommand(state.URL, kOnline)) return;
    state.Enabled = true;
    InsertBool(state.Value, IsSwitched());
}

void TwOnlineDispatcher::Execute(const binding::UString& url) {
    if (!IsCommand(url, kOnline)) return;
    if (!IsSwitched()) {
        (void)PostEvent(std::make_unique<TwOnlineSwitchJob>(dataView_, selfLink_));
    } else if (dataView_.object != nullptr) {
        dataView_.object->clearReference();
    }
    // After a post the switch may still be pending, so the job invalidates again when it has run.
    Invalidate(kOnline);
}

TwCommandDispatcher* TwOnlineDispatcher::QueryDispatch(const TwDispatchRequest& /*request*/) {
    return nullptr;
}
