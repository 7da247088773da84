// Weeks and months of dates for a chosen first weekday (0 Monday .. 6
// Sunday): week starts and ends, weekdays within a week, whole weeks and
// months between dates, moving by months on the same weekday and week of the
// month, aligning to periods of months, and the current date that brings a
// date into a month calendar's view.
//
// A weekday or first weekday outside 0..6 counts as Monday.
//
// A date passed by reference is moved in place, as each comment says; the
// calendar views rely on where it is left. Every walk is bounded, so no date
// (real or not) makes one run away.
#pragma once

#include <cstdint>

#include "platform/gui/month_calendar_range.h"
#include "platform/tools/date_time.h"

// Back to the nearest day on or before it that falls on the first weekday.
void SetToWeekStart(tools::Date& date, uint16_t firstWeekDay);
// Forward to the nearest day on or after it that falls on the last weekday.
void SetToWeekEnd(tools::Date& date, uint16_t firstWeekDay);
// To the weekday within the date's own week; returns the weekday.
uint16_t SetToWeekdayOfWeek(tools::Date& date, uint16_t weekday, uint16_t firstWeekDay);
// Same weekday, in the week that holds the 1st of the date's month (which
// may lie in the month before).
void SetToWeekdayInMonthStartWeek(tools::Date& date, uint16_t firstWeekDay);
// Whole weeks from b to a, truncated toward zero; both are moved to their
// week ends.
int32_t WeeksBetween(tools::Date& a, tools::Date& b, uint16_t firstWeekDay);
// Whether date is one of the seven days of weekDate's week; weekDate is left
// on the last day looked at.
bool IsInWeekOf(tools::Date& weekDate, tools::Date date, uint16_t firstWeekDay);
// Calendar months from b to a (negative when a is earlier, in which case the
// two are swapped in place first).
int32_t MonthsBetween(tools::Date& a, tools::Date& b);
// To the last day of the month before; returns the new date's year.
uint32_t MoveToPreviousMonthEnd(tools::Date& date);
// Whether the 1st of another month lies among the 14 days that end four
// weeks before the date's week end; the date is left where the search ended.
bool MonthStartedWeeksBefore(tools::Date& date, uint16_t firstWeekDay);
// The date months later (earlier when negative) on the same weekday in the
// same week of the month: the first such weekday for the month's first
// week, the month's last day when its last week ends before the weekday.
// The date is left on the last day looked at.
tools::Date AddMonthsKeepingWeekday(tools::Date& date, int32_t months, uint16_t firstWeekDay);
// The 1st of the first month of the period of `months` months that holds
// the date (periods over a year also align the year); 0 leaves the date.
tools::Date AlignToMonthPeriod(uint16_t months, tools::Date& date);
// The current date to give the month calendar so that the date comes into
// its view; without a calendar the date itself. The date is moved to its
// week end.
tools::Date MoveViewStartToMonthOf(tools::Date& date, const gui::MonthCalendarRange* calendar,
                                   uint16_t firstWeekDay);
