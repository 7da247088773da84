#include "core/dataview/TwStoredClassExtendedInfo.h"

#include <array>

#include "core/values/TwSequenceType.h"

namespace {

TwNamedObject* AnySequence() { return GetSequenceType(GetAnyType()); }

constexpr std::array kProperties{
    TwStructMember<&TwStoredClassExtendedInfo::Defaults>(u"Defaults", &AnySequence),
};

}  // namespace

TwStructTable<TwStoredClassExtendedInfo> TwStoredClassExtendedInfo::Properties() { return kProperties; }
