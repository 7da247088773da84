// The time raster's setters (snapped, clamped into the day, steps rounded
// up), the snapping functions, and steps too small to divide by.
#include "client/options/TwTimeRaster.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tools::Time;

// Formats hours unpadded and minutes as two digits, so 8:05 reads "8:05". Seconds and hundredths
// are dropped, so two times within the same minute compare equal here and need a separate check.
std::string Text(Time t) {
    return std::to_string(t.GetHour()) + ":" + (t.GetMinute() < 10 ? "0" : "") + std::to_string(t.GetMinute());
}

// Writes the fields directly instead of through the setters, so nothing is snapped or clamped and
// a test can start from values such as a zero step.
TwTimeRaster Raster(Time start, Time step, uint16_t count) {
    TwTimeRaster raster;
    raster.StartTime = start;
    raster.DeltaTime = step;
    raster.DeltaTimeCount = count;
    return raster;
}

TEST(TwTimeRaster, DefaultEndsAtNine) { EXPECT_EQ(Text(TwTimeRaster().GetEndTime()), "21:00"); }

// The setters take the time by reference and write back what they accepted. Moving one end keeps
// the other fixed and recounts the steps: start 7:50 snaps down to 7:30, and 7:30 to 18:00 is 21
// half hours.
TEST(TwTimeRaster, SettersSnapClampAndCount) {
    enum Op { kStart, kEnd };
    struct Case {
        Op op;
        Time asked;
        const char* taken;  // the time written back
        const char* start;
        const char* end;
        uint16_t steps;
    };
    // From 8:00 in half hours, 20 steps (to 18:00).
    const Case cases[] = {
        {kEnd, Time(18, 10), "18:30", "8:00", "18:30", 21},
        {kStart, Time(7, 50), "7:30", "7:30", "18:00", 21},
        {kStart, Time(19, 0), "17:30", "17:30", "18:00", 1},   // one step before the end
        {kEnd, Time(7, 0), "8:30", "8:00", "8:30", 1},         // one step after the start
        {kStart, Time(23, 59), "17:30", "17:30", "18:00", 1},  // never within a step of 24:00
        {kEnd, Time(25, 0), "24:00", "8:00", "24:00", 32},
        {kStart, Time(8, 0), "8:00", "8:00", "18:00", 20},     // unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op == kStart ? "start " : "end ") + Text(c.asked));
        TwTimeRaster raster = Raster(Time(8, 0), Time(0, 30), 20);
        // A copy, because the setter overwrites its argument and the case is const.
        Time t = c.asked;
        if (c.op == kStart) {
            raster.SetStartTime(t);
        } else {
            raster.SetEndTime(t);
        }
        EXPECT_EQ(Text(t), c.taken);
        EXPECT_EQ(Text(raster.StartTime), c.start);
        EXPECT_EQ(Text(raster.GetEndTime()), c.end);
        EXPECT_EQ(raster.DeltaTimeCount, c.steps);
    }
}

// 39 quarter hours from 8:30 end at 18:15. With a one-hour step the start moves down to 8:00 and
// the end up to 19:00, so the new range still covers the old one in 11 steps.
TEST(TwTimeRaster, NewStepFitsOutward) {
    TwTimeRaster raster = Raster(Time(8, 30), Time(0, 15), 39);  // to 18:15
    raster.SetDeltaTime(Time(1, 0));
    EXPECT_EQ(Text(raster.StartTime), "8:00");
    EXPECT_EQ(Text(raster.GetEndTime()), "19:00");
    EXPECT_EQ(raster.DeltaTimeCount, 11);
}

TEST(TwTimeRaster, DayEndIsKeptOffTheRaster) {
    TwTimeRaster raster = Raster(Time(8, 0), Time(0, 7), 10);
    Time end(24, 0);
    raster.SetEndTime(end);
    EXPECT_EQ(end, Time(24, 0));
    EXPECT_EQ(raster.DeltaTimeCount, 138);  // 960 minutes in 7-minute steps, rounded up
}

// The calls build on one raster: 12:00 lies inside and changes nothing, 6:10 moves the start to
// 6:00 (24 half hours to 18:00), and 18:10 then adds one step at the end.
TEST(TwTimeRaster, IncludeWidensEitherEnd) {
    TwTimeRaster raster = Raster(Time(8, 0), Time(0, 30), 20);
    EXPECT_TRUE(raster.Include(Time(12, 0)));
    EXPECT_EQ(raster.DeltaTimeCount, 20);
    EXPECT_TRUE(raster.Include(Time(6, 10)));
    EXPECT_EQ(Text(raster.StartTime), "6:00");
    EXPECT_EQ(raster.DeltaTimeCount, 24);
    EXPECT_TRUE(raster.Include(Time(18, 10)));
    EXPECT_EQ(Text(raster.GetEndTime()), "18:30");
    EXPECT_EQ(raster.DeltaTimeCount, 25);
}

TEST(TwTimeRaster, Snapping) {
    struct Case {
        Time time;
        Time step;
        bool up;
        const char* expected;
    };
    const Case cases[] = {
        {Time(10, 17), Time(0, 15), false, "10:15"},
        {Time(10, 17), Time(0, 15), true, "10:30"},
        {Time(10, 15), Time(0, 15), true, "10:15"},
        {Time(23, 50), Time(0, 30), true, "24:00"},
        {Time(-10170000), Time(0, 15), false, "10:15"},  // a negative time comes out positive
        {Time(10, 17), Time(0), false, "10:00"},        // a zero step counts as 1:00
        {Time(10, 17, 30, 50), Time(0, 0, 1), true, "10:17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.time) + (c.up ? " up" : " down"));
        Time t = c.time;
        SnapTimeToRaster(t, c.step, c.up);
        EXPECT_EQ(Text(t), c.expected);
        // Checked apart from the text, which would not show leftover hundredths.
        EXPECT_EQ(t.GetHundredths(), 0);
    }
    // Rounding 23:50 up gives 24:00 on the same date, not 0:00 on the next day.
    tools::DateTime late(tools::Date(20260501), Time(23, 50));
    SnapDateTimeToRaster(late, Time(0, 30), true);
    EXPECT_EQ(late, tools::DateTime(tools::Date(20260501), Time(24, 0)));
    EXPECT_TRUE(IsTimeOnRaster(Time(10, 15), Time(0, 15)));
    EXPECT_FALSE(IsTimeOnRaster(Time(10, 17), Time(0, 15)));
    EXPECT_FALSE(IsTimeOnRaster(Time(10, 15, 0, 1), Time(0, 15)));  // hundredths are off the raster
}

// A zero step counts as one hour, so 8:00 to 18:00 is 10 steps. The step count is a uint16_t and
// stops at 65535 instead of wrapping round.
TEST(TwTimeRaster, TinyStepsEndAtOnce) {
    TwTimeRaster zero = Raster(Time(8, 0), Time(0), 0);
    Time end(18, 0);
    zero.SetEndTime(end);
    EXPECT_EQ(zero.DeltaTimeCount, 10);  // in hours
    EXPECT_EQ(Text(zero.GetEndTime()), "18:00");

    TwTimeRaster second = Raster(Time(0, 0), Time(0, 0, 1), 1);
    EXPECT_EQ(second.CountSteps(Time(0, 0), Time(24, 0)), 65535);  // 86,400 would not fit
    Time last(24, 0);
    second.SetEndTime(last);
    EXPECT_EQ(second.DeltaTimeCount, 65535);
    // Steps under a second are treated like a zero step: GetStep answers one hour.
    second.SetDeltaTime(Time(0, 0, 0, 50));  // under a second
    EXPECT_EQ(second.GetStep(), Time(1, 0));
}

}  // namespace
