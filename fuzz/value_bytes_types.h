// The value types the value-bytes target reads: the input's first byte picks
// one, the rest is the value's byte form. The seed maker uses the same table.
#pragma once

#include <array>
#include <cstdint>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSequenceType.h"

namespace fuzz {

inline constexpr std::array<TwNamedObject* (*)(), 20> kValueBytesTypes{
    &GetBoolType,
    &GetInt16Type,
    &GetUInt16Type,
    &GetUInt32Type,
    &GetInt32Type,
    &GetDoubleType,
    &GetTimeType,
    &GetDateType,
    &GetStringType,
    &GetDurationType,
    &GetAnyType,
    &GetUStringType,
    &GetSplitUStringType,
    &GetDateTimeType,
    []() -> TwNamedObject* { return GetSequenceType(GetAnyType()); },
    []() -> TwNamedObject* { return GetSequenceType(GetUStringType()); },
    []() -> TwNamedObject* { return GetOptionalType(GetInt32Type()); },
    []() -> TwNamedObject* { return GetSequenceType(GetSequenceType(GetVoidType())); },
    []() -> TwNamedObject* { return GetTwPropertyValueClass(); },
    []() -> TwNamedObject* { return GetTwPropertySetQueryClass(); },
};

// The type an input's first byte picks.
inline TwNamedObject* ValueBytesType(uint8_t selector) { return kValueBytesTypes[selector % kValueBytesTypes.size()](); }

}  // namespace fuzz
