/*
 * Moves dates by weeks and months for a chosen first weekday. Two basic moves, back to the week's
 * start and on to its end, carry the rest: the other week functions align their dates with them
 * before counting or stepping. Dates passed by reference are changed on the way, so a function
 * that still needs the old value works on a copy.
 */
#include "client/frame/WeekArithmetic.h"

#include <algorithm>
#include <utility>

namespace {

using tools::Date;

// A month spans at most six weeks and 31 days; the walks below stop there
// even where the clamped ends of the date range would keep them in place.
constexpr int kMaxWeeksInMonth = 6;
constexpr int kMaxDaysInMonth = 31;

// A weekday outside 0..6 (a stored first weekday may be any number)
// counts as Monday.
constexpr uint16_t DayIndex(uint16_t weekday) {
    return weekday > 6 ? 0 : weekday;
}

// The added 7 keeps the unsigned difference from going below zero: from Monday (0) back to Sunday
// (6) is (0 + 7 - 6) % 7 = 1 day.
int32_t DaysBackToWeekday(const Date& date, uint16_t weekday) {
    return static_cast<int32_t>((date.GetDayOfWeek() + 7u - DayIndex(weekday)) % 7u);
}

// Ignores the year, so it suits only dates known to lie close together.
bool SameMonth(const Date& a, const Date& b) {
    return a.GetMonth() == b.GetMonth();
}

}  // namespace

void SetToWeekStart(Date& date, uint16_t firstWeekDay) {
    date -= DaysBackToWeekday(date, firstWeekDay);
}

void SetToWeekEnd(Date& date, uint16_t firstWeekDay) {
    const uint16_t lastWeekDay = static_cast<uint16_t>((DayIndex(firstWeekDay) + 6u) % 7u);
    // The outer % 7 keeps a date already on the last weekday in place. With Monday first, a
    // Wednesday lies 3 days after Sunday, so it moves on 7 - 3 = 4 days.
    date += (7 - DaysBackToWeekday(date, lastWeekDay)) % 7;
}

uint16_t SetToWeekdayOfWeek(Date& date, uint16_t weekday, uint16_t firstWeekDay) {
    SetToWeekStart(date, firstWeekDay);
    date += static_cast<int32_t>((DayIndex(weekday) + 7u - DayIndex(firstWeekDay)) % 7u);
    return weekday;
}

void SetToWeekdayInMonthStartWeek(Date& date, uint16_t firstWeekDay) {
    // Read before the day is set to 1, which changes the weekday.
    const uint16_t weekday = date.GetDayOfWeek();
    date.SetDay(1);
    SetToWeekdayOfWeek(date, weekday, firstWeekDay);
}

int32_t WeeksBetween(Date& a, Date& b, uint16_t firstWeekDay) {
    SetToWeekEnd(a, firstWeekDay);
    SetToWeekEnd(b, firstWeekDay);
    return (a - b) / 7;
}

bool IsInWeekOf(Date& weekDate, Date date, uint16_t firstWeekDay) {
    SetToWeekStart(weekDate, firstWeekDay);
    for (int day = 0; day < 7; ++day) {
        if (day > 0) ++weekDate;
        if (weekDate == date) return true;
    }
    return false;
}

int32_t MonthsBetween(Date& a, Date& b) {
    int32_t sign = 1;
    if (a < b) {
        std::swap(a, b);
        sign = -1;
    }
    // Days do not count: 10 January 2024 against 20 November 2023 gives 12 + 1 - 11 = 2.
    const int64_t months = (int64_t{a.GetYear()} - int64_t{b.GetYear()}) * 12 + a.GetMonth() - b.GetMonth();
    return sign * static_cast<int32_t>(months);
}

uint32_t MoveToPreviousMonthEnd(Date& date) {
    const uint16_t month = date.GetMonth();
    for (int step = 0; step <= kMaxDaysInMonth && date.GetMonth() == month; ++step) --date;
    return date.GetYear();
}

bool MonthStartedWeeksBefore(Date& date, uint16_t firstWeekDay) {
    const uint16_t month = date.GetMonth();
    SetToWeekEnd(date, firstWeekDay);
    // For 5 May 2024 with Monday first, the search runs from 7 April back to 25 March and stops at
    // 1 April.
    date -= 28;
    for (int day = 0; day < 14; ++day) {
        if (date.GetDay() == 1 && date.GetMonth() != month) return true;
        --date;
    }
    return false;
}

Date AddMonthsKeepingWeekday(Date& date, int32_t months, uint16_t firstWeekDay) {
    const uint16_t weekday = date.GetDayOfWeek();

    // The week of the month: 1 for the week that holds the 1st.
    int weekOfMonth = 1;
    Date weekEnd = date;
    SetToWeekEnd(weekEnd, firstWeekDay);
    if (!SameMonth(weekEnd, date)) {
        weekEnd -= 7;
        weekOfMonth = 2;
    }
    // Counts week ends back through the month. With Monday first, 15 May 2024 has week ends on the
    // 19th, 12th and 5th, so it is in week 3.
    while (weekOfMonth < kMaxWeeksInMonth && SameMonth(weekEnd - 7, date)) {
        weekEnd -= 7;
        ++weekOfMonth;
    }

    // Month 0 is December of the year before, month 12 December of the same.
    const int64_t shifted = int64_t{date.GetMonth()} + months;
    int64_t month = shifted % 12;
    if (month <= 0) month += 12;
    int64_t year = int64_t{date.GetYear()} + shifted / 12;
    // One condition for both cases, so the year drops only once: March less 3 months gives 0,
    // December of the year before.
    if (shifted < 1 || shifted % 12 == 0) --year;
    year = std::clamp<int64_t>(year, 0, Date::kMaxYear);
    date = Date(static_cast<uint32_t>(year * 10000 + month * 100 + 1));
    const Date first = date;

    if (weekOfMonth > 1) {
        SetToWeekStart(date, firstWeekDay);
        for (int week = 1; week < weekOfMonth && SameMonth(date + 7, first); ++week) date += 7;
    }
    for (int day = 0; day < 7; ++day) {
        // Thursday 30 May 2024, in week 5 with Monday first, moved by 2 months starts at Monday 29
        // July and meets August before a Thursday, so the result is 31 July.
        if (!SameMonth(date, first)) return date - 1;  // the month ended first
        if (date.GetDayOfWeek() == weekday) return date;
        ++date;
    }
    return date;
}

Date AlignToMonthPeriod(uint16_t months, Date& date) {
    if (months == 0) return date;
    const int32_t n = months;
    // With 3 months, August gives 3 * (7 / 3) + 1 = 7, so the period starts on 1 July.
    int32_t month = n * ((int32_t{date.GetMonth()} - 1) / n) + 1;
    if (month < 1 || month > 12) month = 1;
    uint32_t year = date.GetYear();
    if (n > 12) {
        const uint32_t years = static_cast<uint32_t>(n / 12);
        // With 24 months, 2024 gives 2 * (2023 / 2) + 1 = 2023. Year 0 is handled apart because
        // year - 1 would wrap.
        year = year == 0 ? 1 : years * ((year - 1) / years) + 1;
    }
    date = Date(year * 10000u + static_cast<uint32_t>(month) * 100u + 1u);
    return date;
}

Date MoveViewStartToMonthOf(Date& date, const gui::MonthCalendarRange* calendar, uint16_t firstWeekDay) {
    if (calendar == nullptr) return date;
    SetToWeekEnd(date, firstWeekDay);
    Date start = calendar->GetFirstShownDate();
    Date end = start + calendar->GetShownDayCount();
    Date probe = date;
    if (!MonthStartedWeeksBefore(probe, firstWeekDay)) MoveToPreviousMonthEnd(end);
    // A copy, because MonthsBetween may swap its arguments and date must stay on its week end.
    Date target = date;
    const int32_t months = MonthsBetween(target, end);
    SetToWeekEnd(start, firstWeekDay);
    return AddMonthsKeepingWeekday(start, months, firstWeekDay);
}
