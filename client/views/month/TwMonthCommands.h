// The command URLs the month view serves, recognised one test after the
// other as the frame's commands are: exact literals, and the scroll-period,
// weekday, first-weekday and shift families found anywhere in the URL.
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"

class TwMonthCommands {
public:
    enum class Id : uint8_t {
        kNone,
        kHideWeekend,
        kCompressHorizontally,
        kCompressVertically,
        kDoNotCompress,
        kHideDay,
        kShowWeekday,   // number: 0 Monday .. 6 Sunday
        kScrollRange,   // the submenu's own entry: no effect
        kScrollRangeMonths,  // number: months (0 reads as 12)
        kHideWeek,
        kShowWeekBefore,
        kShowWeekNext,
        kWorkWeek,
        kWeekBegin,     // the submenu's own entry: no effect
        kWeekBeginDay,  // number: the low byte of the number after the prefix
        kTimeZone,
        kPaste,
        kNewEvent,
        kShift,         // number: weeks for the play commands, months x 100 for the wind ones
    };
    struct Command {
        Id id = Id::kNone;
        int32_t number = 0;
    };
    // Shifts by a month carry this factor, so one number tells both kinds.
    static constexpr int32_t kMonthShift = 100;

    static constexpr const char16_t* kPaste = u".rox:Paste";
    static constexpr const char16_t* kNewEvent = u".rox:tw/TwV_NewEvent";

    static Command Find(const binding::UString& url);
    // Served by the view's own provider (paste under its own test; the first
    // weekday only for Monday and Sunday).
    static bool IsViewCommand(const binding::UString& url);
    // Served by the navigation provider: the new event and the shifts.
    static bool IsNavigationCommand(const binding::UString& url);
};
