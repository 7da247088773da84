/*
 * Turns command URLs into an id and a number and tells which provider serves them. Find tests the
 * families by substring first and falls back to the table of single commands. IsViewCommand starts
 * from Find's answer and then narrows the families to listed URLs, while IsNavigationCommand looks
 * straight into the shift table. A URL that Find recognises may therefore still be refused by both
 * tests.
 */
#include "client/views/month/TwMonthCommands.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "client/frame/TwCommandDispatcher.h"
#include "client/views/common/CommandUrls.h"

namespace {

using binding::UString;
using command_urls::FindIn;
using command_urls::Holds;
using command_urls::NumberAfter;
using Id = TwMonthCommands::Id;
using Literal = command_urls::Literal<TwMonthCommands::Command>;

// The periods IsViewCommand accepts. Find does not use this table and takes whatever number
// follows the prefix.
constexpr std::array<Literal, 6> kScrollRanges{{
    {u".rox:tw/TwV_scrollrange/3", Id::kScrollRangeMonths, 3},
    {u".rox:tw/TwV_scrollrange/6", Id::kScrollRangeMonths, 6},
    {u".rox:tw/TwV_scrollrange/12", Id::kScrollRangeMonths, 12},
    {u".rox:tw/TwV_scrollrange/24", Id::kScrollRangeMonths, 24},
    {u".rox:tw/TwV_scrollrange/36", Id::kScrollRangeMonths, 36},
    {u".rox:tw/TwV_scrollrange/120", Id::kScrollRangeMonths, 120},
}};

// The wind commands carry plus or minus 100 and the play commands plus or minus 1, so the size of
// the number tells months from weeks.
constexpr std::array<Literal, 4> kShifts{{
    {u".rox:tw/TwV_Shift_WindBackWard", Id::kShift, -TwMonthCommands::kMonthShift},
    {u".rox:tw/TwV_Shift_WindForward", Id::kShift, TwMonthCommands::kMonthShift},
    {u".rox:tw/TwV_Shift_ReversePlay", Id::kShift, -1},
    {u".rox:tw/TwV_Shift_Play", Id::kShift, 1},
}};

constexpr std::array<Literal, 7> kShowWeekdays{{
    {u".rox:tw/TwV_show_monday", Id::kShowWeekday, 0},
    {u".rox:tw/TwV_show_tuesday", Id::kShowWeekday, 1},
    {u".rox:tw/TwV_show_wednesday", Id::kShowWeekday, 2},
    {u".rox:tw/TwV_show_thursday", Id::kShowWeekday, 3},
    {u".rox:tw/TwV_show_friday", Id::kShowWeekday, 4},
    {u".rox:tw/TwV_show_saturday", Id::kShowWeekday, 5},
    {u".rox:tw/TwV_show_sunday", Id::kShowWeekday, 6},
}};

constexpr std::array<Literal, 12> kExact{{
    {u".rox:tw/TwV_hide_weekend", Id::kHideWeekend, 0},
    {u".rox:tw/TwV_compress_weekend_horizontally", Id::kCompressHorizontally, 0},
    {u".rox:tw/TwV_compress_weekend_vertically", Id::kCompressVertically, 0},
    {u".rox:tw/TwV_do_not_compress_weekend", Id::kDoNotCompress, 0},
    {u".rox:tw/TwV_M_hide_day", Id::kHideDay, 0},
    {u".rox:tw/TwV_scrollrange", Id::kScrollRange, 0},
    {u".rox:tw/TwV_M_hide_week", Id::kHideWeek, 0},
    {u".rox:tw/TwV_M_show_week_bevor", Id::kShowWeekBefore, 0},
    {u".rox:tw/TwV_M_show_week_next", Id::kShowWeekNext, 0},
    {u".rox:tw/TwV_workweek", Id::kWorkWeek, 0},
    {u".rox:tw/TwV_timezone", Id::kTimeZone, 0},
    {u".rox:tw/TwV_NewEvent", Id::kNewEvent, 0},
}};

}  // namespace

// The order matters: a URL that matches a family is answered there, even with kNone, and does not
// reach the later tests.
TwMonthCommands::Command TwMonthCommands::Find(const UString& url) {
    constexpr std::u16string_view range = u"TwV_scrollrange/";
    // The slash at the end keeps the submenu's own entry, which has none, out of this branch; it
    // is found in kExact.
    if (url.View().find(range) != std::u16string_view::npos) {
        const uint32_t months = NumberAfter<uint32_t>(url.View(), range);
        // Past the bar's reach either way: the period then stays.
        return {Id::kScrollRangeMonths, static_cast<int32_t>(std::min<uint32_t>(months, 0x7FFFFFFF))};
    }
    // The week commands contain TwV_M_show_, not TwV_show_, so they pass on to kExact.
    if (Holds(url, u"TwV_show_")) return FindIn(kShowWeekdays, url);
    if (Holds(url, u"TwV_WeekBegin")) {
        constexpr std::u16string_view day = u"TwV_WeekBegin_";
        // Without the underscore and number, the URL is the submenu's entry and not a weekday.
        if (url.View().find(day) == std::u16string_view::npos) return {Id::kWeekBegin, 0};
        // Only the low byte counts, so 258 reads as 2. The value may lie above 6, and the caller
        // has to deal with that.
        return {Id::kWeekBeginDay, NumberAfter<uint16_t>(url.View(), day) & 0xFF};
    }
    if (Holds(url, u"TwV_Shift_")) return FindIn(kShifts, url);
    if (IsCommand(url, UString(kPaste))) return {Id::kPaste, 0};
    return FindIn(kExact, url);
}

bool TwMonthCommands::IsViewCommand(const UString& url) {
    switch (Find(url).id) {
        case Id::kNone:
        case Id::kPaste:
        case Id::kShift:
        case Id::kNewEvent: return false;
        // Find accepts this text anywhere in a URL, so the full command is compared again here.
        case Id::kWeekBegin: return IsCommand(url, UString(u".rox:tw/TwV_WeekBegin"));
        case Id::kWeekBeginDay:
            return IsCommand(url, UString(u".rox:tw/TwV_WeekBegin_0")) ||
                   IsCommand(url, UString(u".rox:tw/TwV_WeekBegin_6"));
        // Find gives this id for any number of months, for example 5; only the six listed periods
        // count as served.
        case Id::kScrollRangeMonths: return FindIn(kScrollRanges, url).id != Id::kNone;
        default: return true;
    }
}

bool TwMonthCommands::IsNavigationCommand(const UString& url) {
    // Goes past Find, so a shift counts only when it stands in the table.
    return IsCommand(url, UString(kNewEvent)) || FindIn(kShifts, url).id != Id::kNone;
}
