// One period of a time zone: its offset from UTC and when it begins, once at
// StartDate or again by recurrence rules.
#pragma once

#include <cstdint>

#include "core/items/TwRecurrency.h"
#include "core/values/TwDuration.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/tools/date_time.h"

struct TwTimeZoneInfo : TwStruct<TwTimeZoneInfo> {
    static constexpr const char16_t* kClassName = u"TwTimeZoneInfo";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwTimeZoneInfo> Properties();

    // The latest beginning of the period at or before the local date-time;
    // false when it has not begun by then.
    bool GetStartBefore(const tools::DateTime& local, tools::DateTime& out) const;

    tools::DateTime StartDate;           // the only start when there are no rules
    TwRecurrencyList StartRecurrencies;  // rules by which the period starts again
    TwDuration Offset;                   // local time = UTC + Offset
};

using TwTimeZoneInfoList = TwStructList<TwTimeZoneInfo>;

// The initialised class descriptor.
inline TwObjectClass* GetTwTimeZoneInfoClass() { return TwTimeZoneInfo::Class(); }
