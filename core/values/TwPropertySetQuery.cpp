/*
 * Describes a filter to the class system as a 16-bit Type and a sequence of TwPropertyQuery terms,
 * with the descriptor taken from the built-in table.
 */
#include "core/values/TwPropertySetQuery.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwPropertySetQuery> TwPropertySetQuery::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwPropertySetQuery::Type>(u"Type", &GetUInt16Type),
        TwStructMember<&TwPropertySetQuery::Query>(u"Query", &TwStructSequenceType<TwPropertyQuery>),
    };
    return kProperties;
}

TwObjectClass* TwPropertySetQuery::StaticDescriptor() { return GetBuiltinPropertySetQueryClass(); }
