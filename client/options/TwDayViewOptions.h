// The dates of the multi-day view. A new record always holds the five
// working days of one fixed week.
#pragma once

#include <cstdint>

#include "client/options/TwViewDateObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwDayViewOptions : TwStruct<TwDayViewOptions> {
    static constexpr const char16_t* kClassName = u"TwDayViewOptions";
    static constexpr uint32_t kClassVersion = 199827051;
    static TwStructTable<TwDayViewOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    static constexpr uint32_t kDefaultDates[] = {19980504, 19980505, 19980506, 19980507, 19980508};

    TwDayViewOptions();
    TwDayViewOptions(const TwDayViewOptions&) = default;
    TwDayViewOptions& operator=(const TwDayViewOptions&) = default;

    TwViewDateObjectList DateList;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwDayViewOptionsClass() { return TwDayViewOptions::Class(); }
