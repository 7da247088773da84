// The command URLs the day view serves, recognised one test after the
// other as the frame's commands are: exact literals, and the raster, first
// weekday, shift and show-day families found anywhere in the URL.
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwDayCommands {
public:
    enum class Id : uint8_t {
        kNone,
        kRaster,       // number: the step's minutes
        kAutoSize,
        kColors,
        kTimeZone,
        kWorkWeek,
        kWeekBegin,    // the menu's own entry: no effect
        kWeekBeginDay, // number: 0 Monday .. 6 Sunday, more when the URL says so
        kBackground,
        kWorkTime,
        kFreeTime,
        kHideDay,
        kShowDay,
        kShowDayBefore,
        kShowDayNext,
        kPaste,
        kShift,        // number: days, 0 for a shift URL of no known kind
        kNewEvent,
    };
    struct Command {
        Id id = Id::kNone;
        int32_t number = 0;
    };

    static constexpr const char16_t* kRasterPattern = u".rox:tw/TwV_timeraster/*";
    static constexpr const char16_t* kPaste = u".rox:Paste";

    static Command Find(const binding::UString& url);
    // Served by the view's own dispatch provider (the first weekday only for
    // Monday and Sunday; paste under its own test).
    static bool IsViewCommand(const binding::UString& url);
    // Served by the navigation provider: the new event and the shifts.
    static bool IsNavigationCommand(const binding::UString& url);
    static tools::Time RasterStep(int32_t minutes) { return tools::Time(minutes / 60, minutes % 60); }
};
