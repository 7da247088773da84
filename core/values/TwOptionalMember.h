// A struct member of an optional type ?X laid out as the optional type's
// value (TwOptionalType.h: a text or a small basic value inline, anything
// else behind one owning pointer), with value semantics for the C++ code that
// uses the struct directly. Every operation goes through the optional type,
// so the member and the type never disagree about the form.
#pragma once

#include <cstddef>
#include <type_traits>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwOptionalType.h"
#include "platform/binding/ustring.h"

template <class T, TwNamedObject* (*Target)()>
class TwOptionalMember {
public:
    TwOptionalMember() { Type().Construct(storage_); }
    TwOptionalMember(const TwOptionalMember& other) : TwOptionalMember() { Type().Assign(other.storage_, storage_); }
    TwOptionalMember& operator=(const TwOptionalMember& other) {
        Type().Assign(other.storage_, storage_);
        return *this;
    }
    ~TwOptionalMember() { Reset(); }

    bool IsSet() const { return Get() != nullptr; }
    // Null when unset.
    const T* Get() const { return static_cast<const T*>(Type().GetPointee(storage_)); }
    void Set(const T& value) { AssignOptionalValue(&Type(), &value, storage_); }
    void Reset() noexcept { Type().Destruct(storage_); }

private:
    // The size and alignment the optional type gives its values for T.
    static constexpr bool kText = std::is_same_v<T, binding::UString>;
    static constexpr bool kInline = !kText && sizeof(T) <= TwOptionalType::kMaxInlineTarget;
    static constexpr size_t kSize = kText     ? sizeof(binding::UString)
                                    : kInline ? TwOptionalType::InlineSize(sizeof(T))
                                              : sizeof(void*);
    static constexpr size_t kAlignment = kText     ? alignof(binding::UString)
                                         : kInline ? TwOptionalType::InlineAlignment(sizeof(T))
                                                   : alignof(void*);
    static_assert(kAlignment >= alignof(T) || !(kText || kInline));

    static const TwOptionalType& Type() {
        static const TwOptionalType& type = *static_cast<const TwOptionalType*>(GetOptionalType(Target()));
        return type;
    }

    alignas(kAlignment) unsigned char storage_[kSize];
};

using TwOptionalUString = TwOptionalMember<binding::UString, GetUStringType>;
