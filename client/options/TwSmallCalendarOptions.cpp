/*
 * Exposes the small calendar's two display switches as boolean properties, and gets the class
 * object from the option class registry.
 */
#include "client/options/TwSmallCalendarOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwSmallCalendarOptions> TwSmallCalendarOptions::Properties() {
    // The array is static and so outlives the call.
    static constexpr std::array kProperties{
        TwStructMember<&TwSmallCalendarOptions::ShowWeekNumbers>(u"ShowWeekNumbers", &GetBoolType),
        TwStructMember<&TwSmallCalendarOptions::ShowEvents>(u"ShowEvents", &GetBoolType),
    };
    return kProperties;
}

TwObjectClass* TwSmallCalendarOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwSmallCalendarOptions>(); }
