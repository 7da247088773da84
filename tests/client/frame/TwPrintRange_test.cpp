/*
 * Checks how the days to print are worked out: MakeCurrentWeek widens shown dates to whole weeks,
 * and TwPrintRange turns a start and an end into a list of days. Both are compared with day lists
 * built by plain date arithmetic. Dates are written as year, month and day in one number.
 */
#include "client/frame/TwPrintRange.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/frame/MakeCurrentWeek.h"

namespace {

using tools::Date;

std::vector<Date> Days(Date first, int count) {
    std::vector<Date> days;
    for (int i = 0; i < count; ++i) days.push_back(first + i);
    return days;
}

TEST(MakeCurrentWeek, EachWeekOfTheShownDatesOnceFromTheFirstWeekday) {
    // 8 March 2027 is a Monday.
    const Date monday(20270308);
    // Weekday 0 is Monday and 6 is Sunday. With Sunday first, Wednesday 10 March belongs to the
    // week from Sunday 7 March, hence monday - 1.
    const struct {
        const char* what;
        std::vector<Date> shown;
        uint16_t firstWeekDay;
        std::vector<Date> week;
    } cases[] = {
        {"Monday to Wednesday", Days(monday, 3), 0, Days(monday, 7)},
        {"one Sunday", {monday + 6}, 0, Days(monday, 7)},
        {"two weeks", {monday + 2, monday + 4, monday + 9}, 0, Days(monday, 14)},
        {"weeks apart", {monday, monday + 21}, 0, [&] {
             std::vector<Date> both = Days(monday, 7);
             for (const Date day : Days(monday + 21, 7)) both.push_back(day);
             return both;
         }()},
        {"Sunday first", {monday + 2}, 6, Days(monday - 1, 7)},
        {"none", {}, 0, {}},
        {"no valid date", {Date()}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MakeCurrentWeek(c.shown, c.firstWeekDay), c.week);
    }
}

TEST(TwPrintRange, AFromToRangeIsRefusedRatherThanCut) {
    TwPrintRange range;
    range.StartDate = Date(20270308);
    range.EndDate = Date(20270314);
    EXPECT_EQ(range.GetFromToDays(), Days(Date(20270308), 7));
    const struct {
        Date start;
        Date end;
        bool valid;
    } cases[] = {
        {Date(20270308), Date(20270308), true},
        {Date(20270308), Date(20270307), false},          // end before the start
        {Date(20000101), Date(20000101) + 65534, true},   // the longest list
        {Date(20000101), Date(20000101) + 65535, false},  // one day more
        {Date(), Date(20270308), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end.GetDate());
        EXPECT_EQ(TwPrintRange::IsValidFromTo(c.start, c.end), c.valid);
        range.StartDate = c.start;
        range.EndDate = c.end;
        // Both ends count, so 8 to 14 March gives 6 + 1 = 7 days, and the longest range 65534 + 1
        // = 65535. A refused range gives an empty list, not a shortened one.
        EXPECT_EQ(range.GetFromToDays().size(), c.valid ? static_cast<size_t>(c.end - c.start) + 1 : 0u);
    }
}

}  // namespace
