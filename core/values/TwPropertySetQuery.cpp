#include "core/values/TwPropertySetQuery.h"

#include <array>

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwPropertySetQuery::Type>(u"Type", &GetUInt16Type),
    TwStructMember<&TwPropertySetQuery::Query>(u"Query", &TwStructSequenceType<TwPropertyQuery>),
};

}  // namespace

TwStructTable<TwPropertySetQuery> TwPropertySetQuery::Properties() { return kProperties; }
