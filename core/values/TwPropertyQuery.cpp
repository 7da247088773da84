#include "core/values/TwPropertyQuery.h"

#include <array>

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwPropertyQuery::Operator>(u"Operator", &GetUInt16Type),
    TwStructMember<&TwPropertyQuery::Value>(u"Value", &GetAnyType),
};

}  // namespace

TwStructTable<TwPropertyQuery> TwPropertyQuery::Properties() { return kProperties; }
