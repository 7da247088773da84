// Type descriptions of C++ value types: the built-in types, and structs and
// exceptions whose values are plain C++ objects. A struct type derives from
// NativeTypeDescription<T> and adds its member access.
#pragma once

#include "platform/binding/exceptions.h"
#include "platform/binding/type_description.h"

#include <new>
#include <type_traits>

namespace binding {

template <class T>
class NativeTypeDescription : public TypeDescription {
public:
    NativeTypeDescription(TypeClass kind, UString name) : TypeDescription(kind, std::move(name)) {}

    size_t Size() const noexcept override { return sizeof(T); }
    size_t Alignment() const noexcept override { return alignof(T); }
    void Construct(void* memory, const void* source) const override {
        if (source)
            ::new (memory) T(*static_cast<const T*>(source));
        else
            ::new (memory) T();
    }
    void Destroy(void* value) const noexcept override { static_cast<T*>(value)->~T(); }
    void Assign(void* target, const void* source) const override {
        *static_cast<T*>(target) = *static_cast<const T*>(source);
    }
    using TypeDescription::ExceptionIn;
    Exception* ExceptionIn(void* value) const noexcept override {
        if constexpr (std::is_base_of_v<Exception, T>)
            return static_cast<T*>(value);
        else
            return nullptr;
    }
};

}  // namespace binding
