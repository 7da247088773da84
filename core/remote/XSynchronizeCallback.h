// A client's call-back during handheld synchronisation.
#pragma once

#include <cstdint>

#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

class XSynchronizeCallback : public virtual binding::XInterface {
public:
    // One synchronisation step for the three objects; the step code travels by
    // value. The answer is the step's result code.
    virtual int16_t onSynchronize(const binding::Reference<binding::XInterface>& first,
                                  const binding::Reference<binding::XInterface>& second,
                                  const binding::Reference<binding::XInterface>& third, int16_t step) = 0;
};

// The key of the interface's id, built once; the same on every call.
binding::InterfaceKey GetRikXSynchronizeCallback();
// "kelvarn.schedule.XSynchronizeCallback", registered by name at load
// (RegisterScheduleRoxTypes).
const binding::TypeDescription* GetXSynchronizeCallbackRoxType();

// out is cleared, then becomes the object's interface when the object is not
// null and offers it.
void QueryXSynchronizeCallback(binding::Reference<XSynchronizeCallback>& out, binding::XInterface* object);
