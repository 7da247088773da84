/*
 * Gives the named value its property table, which holds just the member added here, and fetches
 * its descriptor from the built-in types.
 */
#include "core/values/TwPropertyValue.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwPropertyValue> TwPropertyValue::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwPropertyValue::Value>(u"Value", &GetAnyType),
    };
    return kProperties;
}

TwObjectClass* TwPropertyValue::StaticDescriptor() { return GetBuiltinPropertyValueClass(); }
