// The synchronisation call-back the online switch hands a data view. Every
// step it is asked answers 2.
#pragma once

#include <cstdint>

#include "core/remote/XSynchronizeCallback.h"
#include "platform/binding/remote_object.h"

class TwSynchronizeCallback final : public binding::RemoteObject, public XSynchronizeCallback {
public:
    static constexpr int16_t kAnswer = 2;

    // Answers XSynchronizeCallback; the base answers the rest.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    int16_t onSynchronize(const binding::Reference<binding::XInterface>& first,
                          const binding::Reference<binding::XInterface>& second,
                          const binding::Reference<binding::XInterface>& third, int16_t step) override;
};
