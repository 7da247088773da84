// A named event style: the views' settings, the date lists of the multi-day,
// month and multi-week views, the event and participant list layouts, the
// free/busy window, and the detail page the item form last showed, which
// lives for one run only (never streamed; Assign copies it).
#pragma once

#include <cstdint>

#include "client/options/TwBusyWindowOptions.h"
#include "client/options/TwDayViewOptions.h"
#include "client/options/TwEventBrowserConfig.h"
#include "client/options/TwEventViewOptions.h"
#include "client/options/TwMonthViewOptions.h"
#include "client/options/TwNamedOptions.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwEventStyleOptions : TwStruct<TwEventStyleOptions, TwNamedOptions> {
    static constexpr const char16_t* kClassName = u"TwEventStyleOptions";
    static constexpr uint32_t kClassVersion = 199812121;
    static TwStructTable<TwEventStyleOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwEventViewOptions EventViewOptions;
    TwDayViewOptions DayViewOptionsMultiDay;
    TwMonthViewOptions MonthViewOptionsSingleMonth;
    TwMonthViewOptions MonthViewOptionsMultiWeek;
    TwEventBrowserConfig EventBrowserConfig;
    TwParticipantBrowserConfig EventParticipantBrowserConfig;
    TwBusyWindowOptions BusyWindowOptions;
    uint16_t DetailsPage = 0;  // not stored
};

// The initialised class descriptor.
inline TwObjectClass* GetTwEventStyleOptionsClass() { return TwEventStyleOptions::Class(); }
