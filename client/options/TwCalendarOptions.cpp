/*
 * Lists a calendar's alarm flag and uid as named properties, so that generic code can reach them,
 * and fetches the class descriptor from the option class registry.
 */
#include "client/options/TwCalendarOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwCalendarOptions> TwCalendarOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwCalendarOptions::ShowAlarms>(u"ShowAlarms", &GetBoolType),
        TwStructMember<&TwCalendarOptions::CalendarUid>(u"CalendarUid", &GetUStringType),
    };
    return kProperties;
}

TwObjectClass* TwCalendarOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwCalendarOptions>(); }
