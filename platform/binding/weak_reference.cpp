#include "platform/binding/weak_reference.h"

#include "platform/binding/remote_object.h"

namespace binding {

Reference<XInterface> WeakLink::Lock(XInterface* iface) const {
    std::lock_guard guard(mutex_);
    // The object clears the link under mutex_ before its memory goes, so
    // its count can be read here; a count that already reached 0 is never
    // raised again.
    if (object_ == nullptr || !object_->TryAcquire()) return Reference<XInterface>();
    Reference<XInterface> out(iface);
    object_->release();  // the hold TryAcquire took; out keeps its own
    return out;
}

bool WeakLink::IsAlive() const {
    std::lock_guard guard(mutex_);
    return object_ != nullptr && object_->HolderCount() != 0;
}

void WeakLink::Clear() {
    std::lock_guard guard(mutex_);
    object_ = nullptr;
}

WeakReference::WeakReference(RemoteObject* object, XInterface* iface) {
    if (object == nullptr || iface == nullptr) return;
    link_ = object->GetWeakLink();
    iface_ = iface;
}

Reference<XInterface> WeakReference::get() const {
    return link_ ? link_->Lock(iface_) : Reference<XInterface>();
}

}  // namespace binding
