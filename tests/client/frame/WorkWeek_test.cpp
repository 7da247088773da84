// Work-week masks: counting, stepping to work days, setting days and the
// column of a day when only work days are shown.
#include "client/frame/WorkWeek.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t kMondayToFriday = 31;

TEST(WorkWeek, CountsOnlyTheSevenWeekdayBits) {
    EXPECT_EQ(CountWorkDays(kMondayToFriday), 5);
    EXPECT_EQ(CountWorkDays(127), 7);
    EXPECT_EQ(CountWorkDays(0xFF80), 0);
    EXPECT_EQ(CountWorkDays(0), 0);
}

TEST(WorkWeek, StepsToTheNextAndPreviousWorkDay) {
    const struct {
        uint16_t mask, weekday, next, previous;
    } cases[] = {
        {kMondayToFriday, 4, 3, 1},  // Friday: on to Monday, back to Thursday
        {kMondayToFriday, 0, 1, 3},  // Monday: back over the weekend to Friday
        {kMondayToFriday, 5, 2, 1},  // Saturday
        {0, 3, 7, 7},
        {1 << 2, 2, 7, 7},  // only the day itself
        {0xFF80, 1, 7, 7},  // unused bits do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " weekday " << c.weekday);
        EXPECT_EQ(DaysToNextWorkDay(c.mask, c.weekday), c.next);
        EXPECT_EQ(DaysToPreviousWorkDay(c.mask, c.weekday), c.previous);
    }
}

TEST(WorkWeek, SetsAndClearsOneDay) {
    uint16_t mask = kMondayToFriday | 0x100;
    SetWorkWeekDay(mask, 5, true);
    EXPECT_EQ(mask, 63 | 0x100);
    SetWorkWeekDay(mask, 2, false);
    EXPECT_EQ(mask, 59 | 0x100);
    SetWorkWeekDay(mask, 2, false);
    EXPECT_EQ(mask, 59 | 0x100);

    mask = kMondayToFriday;
    SetWorkWeekDay(mask, 2, false);
    EXPECT_EQ(mask, 27);
    SetWorkWeekDay(mask, 9, false);  // Monday
    EXPECT_EQ(mask, 26);
}

TEST(WorkWeek, WeekdayDistanceCountsForwardFromTheSecond) {
    EXPECT_EQ(WeekdayDistance(0, 6), 1);
    EXPECT_EQ(WeekdayDistance(6, 0), 6);
    EXPECT_EQ(WeekdayDistance(3, 3), 0);
    EXPECT_EQ(WeekdayDistance(1, 4), 4);
}

TEST(WorkWeek, ColumnOfADayAmongTheShownWorkDays) {
    const struct {
        uint16_t mask, weekday, first, index;
    } cases[] = {
        {kMondayToFriday, 5, 0, 5},  // Saturday: after Friday's column 4
        {kMondayToFriday, 2, 0, 2},
        {kMondayToFriday, 0, 0, 0},
        {kMondayToFriday, 6, 0, 5},
        {kMondayToFriday, 0, 6, 0},  // Sunday first and off: Monday leads
        {kMondayToFriday, 6, 6, 5},  // Sunday first: still after Friday
        {kMondayToFriday, 1, 2, 4},  // Wednesday first: Wed Thu Fri Mon, then Tuesday
        {0b1010101, 3, 0, 2},  // Mon Wed Fri Sun: Thursday after Wednesday's 1
        {0, 4, 0, 1},
        {kMondayToFriday, 2, 254, 2},  // a first weekday past Sunday counts as Monday
        {kMondayToFriday, 9, 0, 0},    // and so does a weekday
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " weekday " << c.weekday << " first " << c.first);
        EXPECT_EQ(WorkDayIndex(c.mask, c.weekday, c.first), c.index);
    }
}

}  // namespace
