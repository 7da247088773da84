// Moves values between a form's controls and its data object by dotted
// property paths. The base reads and writes nothing; form dialogs and tab
// pages bind their data object.
#pragma once

#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"

class FmxValueBinding {
public:
    virtual ~FmxValueBinding() = default;
    // Fills value from the property the path names.
    virtual void GetValue(const binding::UString& /*path*/, TwValueHolder& /*value*/) {}
    virtual void SetValue(const binding::UString& /*path*/, const TwValueHolder& /*value*/) {}
};
