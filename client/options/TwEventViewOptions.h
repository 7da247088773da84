// The settings of the day, week and month views: time scales, raster, first
// visible time, day region, weekend compression, scroll range, end times,
// the work week (bit n: weekday n of the client's date functions) and the
// category colours.
#pragma once

#include <cstdint>

#include "client/options/TwViewCategoryColorObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwEventViewOptions : TwStruct<TwEventViewOptions> {
    static constexpr const char16_t* kClassName = u"TwEventViewOptions";
    static constexpr uint32_t kClassVersion = 199826071;
    static TwStructTable<TwEventViewOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    uint16_t NumberOfTimeZones = 1;
    binding::UString TimeZone2;
    uint16_t DeltaTime = 30;          // hours x 100 + minutes
    uint16_t FirstVisibleTime = 800;  // hours x 100 + minutes
    uint8_t AutoSizeDayRegion = 1;    // "BOOL"
    uint16_t DayRegionHeight = 20;
    uint8_t CompressWeekendVertically = 0;    // "BOOL"
    uint8_t CompressWeekendHorizontally = 1;  // "BOOL"
    uint32_t ScrollBarRangeInMonths = 12;
    uint8_t ShowEndTimes = 1;  // "BOOL"
    uint16_t WeekDays = 31;    // Monday to Friday
    TwViewCategoryColorObjectList CategoryColorList;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwEventViewOptionsClass() { return TwEventViewOptions::Class(); }
