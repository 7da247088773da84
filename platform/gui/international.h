// The international settings: first weekday, week-count rule, clock, date
// order, separators, day and month names, and the date and time patterns,
// taken from a locale. A plain copyable record: callers copy the
// application's settings and change a field (a calendar's first weekday).
//
// Patterns use d dd ddd dddd (day, weekday names), M MM MMM MMMM, yy yyyy,
// h hh (12-hour) H HH m mm s ss, AP or ap (am/pm text), and 'quoted' text;
// every other character is copied.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tools/date_time.h"

namespace gui {

enum class DateOrder : uint8_t { kDayMonthYear, kMonthDayYear, kYearMonthDay };

// Week-count rules: which week of a year is its first.
constexpr uint16_t kWeekHoldsFirstJanuary = 0;
constexpr uint16_t kWeekFirstWithFourDays = 1;
constexpr uint16_t kWeekFirstFull = 2;

struct International {
    std::string locale;          // its name, e.g. "en_GB"
    uint16_t firstWeekday = 0;   // 0 Monday .. 6 Sunday
    uint16_t weekCountStart = kWeekFirstWithFourDays;
    bool clock24 = true;
    DateOrder order = DateOrder::kDayMonthYear;
    std::string dateSeparator;     // between the numbers of a short date
    std::string timeSeparator;     // between hours and minutes
    std::string weekdaySeparator;  // after a weekday name in long dates
    std::string monthSeparator;    // after a month name in long dates
    std::string amText;
    std::string pmText;
    std::array<std::string, 7> longDayNames;  // from Monday
    std::array<std::string, 7> shortDayNames;
    std::array<std::string, 12> longMonthNames;  // from January
    std::array<std::string, 12> shortMonthNames;
    std::string shortDatePattern;  // numbers only
    std::string longDatePattern;   // without the weekday
    std::string shortTimePattern;  // without seconds
    std::string longTimePattern;   // with seconds

    // The settings of a locale ("en_US", "de_DE"); an unknown name gives
    // those of the C locale.
    static International OfLocale(std::string_view name);

    // weekday 0 Monday .. 6 Sunday, month 1..12; empty when out of range.
    const std::string& GetDayName(uint16_t weekday, bool longForm) const;
    const std::string& GetMonthName(uint16_t month, bool longForm) const;

    // Empty for a date that is not a real day.
    std::string FormatDate(tools::Date date, bool longForm) const;
    // Hours are taken modulo 24 (24:00 shows as 0:00); a negative time as
    // its absolute value.
    std::string FormatTime(tools::Time time, bool withSeconds) const;
    // Any pattern of the form above.
    std::string Format(std::string_view pattern, tools::Date date, tools::Time time) const;
};

}  // namespace gui
