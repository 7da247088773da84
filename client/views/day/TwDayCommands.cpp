#include "client/views/day/TwDayCommands.h"

#include <array>
#include <string_view>

#include "client/frame/TwCommandDispatcher.h"

namespace {

using binding::UString;

struct Literal {
    const char16_t* url;
    TwDayCommands::Id id;
    int32_t number;
};

using Id = TwDayCommands::Id;

constexpr std::array<Literal, 6> kRasters{{
    {u".rox:tw/TwV_timeraster/60", Id::kRaster, 60},
    {u".rox:tw/TwV_timeraster/30", Id::kRaster, 30},
    {u".rox:tw/TwV_timeraster/20", Id::kRaster, 20},
    {u".rox:tw/TwV_timeraster/15", Id::kRaster, 15},
    {u".rox:tw/TwV_timeraster/10", Id::kRaster, 10},
    {u".rox:tw/TwV_timeraster/5", Id::kRaster, 5},
}};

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

bool Holds(const UString& url, const char16_t* part) { return url.View().find(part) != std::u16string_view::npos; }

template <size_t N>
TwDayCommands::Command FindIn(const std::array<Literal, N>& table, const UString& url) {
    for (const Literal& literal : table) {
        if (IsCommand(url, UString(literal.url))) return {literal.id, literal.number};
    }
    return {};
}

// The decimal digits after the prefix as a 16-bit number, of which the low
// byte counts; no digits read as 0.
int32_t WeekdayNumber(std::u16string_view url, std::u16string_view prefix) {
    const size_t at = url.find(prefix);
    uint16_t value = 0;
    for (size_t i = at + prefix.size(); i < url.size(); ++i) {
        const char16_t c = url[i];
        if (c < u'0' || c > u'9') break;
        value = static_cast<uint16_t>(value * 10 + (c - u'0'));
    }
    return value & 0xFF;
}

}  // namespace

TwDayCommands::Command TwDayCommands::Find(const UString& url) {
    if (Holds(url, u"TwV_timeraster/")) return FindIn(kRasters, url);
    if (Holds(url, u"TwV_WeekBegin")) {
        constexpr std::u16string_view day = u"TwV_WeekBegin_";
        if (url.View().find(day) == std::u16string_view::npos) return {Id::kWeekBegin, 0};
        return {Id::kWeekBeginDay, WeekdayNumber(url.View(), day)};
    }
    if (Holds(url, u"TwV_Shift_")) {
        const Command shift = FindIn(kShifts, url);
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
        case Id::kWeekBegin: return IsCommand(url, UString(u".rox:tw/TwV_WeekBegin"));
        case Id::kWeekBeginDay:
            return IsCommand(url, UString(u".rox:tw/TwV_WeekBegin_0")) ||
                   IsCommand(url, UString(u".rox:tw/TwV_WeekBegin_6"));
        default: return true;
    }
}

bool TwDayCommands::IsNavigationCommand(const UString& url) {
    return IsCommand(url, UString(u".rox:tw/TwV_NewEvent")) || FindIn(kShifts, url).id != Id::kNone;
}
