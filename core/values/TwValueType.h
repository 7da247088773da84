// The generic descriptor of a basic type (kind 0) over its representation T:
// copy, size, equality, stream form and remote form all come from T. The
// basic types derive from it (or from TwOrderedType) and add what differs.
#pragma once

#include <cstdint>
#include <new>

#include "core/values/TwNamedObject.h"
#include "platform/binding/ustring.h"

// A fresh value is T's value-initialised one (zero for numbers).
template <class T>
class TwValueType : public TwNamedObject {
public:
    using Representation = T;

    explicit TwValueType(const char16_t* name) : TwNamedObject(binding::UString(name), kKindValue) {}

    void Construct(void* storage) const override;
    void ConstructCopy(void* storage, const void* source) const override { new (storage) T(Of(source)); }
    void Destruct(void* storage) const override;
    void Assign(const void* source, void* destination) const override;
    uint32_t GetSize() const override { return sizeof(T); }
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, tools::Stream& stream) const override;
    void Read(void* value, tools::Stream& stream) const override;

    // The remote form: the representation's remote type, values moved with
    // that type's own setters and getters. An any of another type gives the
    // void holder.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;

    static const T& Of(const void* value) { return *static_cast<const T*>(value); }
    static T& Of(void* value) { return *static_cast<T*>(value); }
};
