// Weak references: a link to an object that does not keep it alive. The
// object and its weak references share one small counted link; the object
// clears it when it dies, so a holder asks the link for a counted reference
// and gets an empty one once the object is gone or on its way out. Any
// thread.
#pragma once

#include <mutex>

#include "platform/binding/reference.h"
#include "platform/tools/ref.h"

namespace binding {

class RemoteObject;

class WeakLink final : public tools::RefCounted {
public:
    explicit WeakLink(RemoteObject* object) : object_(object) {}

    // A counted reference to iface (an interface of the linked object), or
    // empty when the object died or its last holder let go.
    Reference<XInterface> Lock(XInterface* iface) const;
    bool IsAlive() const;
    // Called by the object as it dies.
    void Clear();

private:
    mutable std::mutex mutex_;
    RemoteObject* object_;  // guarded by mutex_; null once the object died
};

class WeakReference {
public:
    WeakReference() = default;
    // A weak reference to iface, an interface of object; empty when either
    // is null.
    WeakReference(RemoteObject* object, XInterface* iface);

    // The interface while its object lives; empty afterwards.
    Reference<XInterface> get() const;
    template <class T>
    Reference<T> GetAs() const {
        const Reference<XInterface> found = get();
        return Reference<T>(dynamic_cast<T*>(found.get()));
    }
    // True while the object lives (it may die right after).
    bool IsAlive() const { return link_ && link_->IsAlive(); }
    bool IsEmpty() const { return !link_; }

private:
    Reference<WeakLink> link_;
    XInterface* iface_ = nullptr;  // valid only while the link says the object lives
};

}  // namespace binding
