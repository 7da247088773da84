#include "client/options/TwBusyWindowOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwBusyWindowOptions::WeekDays>(u"WeekDays", &GetUInt16Type),
};

}  // namespace

TwStructTable<TwBusyWindowOptions> TwBusyWindowOptions::Properties() { return kProperties; }

TwObjectClass* TwBusyWindowOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwBusyWindowOptions>(); }
