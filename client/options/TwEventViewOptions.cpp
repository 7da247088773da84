/*
 * Lists the properties of the calendar view settings, each tying a name to a member and a value
 * type, and looks up the registered class descriptor. The defaults stand with the members in the
 * header; nothing here checks the range of a value.
 */
#include "client/options/TwEventViewOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwEventViewOptions> TwEventViewOptions::Properties() {
    // The value type has to suit the member's storage: flags are uint8_t members typed as bool.
    // Times are plain UINT16 numbers in hours x 100 + minutes, so a raster of 90 minutes is 130,
    // not 90. WeekDays is a bit set: 31 is bits 0 to 4.
    static constexpr std::array kProperties{
        TwStructMember<&TwEventViewOptions::NumberOfTimeZones>(u"NumberOfTimeZones", &GetUInt16Type),
        TwStructMember<&TwEventViewOptions::TimeZone2>(u"TimeZone2", &GetUStringType),
        TwStructMember<&TwEventViewOptions::DeltaTime>(u"DeltaTime", &GetUInt16Type),
        TwStructMember<&TwEventViewOptions::FirstVisibleTime>(u"FirstVisibleTime", &GetUInt16Type),
        TwStructMember<&TwEventViewOptions::AutoSizeDayRegion>(u"AutoSizeDayRegion", &GetBoolType),
        TwStructMember<&TwEventViewOptions::DayRegionHeight>(u"DayRegionHeight", &GetUInt16Type),
        TwStructMember<&TwEventViewOptions::CompressWeekendVertically>(u"CompressWeekendVertically", &GetBoolType),
        TwStructMember<&TwEventViewOptions::CompressWeekendHorizontally>(u"CompressWeekendHorizontally", &GetBoolType),
        TwStructMember<&TwEventViewOptions::ScrollBarRangeInMonths>(u"ScrollBarRangeInMonths", &GetUInt32Type),
        TwStructMember<&TwEventViewOptions::ShowEndTimes>(u"ShowEndTimes", &GetBoolType),
        TwStructMember<&TwEventViewOptions::WeekDays>(u"WeekDays", &GetUInt16Type),
        TwStructMember<&TwEventViewOptions::CategoryColorList>(u"CategoryColorList",
                                                              &TwStructSequenceType<TwViewCategoryColorObject>),
    };
    return kProperties;
}

TwObjectClass* TwEventViewOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwEventViewOptions>(); }
