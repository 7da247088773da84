// A fake object's queryInterface answer for one interface it implements:
// fakes chain one per interface, ending with their base's answer.
#pragma once

#include "platform/binding/reference.h"

namespace bindingtest {

// Sets out to object seen as Interface when named (the key names it);
// false, and out left alone, otherwise.
template <class Interface, class Object>
bool Offer(Object& object, bool named, binding::Reference<binding::XInterface>& out) {
    if (!named) return false;
    binding::XInterface& seen = static_cast<Interface&>(object);
    out.Set(&seen);
    return true;
}

}  // namespace bindingtest
