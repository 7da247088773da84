#include "client/frame/TwDesktopStatusForwarder.h"

#include "client/frame/TwDesktopDispatchAdapter.h"

void TwDesktopStatusForwarder::StatusChanged(const TwCommandState& state) {
    desktop::StatusEvent event;
    event.source = binding::Reference<binding::XInterface>(adapter_->GetDispatch().get());
    event.FeatureURL.Complete = state.URL;
    event.IsEnabled = state.Enabled;
    event.Requery = false;
    state.Value.ToRoxAny(event.State);
    // The listener may remove this forwarder: nothing of it is touched after.
    const binding::Reference<desktop::XStatusListener> listener = listener_;
    listener->statusChanged(event);
}
