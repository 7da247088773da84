// "TwVoid": no value and no storage (the value pointer is null). It matches
// "equal" and "greater or equal" against a void operand, "greater" never.
#pragma once

#include <cstdint>

#include "core/values/TwNamedObject.h"

class TwVoidType final : public TwNamedObject {
public:
    TwVoidType();
    void Construct(void*) const override {}
    void Destruct(void*) const override {}
    void Assign(const void*, void*) const override {}
    uint32_t GetSize() const override { return 0; }
    bool Equals(const void*, const void*) const override { return true; }
    void Write(const void*, tools::Stream&) const override {}
    void Read(void*, tools::Stream&) const override {}
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
};
