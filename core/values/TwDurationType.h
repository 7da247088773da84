// "TwDuration": a signed count of seconds, streamed as a sign byte and the
// 32-bit value, and crossing as the object model's duration type.
#pragma once

#include <cstdint>

#include "core/values/TwValueType.h"

class TwDurationType final : public TwValueType<int32_t> {
public:
    TwDurationType();
    void Write(const void* value, tools::Stream& stream) const override;
    void Read(void* value, tools::Stream& stream) const override;
    // The object model's duration type, not the plain 32-bit one.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
};
