// What a progress display offers the exchange document: a text shown with
// the progress, and the progress value.
#pragma once

#include <cstdint>

#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class XStatusIndicator : public virtual binding::XInterface {
public:
    virtual void setText(const binding::UString& text) = 0;
    virtual void setValue(int32_t value) = 0;
};
