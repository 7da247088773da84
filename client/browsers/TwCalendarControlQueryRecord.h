// One busy day as the small month calendar reads it: the day and the titles
// of its events. The item class of the calendar's busy-day view; registered
// once at the library's start.
#pragma once

#include <cstdint>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "platform/tools/date_time.h"

struct TwCalendarControlQueryRecord : TwStruct<TwCalendarControlQueryRecord> {
    static constexpr const char16_t* kClassName = u"TwCalendarControlQueryRecord";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwCalendarControlQueryRecord> Properties();

    tools::DateTime Date;
    TwValueList Titles{GetUStringType()};  // []UString
};

// The initialised class descriptor.
TwObjectClass* GetTwCalendarControlQueryRecordClass();
// Appends the record's properties to target, after those of its parent (it
// has none).
void DefineTwCalendarControlQueryRecordProperties(TwObjectClass* target);
