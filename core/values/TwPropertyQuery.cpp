/*
 * Lists only the two members the struct adds, Operator and Value; PropertyName belongs to the
 * table of its parent, TwPropertyName.
 */
#include "core/values/TwPropertyQuery.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwPropertyQuery> TwPropertyQuery::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwPropertyQuery::Operator>(u"Operator", &GetUInt16Type),
        TwStructMember<&TwPropertyQuery::Value>(u"Value", &GetAnyType),
    };
    return kProperties;
}

TwObjectClass* TwPropertyQuery::StaticDescriptor() { return GetBuiltinPropertyQueryClass(); }
