// Hears the controls of a form: push buttons report their name when clicked.
#pragma once

#include "platform/binding/ustring.h"

class FmxControlHandler {
public:
    virtual ~FmxControlHandler() = default;
    virtual void HandleControl(const binding::UString& name) = 0;
};
