// Fixed text forms of dates, times and date-times, read against a fixed clock.
#include "core/items/TwDateTimeText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

tools::DateTime At(uint32_t yyyymmdd, int32_t hhmmsshh) {
    return tools::DateTime(tools::Date(yyyymmdd), tools::Time(hhmmsshh));
}

// 2031-07-15 13:45:27.66 local time.
class FixedClock final : public tools::Clock {
public:
    tools::DateTime Now() const override { return At(20310715, 13452766); }
    tools::DateTime NowUtc() const override { return At(20310715, 11452766); }
};

class DateTimeTextTest : public ::testing::Test {
protected:
    void SetUp() override { tools::SetClock(&clock_); }
    void TearDown() override { tools::ResetClock(); }

private:
    FixedClock clock_;
};

TEST(DateTimeTextWriteTest, Dates) {
    struct Case {
        uint32_t date;
        const char* text;
    };
    const Case cases[] = {
        {20240305, "20240305"}, {10101, "00010101"},   {0, "00000000"},
        {20240431, "20240431"},  // invalid dates are written as they are
        {123451231, "23451231"},  // only the last four digits of a long year
    };
    for (const Case& c : cases) EXPECT_EQ(DateToText(tools::Date(c.date)), c.text) << c.date;
}

TEST(DateTimeTextWriteTest, Times) {
    struct Case {
        int32_t time;
        const char* text;
    };
    const Case cases[] = {
        {7050950, "070509"},
        {-7050950, "070509"},  // the absolute value, no sign
        {0, "000000"},
        {24000000, "240000"},
        {-2147483647 - 1, "474836"},  // |INT32_MIN|: hour 2147, minute 48, second 36
        {99999999, "999999"},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeToText(tools::Time(c.time)), c.text) << c.time;
}

TEST(DateTimeTextWriteTest, DateTime) {
    EXPECT_EQ(DateTimeToText(At(20240305, 7050950)), "20240305T070509");
    EXPECT_EQ(DateTimeToText(At(10101, 0)), "00010101T000000");
}

TEST_F(DateTimeTextTest, ReadsDates) {
    struct Case {
        const char* text;
        uint32_t date;
    };
    const Case cases[] = {
        {"20240305", 20240305},
        {"20240431", 20240431},  // nothing is validated
        {"0001010199", 10101},   // characters past the day are ignored
        {"", 20310715},          // missing fields keep today's
        {"2024", 20240715},
        {"202412", 20241215},
        {"20240", 20240015},       // a field cut short reads what is there
        {"2024XX05", 20240005},    // no digits read as 0
        {"abcdefgh", 0},
        {"20x40305", 200305},      // leading digits of the field only
    };
    for (const Case& c : cases) EXPECT_EQ(DateFromText(c.text).GetDate(), c.date) << c.text;
}

TEST_F(DateTimeTextTest, ReadsTimes) {
    struct Case {
        const char* text;
        int32_t time;
    };
    const Case cases[] = {
        {"070509", 7050900},
        {"07050999", 7050900},  // hundredths are always 0
        {"", 13452700},         // missing fields keep the current time's
        {"07", 7452700},
        {"0705", 7052700},
        {"ab0509", 50900},
        {"996161", 99616100},  // nothing is validated
    };
    for (const Case& c : cases) EXPECT_EQ(TimeFromText(c.text).GetTime(), c.time) << c.text;
}

TEST_F(DateTimeTextTest, ReadsDateTimes) {
    struct Case {
        const char* text;
        tools::DateTime dt;
    };
    const Case cases[] = {
        {"20240305T070509", At(20240305, 7050900)},
        {"20240305X070509", At(20240305, 7050900)},  // character 8 is not looked at
        {"20240305T07", At(20240305, 7452700)},
        {"20240305", At(20240305, 13452700)},
        {"", At(20310715, 13452700)},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTimeFromText(c.text), c.dt) << c.text;
}

TEST_F(DateTimeTextTest, WrittenDateTimesReadBack) {
    const tools::DateTime values[] = {At(20240305, 7050900), At(10101, 0), At(99991231, 23595900),
                                      At(20240229, 12000000)};
    for (const auto& dt : values) {
        const tools::String text = DateTimeToText(dt);
        EXPECT_EQ(DateTimeFromText(text), dt) << text.str();
    }
}

}  // namespace
