#include "core/values/TwPropertyValue.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwPropertyValue::Value>(u"Value", &GetAnyType),
};

}  // namespace

TwStructTable<TwPropertyValue> TwPropertyValue::Properties() { return kProperties; }

TwObjectClass* TwPropertyValue::StaticDescriptor() { return GetBuiltinPropertyValueClass(); }
