// "TwAny": a value of any type, held as a TwValueHolder. Streamed as the
// type's name, then the value; crosses as the held value itself.
#pragma once

#include <cstdint>

#include "core/values/TwNamedObject.h"

class TwAnyType final : public TwNamedObject {
public:
    // Values nest through "TwAny" only, so this bounds the recursion of a
    // read however the bytes are made.
    static constexpr int kMaxNesting = 32;
    // Optional and sequence levels a streamed type name may carry.
    static constexpr int kMaxDerivedLevels = 16;

    TwAnyType();

    void Construct(void* storage) const override;
    void ConstructCopy(void* storage, const void* source) const override;
    void Destruct(void* storage) const override;
    // The destination shares the source's held value.
    void Assign(const void* source, void* destination) const override;
    uint32_t GetSize() const override;
    // Equal only when both hold the same type and that type says equal, so
    // "INT16" 3 and "INT32" 3 differ.
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, tools::Stream& stream) const override;
    // Reading an unknown or too deeply nested type name leaves the holder
    // void and sets ReadFailed on the stream; any failed read leaves it void.
    void Read(void* value, tools::Stream& stream) const override;

    // The held value crosses as itself, never as an any inside an any.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    // The inner type is found from the any's type; nesting deeper than
    // kMaxNesting gives the void holder.
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
};
