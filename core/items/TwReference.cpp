/*
 * Builds the table that lets the class machinery reach the three text members Type, Name and URL
 * by property name.
 */
#include "core/items/TwReference.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwReference> TwReference::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwReference::Type>(u"Type", &GetUStringType),
        TwStructMember<&TwReference::Name>(u"Name", &GetUStringType),
        TwStructMember<&TwReference::URL>(u"URL", &GetUStringType),
    };
    return kProperties;
}
