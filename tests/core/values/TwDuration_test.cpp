// Durations: the span between date-times, moving a date-time, sums, and the
// text and stream forms.
#include "core/values/TwDuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/tools/memory_stream.h"

namespace {

// Checks duration arithmetic in whole seconds held in 32 bits, and its text and stream forms.
// Overflow is treated differently by operation: spans between date-times and numbers read from
// text saturate at kMin or kMax, sums wrap around, and a moved date-time stops at the ends of the
// date range. The text and stream tests pair fixed forms with round trips, so a change to a writer
// has to be matched in its reader. In both forms zero carries the same sign mark as negative
// values.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Both arguments are read by their decimal digits, and leading zeros are left out: 150000 is
// 00:15:00.00, 10101 is 1 January of year 1 and 101 is 1 January of year 0.
tools::DateTime At(uint32_t yyyymmdd, int32_t hhmmsshh) {
    return tools::DateTime(tools::Date(yyyymmdd), tools::Time(hhmmsshh));
}

std::string Show(const tools::DateTime& dt) {
    return std::to_string(dt.GetDate().GetDate()) + " " + std::to_string(dt.GetTime().GetTime());
}

std::string Hex(const tools::MemoryStream& s) {
    std::string out;
    char buf[4];
    for (uint32_t i = 0; i < s.GetLength(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", s.GetData()[i]);
        out += buf;
    }
    return out;
}

TEST(DurationBetweenTest, Cases) {
    struct Case {
        tools::DateTime from, to;
        int32_t expected;
    };
    // From 23:30 to 00:15 the next day is 45 minutes, or 2700 seconds. Hundredths are cut from
    // each side before subtracting, so 12:00:00.99 to 12:00:01.00 counts as a full second. The
    // span from 1970 to 2038 is exactly kMax, the largest that fits without saturating.
    const Case cases[] = {
        {At(20240310, 23300000), At(20240311, 150000), 2700},
        {At(20240311, 150000), At(20240310, 23300000), -2700},
        {At(20240228, 0), At(20240301, 0), 2 * 86400},  // leap day
        {At(20240501, 12000099), At(20240501, 12000100), 1},  // hundredths do not count
        {At(20240501, 12000050), At(20240501, 12000010), 0},
        {At(19700101, 0), At(20380119, 3140700), kMax},
        // Spans beyond 32 bits saturate instead of coming back with the wrong sign.
        {At(10101, 0), At(99991231, 0), kMax},
        {At(99991231, 0), At(10101, 0), kMin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int32_t{DurationBetween(c.from, c.to)}, c.expected) << Show(c.from) << " -> " << Show(c.to);
    }
}

TEST(AddDurationToDateTimeTest, Cases) {
    struct Case {
        tools::DateTime dt;
        int32_t d;
        tools::DateTime expected;
    };
    // Year 0 counts as a leap year: 366 days back from 1 January of year 1 is exactly the first
    // moment, and one second more changes nothing. Likewise 1 March of year 0 less 60 days (31 +
    // 29) is 1 January. The last moment is 23:59:59 on 31 December of year 429495.
    const Case cases[] = {
        {At(20240301, 300000), -3600, At(20240229, 23300000)},
        {At(20231231, 23000000), 7200, At(20240101, 1000000)},
        {At(20240501, 12000075), 0, At(20240501, 12000000)},  // hundredths are not kept
        {At(19700101, 0), kMin, At(19011213, 20455200)},
        {At(19700101, 0), kMax, At(20380119, 3140700)},
        {At(20240101, 0), kMax, At(20920119, 3140700)},
        {At(20240131, 0), 86400 * 30, At(20240301, 0)},
        // Fields that name no real day count as the day they carry into.
        {At(20240431, 10000000), 0, At(20240501, 10000000)},
        // Near the start of the range: the result stops at its first moment.
        {At(10101, 0), -366 * 86400, At(101, 0)},
        {At(10101, 0), -366 * 86400 - 1, At(101, 0)},
        {At(10101, 0), kMin, At(101, 0)},
        {At(101, 0), -1, At(101, 0)},
        {At(101, 100), -1, At(101, 0)},
        {At(301, 0), -60 * 86400, At(101, 0)},
        {At(0, 0), 0, At(101, 0)},  // date 0 lies before the range
        // And at its end.
        {At(4294951231, 23595900), 1, At(4294951231, 23595900)},
        {At(4294951231, 0), kMax, At(4294951231, 23595900)},
        {At(4294951230, 23595900), 1, At(4294951231, 0)},
    };
    for (const Case& c : cases) {
        const tools::DateTime got = AddDurationToDateTime(c.dt, c.d);
        EXPECT_EQ(got, c.expected) << Show(c.dt) << " + " << c.d << " gave " << Show(got);
    }
}

TEST(AddDurationToDateTimeTest, RangeEndsMatchTheToolsRange) {
    // FromDayNumber brings an extreme day number to the nearest end of its range. Comparing with
    // it ties the limits used here to those of tools::Date, so the two cannot drift apart
    // unnoticed.
    EXPECT_EQ(AddDurationToDateTime(At(101, 0), kMin).GetDate(), tools::Date::FromDayNumber(INT64_MIN));
    EXPECT_EQ(AddDurationToDateTime(At(4294951231, 0), kMax).GetDate(), tools::Date::FromDayNumber(INT64_MAX));
}

TEST(AddDurationToDateTimeTest, UndoesDurationBetween) {
    // The points have zero hundredths because adding a duration drops them; a point with
    // hundredths would not compare equal. Year 1 is more than 68 years from the others, so those
    // pairs saturate and are skipped.
    const tools::DateTime points[] = {At(20240310, 23300000), At(20240311, 150000), At(19011213, 20455200),
                                      At(20000229, 12345600), At(20380119, 3140700), At(10101, 0)};
    for (const auto& from : points) {
        for (const auto& to : points) {
            const TwDuration d = DurationBetween(from, to);
            if (d == kMin || d == kMax) continue;  // saturated spans cannot come back
            EXPECT_EQ(AddDurationToDateTime(from, d), to) << Show(from) << " -> " << Show(to);
        }
    }
}

TEST(TwDurationTest, SumsWrapAt32Bits) {
    struct Case {
        int32_t a, b, sum;
    };
    // The sums follow two's complement: kMax + 1 becomes kMin, and kMax + kMax becomes -2. This
    // differs from DurationBetween, which saturates.
    const Case cases[] = {
        {5, -7, -2}, {kMax, 1, kMin}, {kMin, -1, kMax}, {kMax, kMax, -2}, {kMin, kMin, 0}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int32_t{AddDurations(c.a, c.b)}, c.sum) << c.a << " + " << c.b;
        TwDuration d = c.a;
        EXPECT_EQ(d.Add(c.b).GetSeconds(), c.sum) << c.a << " + " << c.b;
        // Add changes d itself besides returning the sum, so d is checked again after the call.
        EXPECT_EQ(int32_t{d}, c.sum);
    }
}

TEST(DurationTextTest, Writes) {
    struct Case {
        int32_t d;
        const char* text;
    };
    // Plus is written for values above zero, which is why 0 becomes "-0".
    const Case cases[] = {
        {0, "-0"}, {3600, "+3600"}, {-7200, "-7200"}, {1, "+1"}, {-1, "-1"},
        {kMax, "+2147483647"}, {kMin, "-2147483648"},
    };
    for (const Case& c : cases) EXPECT_EQ(DurationToText(c.d), c.text) << c.d;
}

TEST(DurationTextTest, Reads) {
    struct Case {
        const char* text;
        int32_t d;
    };
    // The first character counts as the sign, and digits are read up to the first other character,
    // so "+-5" stops before the 5 and gives 0. Numbers too large for 32 bits end at the limit on
    // the side of their sign: "+2147483648" gives kMax.
    const Case cases[] = {
        {"-0", 0},
        {"+3600", 3600},
        {"-7200", -7200},
        {"3600", -600},  // no sign: minus, and the first character is skipped
        {"+1234567890", 1234567890},  // every digit is read
        {"-1234567890", -1234567890},
        {"+2147483648", kMax},
        {"-2147483649", kMin},
        {"+99999999999999999999", kMax},
        {"-99999999999999999999", kMin},
        {"+12abc", 12},
        {"", 0},
        {"+", 0},
        {"-x", 0},
        {"+-5", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(int32_t{DurationFromText(c.text)}, c.d) << c.text;
}

TEST(DurationTextTest, EveryWrittenTextReadsBack) {
    // The values include both range ends and the step from eight to nine digits. The magnitude of
    // kMin does not fit a positive int32_t, so its text must be read without passing through one.
    const int32_t values[] = {kMin, kMin + 1, -1000000000, -99999999, -1, 0, 1, 99999999, 100000000, 1234567890,
                              kMax - 1, kMax};
    for (int32_t v : values) {
        const tools::String text = DurationToText(v);
        EXPECT_EQ(int32_t{DurationFromText(text)}, v) << text.str();
    }
}

TEST(DurationStreamTest, WritesSignFlagAndValue) {
    struct Case {
        int32_t d;
        const char* hex;
    };
    // One flag byte comes first, 1 for values above zero and 0 otherwise, then the value in four
    // bytes, low byte first. The value keeps its own sign, so -5 is 00 followed by FB FF FF FF.
    const Case cases[] = {
        {0, "0000000000"}, {5, "0105000000"}, {-5, "00FBFFFFFF"}, {kMin, "0000000080"}, {kMax, "01FFFFFF7F"},
    };
    for (const Case& c : cases) {
        tools::MemoryStream out;
        EXPECT_EQ(&WriteDurationToStream(out, c.d), &out);
        EXPECT_TRUE(out.Good());
        EXPECT_EQ(Hex(out), c.hex) << c.d;
    }
}

TEST(DurationStreamTest, ReadsSignFlagAndValue) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t d;
    };
    // Flag 0 negates positive values and leaves negative ones alone. That also keeps kMin from
    // being negated, which would overflow.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0},
        {{0, 5, 0, 0, 0}, -5},  // flag 0 makes a positive value negative
        {{1, 5, 0, 0, 0}, 5},
        {{0, 0xFB, 0xFF, 0xFF, 0xFF}, -5},
        {{1, 0xFB, 0xFF, 0xFF, 0xFF}, -5},  // a set flag keeps the value as it is
        {{0, 0, 0, 0, 0x80}, kMin},
        {{0, 0xFF, 0xFF, 0xFF, 0x7F}, -kMax},
    };
    for (const Case& c : cases) {
        tools::MemoryStream in(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        // Starts from a value that no case expects, so a read that stores nothing is noticed.
        TwDuration d = 77;
        EXPECT_EQ(&ReadDurationFromStream(in, d), &in);
        EXPECT_TRUE(in.Good());
        EXPECT_EQ(int32_t{d}, c.d);
    }
}

TEST(DurationStreamTest, ShortInputLeavesTheValueAndSetsAnError) {
    // The data ends before the flag, right after it, and one byte short of the full value. The
    // target must stay untouched in all three, even when the flag was read.
    const std::vector<uint8_t> inputs[] = {{}, {1}, {1, 5, 0, 0}};
    for (const auto& bytes : inputs) {
        tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        int32_t v = 77;
        ReadDurationFromStream(in, v);
        EXPECT_EQ(in.GetError(), tools::StreamError::EndOfData) << bytes.size();
        EXPECT_EQ(v, 77);
    }
}

TEST(DurationStreamTest, RoundTrip) {
    for (int32_t v : {kMin, -1, 0, 1, 3600, kMax}) {
        tools::MemoryStream out;
        WriteDurationToStream(out, v);
        tools::MemoryStream in(out.GetData(), out.GetLength());
        TwDuration d;
        ReadDurationFromStream(in, d);
        EXPECT_EQ(int32_t{d}, v);
        // The reader must use up exactly the bytes that were written, or a value following on the
        // same stream would be misread.
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

}  // namespace
