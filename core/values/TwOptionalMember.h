// A struct member of an optional type ?X laid out as the optional type's
// value (one owning pointer, null when unset), with value semantics for the
// C++ code that uses the struct directly. The X value is made and freed with
// CreateValue and DeleteValue through X, as the optional type does.
#pragma once

#include <type_traits>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "platform/binding/ustring.h"

template <class T, TwNamedObject* (*Target)()>
class TwOptionalMember {
public:
    TwOptionalMember() noexcept = default;
    TwOptionalMember(const TwOptionalMember& other) : TwOptionalMember() { CopyFrom(other.value_); }
    TwOptionalMember& operator=(const TwOptionalMember& other) {
        if (this != &other) CopyFrom(other.value_);
        return *this;
    }
    ~TwOptionalMember() { Reset(); }

    bool IsSet() const { return value_ != nullptr; }
    // Null when unset.
    const T* Get() const { return static_cast<const T*>(value_); }
    void Set(const T& value) { CopyFrom(&value); }
    void Reset() noexcept {
        DeleteValue(Target(), value_);
        value_ = nullptr;
    }

private:
    void CopyFrom(const void* source) {
        if (source == nullptr) {
            Reset();
        } else if (value_ != nullptr) {
            Target()->Assign(source, value_);
        } else {
            CreateValue(Target(), source, &value_);
        }
    }

    void* value_ = nullptr;  // owned X value, or null when unset
};

using TwOptionalUString = TwOptionalMember<binding::UString, GetUStringType>;
