/*
 * Answers interface queries for the call-back and gives one fixed reply to each synchronisation
 * step, without reading the step or its references.
 */
#include "client/frame/TwSynchronizeCallback.h"

bool TwSynchronizeCallback::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXSynchronizeCallback()) {
        // Cast to the interface's own base, since the object has two.
        out.Set(static_cast<XSynchronizeCallback*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

int16_t TwSynchronizeCallback::onSynchronize(const binding::Reference<binding::XInterface>&,
                                             const binding::Reference<binding::XInterface>&,
                                             const binding::Reference<binding::XInterface>&, int16_t) {
    return kAnswer;
}
