/*
 * Adds the weekday mask, a 16-bit number, to the properties of the time raster this record
 * extends, and fetches the class descriptor from the option class registry.
 */
#include "client/options/TwBusyWindowOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwBusyWindowOptions> TwBusyWindowOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwBusyWindowOptions::WeekDays>(u"WeekDays", &GetUInt16Type),
    };
    return kProperties;
}

TwObjectClass* TwBusyWindowOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwBusyWindowOptions>(); }
