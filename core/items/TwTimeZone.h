// A time zone: a list of periods, each with its offset from UTC and a rule
// for when it begins; the period with the latest beginning at or before a
// date-time is in force.
#pragma once

#include <cstdint>

#include "core/items/TwTimeZoneInfo.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwTimeZone : TwStruct<TwTimeZone, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwTimeZone";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwTimeZone> Properties();

    // Conversions in place between UTC and the zone's local time, by the
    // period with the latest beginning.
    void ToUtc(tools::DateTime& dateTime) const;
    void ToLocalTime(tools::DateTime& dateTime) const;

    binding::UString Description;
    TwTimeZoneInfoList TimeZoneInfos;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwTimeZoneClass() { return TwTimeZone::Class(); }
