/*
 * Makes the dispatcher's desktop adapter on demand and lets it go at destruction at the latest.
 */
#include "client/frame/TwDesktopDispatchable.h"

#include "client/frame/TwDesktopDispatchAdapter.h"

TwDesktopDispatchable::TwDesktopDispatchable() = default;

TwDesktopDispatchable::~TwDesktopDispatchable() {
    ReleaseDesktopAdapter();
}

TwDesktopDispatchAdapter* TwDesktopDispatchable::GetDesktopAdapter() {
    // After a release the hold is empty, so a later call makes a new adapter.
    if (!adapter_) adapter_ = tools::Make<TwDesktopDispatchAdapter>(this);
    return adapter_.get();
}

void TwDesktopDispatchable::ReleaseDesktopAdapter() {
    if (!adapter_) return;
    // Kept while it tells its listeners, who may drop their references.
    const binding::Reference<TwDesktopDispatchAdapter> adapter = std::move(adapter_);
    // Empty before the listeners are told, so a nested release returns at once.
    adapter_.Clear();
    adapter->DisposeListeners();
}
