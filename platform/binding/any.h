// The binding's any: one value of any type description, or no value (the
// void any). The value lives in storage the any owns and is built, copied
// and destroyed only through its type's own operations.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

#include <cstdint>

namespace binding {

class Sequence;

class Any {
public:
    // The void any.
    Any() noexcept;
    // A copy of value, or the type's default value when value is null; a
    // null type gives the void any.
    Any(const TypeDescription* type, const void* value);
    Any(const Any& other);
    Any(Any&& other) noexcept;
    Any& operator=(const Any& other);
    Any& operator=(Any&& other) noexcept;
    ~Any();

    // Replaces the held value with a copy of value (the default value when
    // null). The copy is made before the old value is destroyed, so value may
    // point into this any.
    void Set(const TypeDescription* type, const void* value);
    // Back to the void any.
    void Clear() noexcept;

    // Never null; VoidType() for the void any.
    const TypeDescription* Type() const noexcept { return type_; }
    bool IsVoid() const noexcept;
    // The held value; null for the void any and types without storage.
    const void* Value() const noexcept { return value_; }
    void* MutableValue() noexcept { return value_; }
    // The held value as a T when the any holds exactly type, else null.
    template <class T>
    const T* ValueAs(const TypeDescription* type) const noexcept {
        return type_ == type ? static_cast<const T*>(value_) : nullptr;
    }

    // Copies the held value over out, an existing value of type, through the
    // type's assignment. False, out untouched, when the any holds another
    // type.
    bool Get(const TypeDescription* type, void* out) const;

    void SetBool(bool v);
    void SetByte(uint8_t v);
    void SetInt16(int16_t v);
    void SetUInt16(uint16_t v);  // held as the 16-bit type
    void SetInt32(int32_t v);
    void SetDouble(double v);
    void SetString(const UString& v);
    // A null type means XInterfaceType().
    void SetInterface(const Reference<XInterface>& v, const TypeDescription* type = nullptr);
    // Held with the sequence type of the sequence's element type.
    void SetSequence(const Sequence& v);

    // Each is false, out untouched, when the any holds another type.
    bool GetBool(bool& out) const;
    bool GetByte(uint8_t& out) const;
    bool GetInt16(int16_t& out) const;
    bool GetUInt16(uint16_t& out) const;
    bool GetInt32(int32_t& out) const;
    bool GetDouble(double& out) const;
    bool GetString(UString& out) const;
    // Any interface type.
    bool GetInterface(Reference<XInterface>& out) const;
    // Any sequence type: the caller checks out.ElementType() before it
    // reads elements as a C++ type.
    bool GetSequence(Sequence& out) const;

    void Swap(Any& other) noexcept;

private:
    const TypeDescription* type_;  // never null
    void* value_ = nullptr;        // one value of type_, owned; null when type_ has no storage
};

}  // namespace binding
