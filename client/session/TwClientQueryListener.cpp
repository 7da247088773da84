/*
 * Passes query updates on to the view until it is detached, with one mutex ordering delivery
 * against detaching.
 */
#include "client/session/TwClientQueryListener.h"

#include "client/session/TwClientDataView.h"

bool TwClientQueryListener::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXQueryListener()) {
        out.Set(static_cast<XQueryListener*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void TwClientQueryListener::updateQuery(const TwPropertySetUpdateList& changes) {
    // Held while handing over, so Detach cannot return in the middle.
    std::lock_guard lock(mutex_);
    if (view_ != nullptr) view_->QueueRecords(generation_, changes);
}

void TwClientQueryListener::Detach() {
    // QueueRecords runs under this same non-recursive mutex, so it must not call Detach on this
    // listener from its own thread.
    std::lock_guard lock(mutex_);
    view_ = nullptr;
}
