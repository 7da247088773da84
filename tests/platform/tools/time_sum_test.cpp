// Time sums and a time from parts: carries in both directions, negative
// results, and the cap at the largest time 32 bits hold.
#include "platform/tools/time_sum.h"

#include <gtest/gtest.h>

namespace {

using tools::Time;

TEST(TimeSum, PartsAreNormalised) {
    struct Case {
        int64_t h, m, s, hs;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 5400, 0, 1300000},     // 5400 s is 1:30
        {0, 90, 0, 0, 1300000},
        {23, 59, 60, 0, 24000000},    // 24:00 stays 24:00
        {1, -30, 0, 0, 300000},       // a negative part subtracts
        {0, 0, 0, 250, 250},          // hundredths carry into seconds
        {0, -30, 0, 0, -300000},      // a negative result holds negative fields
        {100000, 0, 0, 0, 2147483647},  // beyond what fits: the largest time
        {-100000, 0, 0, 0, -2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(tools::TimeFromParts(c.h, c.m, c.s, c.hs).GetTime(), c.expected);
    }
}

TEST(TimeSum, AddAndSubtractCarryAndGoNegative) {
    EXPECT_EQ(tools::AddTimes(Time(23, 50), Time(0, 30)), Time(24, 20));
    EXPECT_EQ(tools::AddTimes(Time(8, 45, 30, 50), Time(0, 14, 29, 50)), Time(9, 0));
    EXPECT_EQ(tools::SubtractTimes(Time(10, 0), Time(0, 1)), Time(9, 59));
    const Time negative = tools::SubtractTimes(Time(0, 30), Time(1, 0));
    EXPECT_EQ(negative.GetTime(), -300000);
    EXPECT_EQ(tools::TimeToHundredths(negative), -30 * 60 * 100);
    EXPECT_EQ(tools::AddTimes(negative, Time(1, 0)), Time(0, 30));
}

}  // namespace
