/*
 * Describes an update entry to the class system as an object's Uid, a sequence of TwPropertyValue
 * entries and a 16-bit Type, with the descriptor taken from the built-in table.
 */
#include "core/values/TwPropertySetUpdate.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwPropertySetUpdate> TwPropertySetUpdate::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwPropertySetUpdate::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwPropertySetUpdate::Values>(u"Values", &TwStructSequenceType<TwPropertyValue>),
        TwStructMember<&TwPropertySetUpdate::Type>(u"Type", &GetUInt16Type),
    };
    return kProperties;
}

TwObjectClass* TwPropertySetUpdate::StaticDescriptor() { return GetBuiltinPropertySetUpdateClass(); }
