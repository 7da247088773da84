/*
 * Ties the property description struct to the class system: a constant table names its four
 * members with getters for their types, and the descriptor comes from the built-in type table.
 */
#include "core/values/TwPropertyInfx.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwPropertyInfx> TwPropertyInfx::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwPropertyInfx::PropertyName>(u"PropertyName", &GetUStringType),
        TwStructMember<&TwPropertyInfx::Type>(u"Type", &GetUStringType),
        TwStructMember<&TwPropertyInfx::Flags>(u"Flags", &GetUInt16Type),
        TwStructMember<&TwPropertyInfx::Default>(u"Default", &GetAnyType),
    };
    return kProperties;
}

TwObjectClass* TwPropertyInfx::StaticDescriptor() { return GetBuiltinPropertyInfxClass(); }
