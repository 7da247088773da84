// Work-week masks: bits 0 (Monday) to 6 (Sunday) of a 16-bit word mark the
// work days, or the days a view shows; bits 7 to 15 are never read. Weekdays
// are 0 Monday .. 6 Sunday, as tools::Date::GetDayOfWeek gives them; one
// outside 0..6 counts as Monday.
#pragma once

#include <cstdint>

// Days (1..7) from the weekday forward, or back, to the nearest set day; 7
// when no other day is set.
uint16_t DaysToNextWorkDay(uint16_t mask, uint16_t weekday);
uint16_t DaysToPreviousWorkDay(uint16_t mask, uint16_t weekday);
uint16_t CountWorkDays(uint16_t mask);
// Sets or clears the weekday's bit; the other bits stay.
void SetWorkWeekDay(uint16_t& mask, uint16_t weekday, bool set);
// Days from b forward to a: 0 when equal, else 1..6.
uint16_t WeekdayDistance(uint16_t a, uint16_t b);
// The weekday's column when only work days are shown, weeks starting on
// firstWeekDay: a work day counts the work days before it in its week; a
// day off takes the column after the work day before it.
uint16_t WorkDayIndex(uint16_t mask, uint16_t weekday, uint16_t firstWeekDay);
