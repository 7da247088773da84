// Time zones: the period in force, UTC to local time and back, and zones
// whose periods never begin.
#include "core/items/TwTimeZone.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "recurrence_test_support.h"

using namespace recurrence_test;
using tools::Date;
using tools::DateTime;
using tools::Time;

namespace {

// Standard time (+1 h) from the last Sunday of October, summer time (+2 h)
// from the last Sunday of March, both at 03:00 local.
TwTimeZone CentralZone() {
    TwTimeZone zone;
    // StartDate lies in year 1 so that dates as early as July of that year already have a
    // beginning behind them.
    zone.TimeZoneInfos.Append(Period(3600, At(10101, 300), 10));
    zone.TimeZoneInfos.Append(Period(7200, At(10101, 300), 3));
    return zone;
}

struct ConversionCase {
    const char* what;
    DateTime utc, local;
};

TEST(TwTimeZoneTest, UtcAndLocalTimeBothWays) {
    // A beginning is on its own period's clock: 03:00 at +2 h is 01:00 UTC, so on 31 March 2024
    // 00:30 UTC is still 01:30 local and 01:30 UTC is 03:30. In October 03:00 at +1 h is 02:00
    // UTC, and 02:30 UTC becomes 03:30.
    const ConversionCase cases[] = {
        {"summer", At(20240701, 1200), At(20240701, 1400)},
        {"winter", At(20241201, 1200), At(20241201, 1300)},
        {"just after the spring change", At(20240331, 130), At(20240331, 330)},
        {"just before the spring change", At(20240331, 30), At(20240331, 130)},
        {"after the autumn change", At(20241027, 230), At(20241027, 330)},
        {"a century back", At(19240701, 1200), At(19240701, 1400)},
        {"the first year", At(10701, 1200), At(10701, 1400)},
    };
    const TwTimeZone zone = CentralZone();
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        DateTime dt = c.utc;
        zone.ToLocalTime(dt);
        EXPECT_EQ(Show(dt), Show(c.local));
        // The way back starts from the table's local time, so an error in the first conversion
        // cannot hide one in the second.
        dt = c.local;
        zone.ToUtc(dt);
        EXPECT_EQ(Show(dt), Show(c.utc));
    }
}

struct FixedZoneCase {
    const char* what;
    TwTimeZone zone;
    DateTime utc, local;
};

TEST(TwTimeZoneTest, ZonesWithoutRules) {
    TwTimeZone empty;
    TwTimeZone neverSet;
    // A default DateTime as StartDate counts as no beginning, so the 3600 seconds are never
    // applied.
    neverSet.TimeZoneInfos.Append(Period(3600, DateTime(), 0));
    TwTimeZone eastern;
    eastern.TimeZoneInfos.Append(Period(-18000, At(10101), 0));
    TwTimeZone sameBeginning;  // of two equal beginnings the later entry wins
    sameBeginning.TimeZoneInfos.Append(Period(3600, At(20000101), 0));
    sameBeginning.TimeZoneInfos.Append(Period(7200, At(20000101), 0));
    TwTimeZone brokenRule;  // a rule that never fires leaves its period out
    brokenRule.TimeZoneInfos.Append(Period(3600, At(10101), 0));
    brokenRule.TimeZoneInfos.Append(Period(7200, At(20000101), 3, /*frequency=*/0));

    // The half second shows that a zone with no period in force hands the value back unchanged to
    // the last digit.
    const DateTime withHundredths(Date(20240101), Time(3, 0, 0, 50));
    const FixedZoneCase cases[] = {
        {"no periods", empty, withHundredths, withHundredths},
        {"a period that never began", neverSet, withHundredths, withHundredths},
        {"five hours behind", eastern, At(20240101, 300), At(20231231, 2200)},
        {"the later of two equal beginnings", sameBeginning, At(20240101), At(20240101, 200)},
        {"a period with a broken rule", brokenRule, At(20240701), At(20240701, 100)},
    };
    for (const FixedZoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        DateTime dt = c.utc;
        c.zone.ToLocalTime(dt);
        EXPECT_EQ(dt, c.local) << Show(dt);
        dt = c.local;
        c.zone.ToUtc(dt);
        EXPECT_EQ(dt, c.utc) << Show(dt);
    }
}

TEST(TwTimeZoneTest, TheMostNegativeOffsetDoesNotOverflow) {
    TwTimeZone zone;
    zone.TimeZoneInfos.Append(Period(std::numeric_limits<int32_t>::min(), At(10101), 0));
    DateTime dt = At(20240101);
    zone.ToUtc(dt);
    // Taking the offset away means adding its negation, and 2147483648 does not fit in int32_t;
    // the amount stops at 2147483647, so the result is one second short of the exact one.
    EXPECT_EQ(dt, AddDurationToDateTime(At(20240101), std::numeric_limits<int32_t>::max()));
}

}  // namespace
