/*
 * Supplies the struct's property table, which lists the name but leaves handle out, and fetches
 * its descriptor from the built-in type table.
 */
#include "core/values/TwPropertyName.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwPropertyName> TwPropertyName::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwPropertyName::PropertyName>(u"PropertyName", &GetUStringType),
    };
    return kProperties;
}

TwObjectClass* TwPropertyName::StaticDescriptor() { return GetBuiltinPropertyNameClass(); }
