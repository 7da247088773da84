// A struct type of the object model whose whole value has a wire form of its
// own (a few 32-bit words), written and read by two plain functions. The
// value is read completely before it is stored, so a short read changes
// nothing.
#pragma once

#include <utility>

#include "platform/binding/any.h"
#include "platform/binding/marshal.h"
#include "platform/binding/native_type.h"
#include "platform/binding/type_description.h"

namespace objmodel {

template <class T>
class WordValueType : public binding::NativeTypeDescription<T> {
public:
    using Writer = void (*)(binding::MarshalStream&, T);
    using Reader = T (*)(binding::MarshalStream&);

    WordValueType(binding::UString name, Writer writer, Reader reader)
        : binding::NativeTypeDescription<T>(binding::TypeClass::Struct, std::move(name)),
          writer_(writer),
          reader_(reader) {}

    bool Marshal(binding::MarshalStream& stream, const void* value) const override {
        writer_(stream, *static_cast<const T*>(value));
        return true;
    }
    bool Unmarshal(binding::MarshalStream& stream, void* value) const override {
        *static_cast<T*>(value) = reader_(stream);
        return true;
    }

private:
    const Writer writer_;
    const Reader reader_;
};

// Registers type with the binding and hands it back.
inline const binding::TypeDescription* Registered(const binding::TypeDescription* type) {
    binding::RegisterType(type);
    return type;
}

// The value of any when it holds type; false and out untouched otherwise.
template <class T>
bool Take(const binding::Any& any, const binding::TypeDescription* type, T& out) {
    const T* value = any.ValueAs<T>(type);
    if (!value) return false;
    out = *value;
    return true;
}

}  // namespace objmodel
