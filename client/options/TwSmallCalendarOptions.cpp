#include "client/options/TwSmallCalendarOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwSmallCalendarOptions::ShowWeekNumbers>(u"ShowWeekNumbers", &GetBoolType),
    TwStructMember<&TwSmallCalendarOptions::ShowEvents>(u"ShowEvents", &GetBoolType),
};

}  // namespace

TwStructTable<TwSmallCalendarOptions> TwSmallCalendarOptions::Properties() { return kProperties; }

TwObjectClass* TwSmallCalendarOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwSmallCalendarOptions>(); }
