#include "core/values/TwPropertySetQuery.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwPropertySetQuery::Type>(u"Type", &GetUInt16Type),
    TwStructMember<&TwPropertySetQuery::Query>(u"Query", &TwStructSequenceType<TwPropertyQuery>),
};

}  // namespace

TwStructTable<TwPropertySetQuery> TwPropertySetQuery::Properties() { return kProperties; }

TwObjectClass* TwPropertySetQuery::StaticDescriptor() { return GetBuiltinPropertySetQueryClass(); }
