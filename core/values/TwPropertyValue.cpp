#include "core/values/TwPropertyValue.h"

#include <array>

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwPropertyValue::Value>(u"Value", &GetAnyType),
};

}  // namespace

TwStructTable<TwPropertyValue> TwPropertyValue::Properties() { return kProperties; }
