#include "core/values/TwPropertyQuery.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwPropertyQuery::Operator>(u"Operator", &GetUInt16Type),
    TwStructMember<&TwPropertyQuery::Value>(u"Value", &GetAnyType),
};

}  // namespace

TwStructTable<TwPropertyQuery> TwPropertyQuery::Properties() { return kProperties; }

TwObjectClass* TwPropertyQuery::StaticDescriptor() { return GetBuiltinPropertyQueryClass(); }
