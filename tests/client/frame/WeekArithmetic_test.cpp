// Week and month arithmetic for a chosen first weekday, with moving by
// months cross-checked against a plain count of weeks over four years.
#include "client/frame/WeekArithmetic.h"

#include <gtest/gtest.h>

namespace {

using tools::Date;

// 1 January 2024 and 8 March 2027 are Mondays.
constexpr uint16_t kMonday = 0;
constexpr uint16_t kSunday = 6;

TEST(WeekArithmetic, WeekStartsAndEnds) {
    const struct {
        uint32_t date;
        uint16_t first;
        uint32_t start, end;
    } cases[] = {
        {20270314, kMonday, 20270308, 20270314},  // a Sunday goes back six days
        {20270314, kSunday, 20270314, 20270320},  // and stays when weeks begin on it
        {20270308, kMonday, 20270308, 20270314},
        {20270310, 2, 20270310, 20270316},
        {20270309, 2, 20270303, 20270309},
        {20240101, kSunday, 20231231, 20240106},  // across the year
        {20270310, 7, 20270308, 20270314},        // a stored first weekday past Sunday is Monday
        {20270310, 254, 20270308, 20270314},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " first " << c.first);
        Date start(c.date);
        SetToWeekStart(start, c.first);
        EXPECT_EQ(start, Date(c.start));
        Date end(c.date);
        SetToWeekEnd(end, c.first);
        EXPECT_EQ(end, Date(c.end));
    }
}

TEST(WeekArithmetic, WeekdaysWithinTheWeek) {
    Date date(20270312);  // Friday
    EXPECT_EQ(SetToWeekdayOfWeek(date, 1, kMonday), 1);
    EXPECT_EQ(date, Date(20270309));
    date = Date(20270312);
    SetToWeekdayOfWeek(date, 0, 2);  // Wednesday first: the Monday after
    EXPECT_EQ(date, Date(20270315));

    date = Date(20270326);  // Friday in the month's fourth week
    SetToWeekdayInMonthStartWeek(date, kMonday);
    EXPECT_EQ(date, Date(20270305));
    date = Date(20270424);  // Saturday; 1 April is a Thursday
    SetToWeekdayInMonthStartWeek(date, kMonday);
    EXPECT_EQ(date, Date(20270403));
    date = Date(20270427);  // Tuesday: the week of 1 April starts in March
    SetToWeekdayInMonthStartWeek(date, kMonday);
    EXPECT_EQ(date, Date(20270330));
}

TEST(WeekArithmetic, WeeksBetweenMovesBothToTheirWeekEnds) {
    Date a(20270317);
    Date b(20270302);
    EXPECT_EQ(WeeksBetween(a, b, kMonday), 2);
    EXPECT_EQ(a, Date(20270321));
    EXPECT_EQ(b, Date(20270307));
    a = Date(20270302);
    b = Date(20270317);
    EXPECT_EQ(WeeksBetween(a, b, kMonday), -2);
    a = Date(20270308);
    b = Date(20270314);
    EXPECT_EQ(WeeksBetween(a, b, kMonday), 0);
    EXPECT_EQ(WeeksBetween(a, b, kSunday), 0);
}

TEST(WeekArithmetic, IsInWeekOfLeavesTheWeekDateOnTheLastDayLookedAt) {
    Date week(20270310);
    EXPECT_TRUE(IsInWeekOf(week, Date(20270312), kMonday));
    EXPECT_EQ(week, Date(20270312));
    week = Date(20270310);
    EXPECT_FALSE(IsInWeekOf(week, Date(20270315), kMonday));
    EXPECT_EQ(week, Date(20270314));
    week = Date(20270310);
    EXPECT_TRUE(IsInWeekOf(week, Date(20270307), kSunday));
    week = Date(20270310);
    EXPECT_FALSE(IsInWeekOf(week, Date(20270307), kMonday));
}

TEST(WeekArithmetic, MonthsBetweenSwapsAnEarlierFirstDate) {
    Date a(20270115);
    Date b(20261231);
    EXPECT_EQ(MonthsBetween(a, b), 1);
    EXPECT_EQ(a, Date(20270115));
    EXPECT_EQ(MonthsBetween(b, a), -1);
    EXPECT_EQ(b, Date(20270115));  // swapped in place
    EXPECT_EQ(a, Date(20261231));
    a = Date(20270301);
    b = Date(20270331);
    EXPECT_EQ(MonthsBetween(a, b), 0);
    a = Date(20000110);
    b = Date(19981225);
    EXPECT_EQ(MonthsBetween(a, b), 13);
}

TEST(WeekArithmetic, PreviousMonthEnd) {
    const struct {
        uint32_t date, end;
    } cases[] = {
        {20270315, 20270228}, {20240301, 20240229}, {20270101, 20261231}, {20271231, 20271130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        Date date(c.date);
        EXPECT_EQ(MoveToPreviousMonthEnd(date), Date(c.end).GetYear());
        EXPECT_EQ(date, Date(c.end));
    }
    Date first(101);  // the first day there is: nowhere to go, and no endless walk
    MoveToPreviousMonthEnd(first);
    EXPECT_EQ(first, Date(101));
}

TEST(WeekArithmetic, MonthStartedWeeksBefore) {
    // Week end 3 March 2024: 4 February back to 22 January hold 1 February.
    Date date(20240301);
    EXPECT_TRUE(MonthStartedWeeksBefore(date, kMonday));
    EXPECT_EQ(date, Date(20240201));
    // Week end 17 March: 18 back to 5 February hold no 1st.
    date = Date(20240315);
    EXPECT_FALSE(MonthStartedWeeksBefore(date, kMonday));
    // Week end 29 April 2029 looks at 1 April back to 19 March: the 1st of
    // the date's own month does not count.
    date = Date(20290429);
    EXPECT_FALSE(MonthStartedWeeksBefore(date, kMonday));
}

// The same weekday in the same week of the target month, counted by weeks
// instead of walked: week n of a month starts n - 1 weeks after the week
// start of its 1st, but no later than its last week start.
Date ExpectedKeepingWeekday(Date date, int months, uint16_t first) {
    Date monthStart = date;
    monthStart.SetDay(1);
    SetToWeekStart(monthStart, first);
    Date weekStart = date;
    SetToWeekStart(weekStart, first);
    const int week = (weekStart - monthStart) / 7;
    const int index = int(date.GetYear()) * 12 + date.GetMonth() - 1 + months;
    const Date target(static_cast<uint16_t>(index / 12), static_cast<uint16_t>(index % 12 + 1), 1);
    if (week == 0) return target + (date.GetDayOfWeek() + 7 - target.GetDayOfWeek()) % 7;
    Date last = target;
    last.SetDay(target.GetDaysInMonth());
    Date lastWeekStart = last;
    SetToWeekStart(lastWeekStart, first);
    Date start = target;
    SetToWeekStart(start, first);
    start += 7 * week;
    if (start > lastWeekStart) start = lastWeekStart;
    const Date day = start + (date.GetDayOfWeek() + 7 - start.GetDayOfWeek()) % 7;
    return day > last ? last : day;
}

TEST(WeekArithmetic, AddMonthsKeepingWeekday) {
    const struct {
        const char* what;
        uint32_t date;
        int months;
        uint32_t result;
    } cases[] = {
        {"third-week Wednesday", 20270317, 1, 20270414},
        {"first week: the first Monday, in the second week", 20270301, 1, 20270405},
        {"sixth week, the target month ends on a Monday", 20241231, 3, 20250331},
        {"k = -13 from January 2000", 20000112, -13, 19981216},
        {"to December of the same year", 20270115, 11, 20271217},
        {"to December of the year before", 20270115, -1, 20261218},
        {"to January of the year before", 20271215, -23, 20260114},
        {"none", 20270317, 0, 20270317},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Date date(c.date);
        EXPECT_EQ(AddMonthsKeepingWeekday(date, c.months, kMonday), Date(c.result));
    }
    // The date is left on the last day looked at: past the month's end.
    Date date(20241231);
    (void)AddMonthsKeepingWeekday(date, 3, kMonday);
    EXPECT_EQ(date, Date(20250401));
}

TEST(WeekArithmetic, AddMonthsKeepingWeekdayAgreesWithCountedWeeks) {
    for (const uint16_t first : {kMonday, uint16_t{3}, kSunday}) {
        for (Date day(20230101); day < Date(20270101); day += 3) {
            for (const int months : {-14, -13, -12, -11, -1, 1, 2, 3, 11, 12, 13}) {
                Date moved = day;
                ASSERT_EQ(AddMonthsKeepingWeekday(moved, months, first), ExpectedKeepingWeekday(day, months, first))
                    << day.GetDate() << " by " << months << " first " << first;
            }
        }
    }
}

TEST(WeekArithmetic, AlignToMonthPeriod) {
    const struct {
        uint16_t months;
        uint32_t date, result;
    } cases[] = {
        {0, 20270815, 20270815}, {1, 20270815, 20270801}, {3, 20271130, 20271001}, {6, 20270815, 20270701},
        {6, 20270615, 20270101}, {12, 20271231, 20270101}, {12, 20270101, 20270101}, {24, 20000505, 19990101},
        {24, 19990505, 19990101}, {25, 20021231, 20010101}, {7, 20271215, 20270801}, {5, 20271115, 20271101},
        {1, 20271301, 20270101},  // a month field past 12 starts the year
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.months << " months, " << c.date);
        Date date(c.date);
        EXPECT_EQ(AlignToMonthPeriod(c.months, date), Date(c.result));
        EXPECT_EQ(date, Date(c.result));
    }
}

class FixedRange : public gui::MonthCalendarRange {
public:
    FixedRange(Date first, uint16_t days) : first_(first), days_(days) {}
    Date GetFirstShownDate() const override { return first_; }
    uint16_t GetShownDayCount() const override { return days_; }

private:
    Date first_;
    uint16_t days_;
};

TEST(WeekArithmetic, MoveViewStartToMonthOf) {
    // January 2024 in six weeks: 1 January to 11 February.
    const FixedRange january(Date(20240101), 42);
    const struct {
        const char* what;
        uint32_t date;
        uint32_t current, weekEnd;
    } cases[] = {
        {"shown already", 20240120, 20240107, 20240121},
        {"two months on", 20240315, 20240303, 20240317},
        {"in the month's first week", 20240229, 20240204, 20240303},
        {"before the view", 20231210, 20231105, 20231210},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Date date(c.date);
        EXPECT_EQ(MoveViewStartToMonthOf(date, &january, kMonday), Date(c.current));
        EXPECT_EQ(date, Date(c.weekEnd));
    }
    Date date(20240315);
    EXPECT_EQ(MoveViewStartToMonthOf(date, nullptr, kMonday), Date(20240315));
    EXPECT_EQ(date, Date(20240315));
}

}  // namespace
