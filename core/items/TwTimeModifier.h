// One time entry of a user for one weekday.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/tools/date_time.h"

struct TwTimeModifier : TwStruct<TwTimeModifier> {
    static constexpr const char16_t* kClassName = u"TwTimeModifier";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwTimeModifier> Properties();

    // Both times start as one reading of the clock, so a new entry is an
    // empty span rather than one of a few ticks.
    TwTimeModifier() : StartTime(tools::Time::Now()), EndTime(StartTime) {}
    TwTimeModifier(const TwTimeModifier&) = default;
    TwTimeModifier& operator=(const TwTimeModifier&) = default;

    uint16_t Type = 0;  // only type 1 shows in free/busy views
    uint16_t WeekDay = 1;  // 1 Monday to 7 Sunday
    tools::Time StartTime;
    tools::Time EndTime;
};

using TwTimeModifierList = TwStructList<TwTimeModifier>;

// The initialised class descriptor.
inline TwObjectClass* GetTwTimeModifierClass() { return TwTimeModifier::Class(); }
