#include "client/options/TwCalendarOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwCalendarOptions::ShowAlarms>(u"ShowAlarms", &GetBoolType),
    TwStructMember<&TwCalendarOptions::CalendarUid>(u"CalendarUid", &GetUStringType),
};

}  // namespace

TwStructTable<TwCalendarOptions> TwCalendarOptions::Properties() { return kProperties; }

TwObjectClass* TwCalendarOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwCalendarOptions>(); }
