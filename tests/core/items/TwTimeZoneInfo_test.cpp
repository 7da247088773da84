// Time-zone periods: the latest beginning at or before a local date-time.
#include "core/items/TwTimeZoneInfo.h"

#include <gtest/gtest.h>

#include "recurrence_test_support.h"

using namespace recurrence_test;
using tools::DateTime;

namespace {

TEST(TwTimeZoneInfoTest, GetStartBefore) {
    // Month 10 gives the period a yearly rule for the last Sunday of October at 03:00, so 1 July
    // 2024 resolves to 29 October 2023.
    const TwTimeZoneInfo ruled = Period(3600, At(20000101, 300), 10);
    DateTime out;
    ASSERT_TRUE(ruled.GetStartBefore(At(20240701), out));
    EXPECT_EQ(Show(out), "20231029 300");
    ASSERT_TRUE(ruled.GetStartBefore(At(20241027, 300), out));  // at the beginning itself
    EXPECT_EQ(Show(out), "20241027 300");
    EXPECT_FALSE(ruled.GetStartBefore(At(20000701), out)) << "no beginning between StartDate and the first rule day";

    // Month 0 adds no rule, which leaves StartDate as the one beginning: 03:00 on that day finds
    // it, 02:59 finds nothing.
    const TwTimeZoneInfo fixed = Period(0, At(20000101, 300), 0);
    ASSERT_TRUE(fixed.GetStartBefore(At(20000101, 300), out));
    EXPECT_EQ(Show(out), "20000101 300");
    EXPECT_FALSE(fixed.GetStartBefore(At(20000101, 259), out));
}

}  // namespace
