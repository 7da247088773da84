// "String": an 8-bit text (UTF-8 in this system's character set), matched as
// text. It has no remote type of its own: a value crosses as a remote string
// and comes back from one, so no text is lost in a "TwAny".
#pragma once

#include <cstdint>

#include "core/values/TwValueType.h"
#include "platform/tools/string.h"

class TwStringType final : public TwValueType<tools::String> {
public:
    TwStringType();
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
    // No remote type; the value crosses as a remote string (the text widened).
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
};
