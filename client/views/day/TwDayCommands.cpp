/*
 * Maps a command URL to an id and a number by testing for families of URLs first and falling back
 * to a table of single commands. Find recognises loosely, so a result is not yet a promise to
 * serve the URL. The two Is tests narrow it: one for the view's own commands, the other for the
 * new event and the shifts.
 */
#include "client/views/day/TwDayCommands.h"

#include <array>
#include <string_view>

#include "client/frame/TwCommandDispatcher.h"
#include "client/views/common/CommandUrls.h"

namespace {

using binding::UString;
using command_urls::FindIn;
using command_urls::Holds;
using command_urls::NumberAfter;

using Id = TwDayCommands::Id;
using Literal = command_urls::Literal<TwDayCommands::Command>;

constexpr std::array<Literal, 6> kRasters{{
    {u".rox:tw/TwV_timeraster/60", Id::kRaster, 60},
    {u".rox:tw/TwV_timeraster/30", Id::kRaster, 30},
    {u".rox:tw/TwV_timeraster/20", Id::kRaster, 20},
    {u".rox:tw/TwV_timeraster/15", Id::kRaster, 15},
    {u".rox:tw/TwV_timeraster/10", Id::kRaster, 10},
    {u".rox:tw/TwV_timeraster/5", Id::kRaster, 5},
}};

// The number is a count of days, negative for the past: the wind commands move a week, the play
// commands one day.
constexpr std::array<Literal, 4> kShifts{{
    {u".rox:tw/TwV_Shift_WindBackWard", Id::kShift, -7},
    {u".rox:tw/TwV_Shift_ReversePlay", Id::kShift, -1},
    {u".rox:tw/TwV_Shift_Play", Id::kShift, 1},
    {u".rox:tw/TwV_Shift_WindForward", Id::kShift, 7},
}};

constexpr std::array<Literal, 3> kShowDays{{
    {u".rox:tw/TwV_show_day", Id::kShowDay, 0},
    {u".rox:tw/TwV_show_day_bevor", Id::kShowDayBefore, -1},
    {u".rox:tw/TwV_show_day_next", Id::kShowDayNext, 1},
}};

constexpr std::array<Literal, 9> kExact{{
    {u".rox:tw/TwV_AutoSize", Id::kAutoSize, 0},
    {u".rox:tw/TwV_colors", Id::kColors, 0},
    {u".rox:tw/TwV_timezone", Id::kTimeZone, 0},
    {u".rox:tw/TwV_workweek", Id::kWorkWeek, 0},
    {u".rox:tw/TwV_background", Id::kBackground, 0},
    {u".rox:tw/TwV_mark_as_worktime", Id::kWorkTime, 0},
    {u".rox:tw/TwV_mark_as_freetime", Id::kFreeTime, 0},
    {u".rox:tw/TwV_D_hide_day", Id::kHideDay, 0},
    {u".rox:tw/TwV_NewEvent", Id::kNewEvent, 0},
}};

}  // namespace

// The family tests come first and each ends the search, so a URL holding a family's text never
// reaches kExact.
TwDayCommands::Command TwDayCommands::Find(const UString& url) {
    if (Holds(url, u"TwV_timeraster/")) return FindIn(kRasters, url);
    if (Holds(url, u"TwV_WeekBegin")) {
        constexpr std::u16string_view day = u"TwV_WeekBegin_";
        if (url.View().find(day) == std::u16string_view::npos) return {Id::kWeekBegin, 0};
        // The mask keeps the low byte, so a parsed 262 gives 6. Numbers from 7 to 255 still pass
        // here and are turned away by IsViewCommand.
        return {Id::kWeekBeginDay, NumberAfter<uint16_t>(url.View(), day) & 0xFF};
    }
    if (Holds(url, u"TwV_Shift_")) {
        const Command shift = FindIn(kShifts, url);
        // A shift of unknown kind stays a shift of 0 days instead of becoming kNone.
        return shift.id == Id::kNone ? Command{Id::kShift, 0} : shift;
    }
    if (Holds(url, u"TwV_show_day")) return FindIn(kShowDays, url);
    if (IsCommand(url, UString(kPaste))) return {Id::kPaste, 0};
    return FindIn(kExact, url);
}

bool TwDayCommands::IsViewCommand(const UString& url) {
    const Command command = Find(url);
    switch (command.id) {
        case Id::kNone:
        case Id::kPaste:
        case Id::kShift:
        case Id::kNewEvent: return false;
        // Find accepts any URL holding the weekday text, so the whole URL is compared again.
        case Id::kWeekBegin: return IsCommand(url, UString(u".rox:tw/TwV_WeekBegin"));
        case Id::kWeekBeginDay:
            return IsCommand(url, UString(u".rox:tw/TwV_WeekBegin_0")) ||
                   IsCommand(url, UString(u".rox:tw/TwV_WeekBegin_6"));
        default: return true;
    }
}

bool TwDayCommands::IsNavigationCommand(const UString& url) {
    // Asks the shift table directly, because Find reports kShift for unknown kinds too.
    return IsCommand(url, UString(u".rox:tw/TwV_NewEvent")) || FindIn(kShifts, url).id != Id::kNone;
}
