// The class "TwCalendar": a registered object class without properties,
// kept with the object text reader. Its objects hold nothing.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwCalendar : TwStruct<TwCalendar> {
    static constexpr const char16_t* kClassName = u"TwCalendar";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwCalendar> Properties() { return {}; }
};

// The initialised class descriptor; registered while the library loads.
TwObjectClass* GetTwCalendarClass();
