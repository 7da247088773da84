/*
 * Checks calendar dates, times of day, their combination and the clock that supplies the current
 * moment. A Date packs its fields into decimal digits as yyyymmdd and a Time as hhmmsscc, so
 * 20240229 and 23595999 can be read directly and compared as numbers. Either may hold a value that
 * names no real day or time; setters keep such values, while date arithmetic turns them into real
 * days and saturates at fixed ends. The clock tests replace the process-wide clock or the TZ
 * variable, both of which later tests would otherwise inherit.
 */
#include "platform/tools/date_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tools {

// Readable failure output.
void PrintTo(Date d, std::ostream* os) { *os << d.GetDate(); }
// GoogleTest finds these overloads by the namespace of their argument, so they must stay in tools
// and outside the unnamed namespace.
void PrintTo(Time t, std::ostream* os) { *os << t.GetTime(); }
void PrintTo(const DateTime& dt, std::ostream* os) { *os << dt.GetDate().GetDate() << "T" << dt.GetTime().GetTime(); }

namespace {

// Valid years run from 1 to 9999. The number 101 reads as year 0, month 1, day 1, and 100000101 as
// year 10000.
TEST(DateTest, Validity) {
    struct Case {
        uint32_t date;
        bool valid;
    };
    constexpr Case kCases[] = {
        {10101, true},      // 0001-01-01, the first day
        {20230229, false},  // not a leap year
        {20240229, true},
        {19000229, false},  // century, not a leap year
        {20000229, true},   // fourth century, a leap year
        {101, false},       // year 0
        {99991231, true},
        {100000101, false},  // year 10000
        {20240431, false},
        {20241301, false},
        {20240001, false},
        {20240100, false},
        {0, false},
        {0xFFFFFFFFu, false},
    };
    for (const Case& c : kCases) EXPECT_EQ(Date(c.date).IsValid(), c.valid) << c.date;
}

// Weekdays count from Monday as 0 to Sunday as 6: 2024-01-01 was a Monday and 1970-01-01 a
// Thursday, 3.
TEST(DateTest, DayOfWeekAndDaysInMonth) {
    struct Case {
        uint32_t date;
        uint16_t weekday;
        uint16_t days_in_month;
    };
    constexpr Case kCases[] = {
        {20240101, 0, 31}, {10101, 0, 31},    {19700101, 3, 31}, {20000229, 1, 29},
        {19000215, 3, 28}, {20241231, 1, 31}, {99991231, 4, 31}, {20240415, 0, 30},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Date(c.date).GetDayOfWeek(), c.weekday) << c.date;
        EXPECT_EQ(Date(c.date).GetDaysInMonth(), c.days_in_month) << c.date;
    }
    // Months 13 and 0 do not exist and have no days.
    EXPECT_EQ(Date(20241300).GetDaysInMonth(), 0);
    EXPECT_EQ(Date(20240000).GetDaysInMonth(), 0);
}

// Each row is checked three ways: forward, backward and as a difference. The last two rows span
// the whole valid range, 3652058 days from 0001-01-01 to 9999-12-31.
TEST(DateTest, AddingDaysCarries) {
    struct Case {
        uint32_t date;
        int32_t days;
        uint32_t expected;
    };
    constexpr Case kCases[] = {
        {20240301, -1, 20240229}, {20230301, -1, 20230228}, {20241231, 1, 20250101},
        {20250101, -1, 20241231}, {20240131, 1, 20240201},  {20240101, 366, 20250101},
        {20230101, 365, 20240101}, {19991231, 1, 20000101}, {20240229, 365, 20250228},
        {20240315, -440, 20221231}, {10101, 3652058, 99991231}, {99991231, -3652058, 10101},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ((Date(c.date) + c.days).GetDate(), c.expected) << c.date << " + " << c.days;
        EXPECT_EQ((Date(c.expected) - c.days).GetDate(), c.date) << c.expected << " - " << c.days;
        EXPECT_EQ(Date(c.expected) - Date(c.date), c.days) << c.expected << " - " << c.date;
    }
}

TEST(DateTest, StepsForwardAndBack) {
    Date d(20240228);
    EXPECT_EQ((++d).GetDate(), 20240229u);
    // The postfix form returns the day before the step, while d itself has moved on to March 1.
    EXPECT_EQ((d++).GetDate(), 20240229u);
    EXPECT_EQ(d.GetDate(), 20240301u);
    EXPECT_EQ((--d).GetDate(), 20240229u);
    d = Date(20240101);
    d -= 1;
    EXPECT_EQ(d.GetDate(), 20231231u);
    d += 1;
    EXPECT_EQ(d.GetDate(), 20240101u);
}

// Setters replace digits and neither clamp nor carry: April 30 with its day set to 31 becomes
// 20240431, which is invalid but kept.
TEST(DateTest, SettingAFieldKeepsTheOthers) {
    Date d(20240430);
    d.SetDay(31);
    EXPECT_EQ(d.GetDate(), 20240431u);
    EXPECT_FALSE(d.IsValid());

    d = Date(20240131);
    d.SetMonth(2);
    EXPECT_EQ(d.GetDate(), 20240231u);

    d = Date(20240229);
    d.SetYear(2023);
    EXPECT_EQ(d.GetDate(), 20230229u);
    EXPECT_FALSE(d.IsValid());

    // A field of three digits must not spill into its neighbour.
    d = Date(20240515);
    // Plain addition would give 20240500 + 131 = 20240631 and turn May into June. In the same way
    // month 112 would push the year to 2025.
    d.SetDay(131);
    EXPECT_EQ(d.GetMonth(), 5);
    d.SetMonth(112);
    EXPECT_EQ(d.GetYear(), 2024u);
    EXPECT_EQ(Date(2024, 4, 31).GetDate(), 20240431u);
}

// Arithmetic on a date that names no real day reads its fields with carry,
// always yields a real day, and stays within the 32-bit range of dates.
TEST(DateTest, ArithmeticOnInvalidDatesIsDefined) {
    struct Case {
        uint32_t date;
        int32_t days;
        uint32_t expected;
    };
    // Excess fields carry on: April 31 is May 1, day 0 of April is March 31, and month 0 of 2024
    // is December 2023. The lower end is 101, the first day of year 0; the upper end is
    // 4294951231, December 31 of year 429495.
    constexpr Case kCases[] = {
        {20240431, 0, 20240501},   {20240431, 1, 20240502}, {20240631, -1, 20240630},
        {20240400, 0, 20240331},   {20241301, 0, 20250101}, {20240001, 0, 20231201},
        {20230229, 0, 20230301},   {10101, -1, 1231},       // year 0: invalid, which ends a walk back
        {0, -1, 101},              {0, INT32_MIN, 101},     // saturates at the first day
        {0xFFFFFFFFu, 1, 4294951231u}, {20240101, INT32_MAX, 4294951231u},
    };
    for (const Case& c : kCases) EXPECT_EQ((Date(c.date) + c.days).GetDate(), c.expected) << c.date;
    EXPECT_FALSE((Date(10101) - 1).IsValid());
    // Differences read the fields with the same carry, so both operands are May 1.
    EXPECT_EQ(Date(20240431) - Date(20240501), 0);
    EXPECT_LT(Date(0xFFFFFFFFu).GetDayOfWeek(), 7);
    EXPECT_GT(Date(0xFFFFFFFFu) - Date(0), 0);
}

// Walks every day of the valid range with a naive calendar and checks the
// day number, weekday and validity against it.
TEST(DateTest, AgreesWithADayByDayWalk) {
    uint32_t year = 1, month = 1, day = 1;
    // Day numbers count from 0 at 0001-01-01, so the last valid day has number 3652058 and not
    // 3652059.
    int32_t number = 0;
    uint16_t weekday = 0;  // 0001-01-01 was a Monday
    for (;;) {
        const Date d(static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day));
        ASSERT_TRUE(d.IsValid()) << d.GetDate();
        ASSERT_EQ(d.GetDayNumber(), number) << d.GetDate();
        // FromDayNumber must undo GetDayNumber exactly.
        ASSERT_EQ(Date::FromDayNumber(number), d) << number;
        ASSERT_EQ(d.GetDayOfWeek(), weekday) << d.GetDate();
        // Leaves before the step, so number still belongs to the last day.
        if (year == 9999 && month == 12 && day == 31) break;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        constexpr uint32_t kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const uint32_t length = kLength[month - 1] + (month == 2 && leap ? 1 : 0);
        if (day < length) {
            ++day;
        } else {
            // On the last day of a month the next packed number must be invalid, as 20240230 is
            // after 20240229. This catches months taken as too long.
            ASSERT_FALSE(Date(d.GetDate() + 1).IsValid()) << d.GetDate();
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
        ++number;
        weekday = static_cast<uint16_t>((weekday + 1) % 7);
    }
    EXPECT_EQ(number, 3652058);
}

// 12:30:15.50 packs into 12301550. Leading zeros vanish, so an hour of 0 leaves 595999.
TEST(TimeTest, FieldsAndParts) {
    const Time t(12, 30, 15, 50);
    EXPECT_EQ(t.GetTime(), 12301550);
    EXPECT_EQ(t.GetHour(), 12);
    EXPECT_EQ(t.GetMinute(), 30);
    EXPECT_EQ(t.GetSecond(), 15);
    EXPECT_EQ(t.GetHundredths(), 50);
    EXPECT_EQ(t.GetWholeSeconds(), 12 * 3600 + 30 * 60 + 15);
    EXPECT_EQ(Time(24, 0).GetTime(), 24000000);  // the end of a day is kept
    EXPECT_LT(Time(23, 59, 59, 99), Time(24, 0));

    struct Case {
        // A pointer to the setter under test, which lets one table cover all four fields.
        void (Time::*set)(uint32_t);
        uint32_t value;
        int32_t expected;
    };
    // Each row starts from 23:59:59.99. A value above 99 keeps its last two digits, so minute 105
    // becomes 05.
    constexpr Case kCases[] = {
        {&Time::SetHour, 7, 7595999},     {&Time::SetHour, 0, 595999},
        {&Time::SetMinute, 5, 23055999},  {&Time::SetSecond, 0, 23590099},
        {&Time::SetHundredths, 1, 23595901}, {&Time::SetMinute, 105, 23055999},
    };
    for (const Case& c : kCases) {
        Time x(23595999);
        (x.*c.set)(c.value);
        EXPECT_EQ(x.GetTime(), c.expected) << c.value;
    }
}

TEST(TimeTest, OutOfRangeValuesNeverOverflow) {
    // INT32_MAX, 2147483647, reads as hour 2147, minute 48. With minute 99 it would be 2147993647,
    // which no int32_t holds.
    Time t(INT32_MAX);
    t.SetMinute(99);  // would pass INT32_MAX in plain arithmetic
    t.SetHour(5000);
    t = Time(INT32_MIN);
    t.SetSecond(99);
    // The sign carries through the fields: -1000000 is hour -1, so -3600 seconds.
    EXPECT_EQ(Time(-1000000).GetWholeSeconds(), -3600);
    EXPECT_EQ(Time(2148, 0).GetTime(), static_cast<int32_t>(2148000000u));  // wraps, defined
}

// Builds a moment from the two packed numbers without checking either.
DateTime At(uint32_t date, int32_t time) { return DateTime(Date(date), Time(time)); }

TEST(DateTimeTest, OrderIsDateThenTime) {
    EXPECT_LT(At(20240101, 23595999), At(20240102, 0));
    EXPECT_LT(At(20240101, 1000000), At(20240101, 1000001));
    EXPECT_EQ(At(20240101, 1000000), At(20240101, 1000000));
    // 24:00 on one day and 0:00 on the next are the same instant, but the order looks at the date
    // first and keeps them apart.
    EXPECT_GT(At(20240102, 0), At(20240101, 24000000));
    EXPECT_LE(At(20240101, 0), At(20240101, 0));
}

// AfterMidnight and SecondsSince undo each other. Negative seconds fall into the day before: -1800
// leaves 86400 - 1800 = 84600 seconds, which is 23:30.
TEST(DateTimeTest, SecondsAfterMidnightOfADate) {
    struct Case {
        uint32_t base;
        int64_t seconds;
        uint32_t date;
        int32_t time;
    };
    // The LL suffix matters in the last row, where 100 * 366 * 86400 = 3162240000 exceeds a 32-bit
    // int.
    constexpr Case kCases[] = {
        {20240301, -1800, 20240229, 23300000},
        {20231231, 86400 + 3600, 20240101, 1000000},
        {20240101, 0, 20240101, 0},
        {20240101, 86399, 20240101, 23595900},
        {20240101, -1, 20231231, 23595900},
        {20240101, -365LL * 86400, 20230101, 0},
        {20000101, 100LL * 366 * 86400, 21000317, 0},
    };
    for (const Case& c : kCases) {
        const DateTime dt = DateTime::AfterMidnight(Date(c.base), c.seconds);
        EXPECT_EQ(dt, At(c.date, c.time)) << c.base << " + " << c.seconds;
        EXPECT_EQ(dt.SecondsSince(Date(c.base)), c.seconds) << c.base << " + " << c.seconds;
    }
    // Hundredths do not count; 24:00 counts as a whole day.
    EXPECT_EQ(At(20240311, 151099).SecondsSince(Date(20240310)), 86400 + 15 * 60 + 10);
    EXPECT_EQ(At(20240630, 24000000).SecondsSince(Date(20240630)), 86400);
    EXPECT_EQ(At(20240310, 23300000).SecondsSince(Date(20240311)), -1800);
    // The extremes saturate instead of overflowing.
    EXPECT_EQ(DateTime::AfterMidnight(Date(20240101), INT64_MIN).GetDate(), Date(101));
    EXPECT_EQ(DateTime::AfterMidnight(Date(20240101), INT64_MAX).GetDate(), Date(4294951231u));
}

TEST(DateTimeTest, MovesBySecondsAndDays) {
    DateTime dt = At(20240501, 12000075);
    dt.AddSeconds(3600);
    EXPECT_EQ(dt, At(20240501, 13000075));  // hundredths kept
    // Going back 46801 seconds from 13:00:00.75 crosses midnight by one second and lands on
    // 23:59:59.75 of April 30.
    dt.AddSeconds(-13 * 3600 - 1);
    EXPECT_EQ(dt, At(20240430, 23595975));
    dt.AddDays(-60);
    EXPECT_EQ(dt, At(20240301, 23595975));
    // The dates stop at the ends that plain date arithmetic has. The time of day is not checked
    // there.
    dt.AddSeconds(INT64_MAX);
    EXPECT_EQ(dt.GetDate(), Date(4294951231u));
    dt.AddSeconds(INT64_MIN);
    EXPECT_EQ(dt.GetDate().GetYear(), 0u);
}

// A clock that stands still at two moments the test sets independently, so it shows which of them
// a caller reads.
class FixedClock : public Clock {
public:
    DateTime local;
    DateTime utc;
    DateTime Now() const override { return local; }
    DateTime NowUtc() const override { return utc; }
};

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override {
        ResetClock();
        if (saved_tz_) setenv("TZ", saved_tz_->c_str(), 1);
        else unsetenv("TZ");
    }
    void SetTz(const char* tz) {
        // Only the first call saves, or a second one would record the test's own value as the old
        // one. The text is copied because setenv may invalidate what getenv returned.
        if (!tz_saved_) {
            tz_saved_ = true;
            if (const char* old = getenv("TZ")) saved_tz_ = old;
        }
        setenv("TZ", tz, 1);
    }

private:
    bool tz_saved_ = false;
    std::optional<std::string> saved_tz_;
};

TEST_F(ClockTest, TodayAndNowReadTheInstalledClock) {
    FixedClock clock;
    // Local time and UTC are on different days here, February 29 and March 1, so Today would give
    // itself away if it read UTC.
    clock.local = At(20240229, 23595999);
    clock.utc = At(20240301, 4595999);
    SetClock(&clock);
    EXPECT_EQ(Date::Today(), Date(20240229));
    EXPECT_EQ(Time::Now(), Time(23595999));
    EXPECT_EQ(DateTime::Now(), clock.local);
    EXPECT_EQ(DateTime::NowUtc(), clock.utc);

    // The installed clock is a local of this test, so it is given up while it still exists.
    ResetClock();
    EXPECT_NE(&GetClock(), &clock);
    EXPECT_TRUE(Date::Today().IsValid());
    EXPECT_GE(Date::Today().GetYear(), 2024u);
}

TEST_F(ClockTest, SystemClockHonoursTz) {
    struct Case {
        const char* tz;
        // Seconds that local time is ahead of UTC: XYZ-3 gives +10800, and ABC+5:30 gives -19800.
        int64_t offset;
    };
    // POSIX TZ: the offset is what is added to local time to reach UTC.
    // The zone is read again only when TZ changes; a return to an earlier
    // text is a change too.
    constexpr Case kCases[] = {
        {"UTC0", 0}, {"XYZ-3", 3 * 3600}, {"ABC+5:30", -(5 * 3600 + 1800)}, {"XYZ-3", 3 * 3600}};
    for (const Case& c : kCases) {
        SetTz(c.tz);
        // UTC is read first, so a second that passes between the readings can only raise the
        // difference, never lower it.
        const DateTime utc = DateTime::NowUtc();
        const DateTime local = DateTime::Now();
        // Both readings count from midnight of the UTC date, so a change of date cancels out:
        // 23:00 UTC and 2:00 local on the next day give 93600 - 82800 = 10800.
        const int64_t diff = local.SecondsSince(utc.GetDate()) - utc.SecondsSince(utc.GetDate());
        // The two readings may straddle a second.
        EXPECT_GE(diff, c.offset) << c.tz;
        EXPECT_LE(diff, c.offset + 1) << c.tz;
        EXPECT_TRUE(local.GetDate().IsValid()) << c.tz;
    }
}

// The clock reads the zone when TZ changes; ReloadTimeZone reads it for the
// whole process, so a plain localtime_r follows too.
TEST_F(ClockTest, ReloadTimeZoneReadsTheZoneAgain) {
    SetTz("QQQ-7");
    ReloadTimeZone();
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ASSERT_NE(localtime_r(&now, &tm), nullptr);
    // tm_gmtoff counts seconds east of UTC, the opposite sign to the TZ text.
    EXPECT_EQ(tm.tm_gmtoff, 7 * 3600);
    SetTz("RRR+2");
    ReloadTimeZone();
    ASSERT_NE(localtime_r(&now, &tm), nullptr);
    EXPECT_EQ(tm.tm_gmtoff, -2 * 3600);
    const DateTime utc = DateTime::NowUtc();
    const int64_t diff = DateTime::Now().SecondsSince(utc.GetDate()) - utc.SecondsSince(utc.GetDate());
    EXPECT_GE(diff, -2 * 3600);
    EXPECT_LE(diff, -2 * 3600 + 1);
}

}  // namespace
}  // namespace tools
