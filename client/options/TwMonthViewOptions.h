// The dates of the month and multi-week views. A new record holds four
// dates a week apart, starting today (the tools clock's today).
#pragma once

#include <cstdint>

#include "client/options/TwViewDateObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwMonthViewOptions : TwStruct<TwMonthViewOptions> {
    static constexpr const char16_t* kClassName = u"TwMonthViewOptions";
    static constexpr uint32_t kClassVersion = 199824061;
    static TwStructTable<TwMonthViewOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    static constexpr int kDefaultDateCount = 4;
    static constexpr int32_t kDefaultDateStep = 7;  // days

    TwMonthViewOptions();
    // A copy takes the source's dates and does not read the clock.
    TwMonthViewOptions(const TwMonthViewOptions&) = default;
    TwMonthViewOptions& operator=(const TwMonthViewOptions&) = default;

    TwViewDateObjectList DateList;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwMonthViewOptionsClass() { return TwMonthViewOptions::Class(); }
