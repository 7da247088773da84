// Typed assignment of an interface reference: the target gets the object's
// interface of a key as a T, or becomes empty when the object (possibly null)
// does not offer it, so a stale interface is never left behind.
#pragma once

#include "platform/binding/reference.h"

namespace objmodel {

// True when the target now holds the interface.
template <class T>
bool AssignInterface(binding::Reference<T>& target, binding::XInterface* object, binding::InterfaceKey key) {
    // Queried before the old value goes, so the object may be the target's own.
    target = binding::QueryInterfaceAs<T>(object, key);
    return !target.IsEmpty();
}

template <class T, class U>
bool AssignInterface(binding::Reference<T>& target, const binding::Reference<U>& object, binding::InterfaceKey key) {
    return AssignInterface(target, static_cast<binding::XInterface*>(object.get()), key);
}

}  // namespace objmodel
