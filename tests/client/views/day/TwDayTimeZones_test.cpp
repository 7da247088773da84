// The second zone's offset: computed through the conversion, kept per
// date-time and own zone, and 0 without being kept when the conversion
// fails.
#include "client/views/day/TwDayTimeZones.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "client/views/day/TwDayRuler.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

const binding::UString kBerlin = u"CET(Europe/Berlin)";
const binding::UString kDhaka = u"+06(Asia/Dhaka)";
const DateTime kNoon{Date{20270111}, Time(12, 0)};

TEST(TwDayTimeZonesTest, OffsetIsComputedOnceThenKept) {
    TwDayTimeZones zones;
    zones.SetSecondZone(kDhaka);
    int calls = 0;
    int32_t shiftMinutes = -5 * 60;  // Dhaka's noon is Berlin's 7:00
    binding::UString second = kDhaka;
    // The conversion takes a date-time in the second zone and gives the own zone's. The offset is
    // the result less the input: 7:00 - 12:00 is -300 minutes. Counting the calls shows whether a
    // kept offset was used.
    const TwDayTimeZones::Convert convert = [&](const binding::UString& zone, const DateTime& at) {
        ++calls;
        EXPECT_EQ(zone, second);
        DateTime out = at;
        out.AddSeconds(int64_t{shiftMinutes} * 60);
        return std::optional<DateTime>(out);
    };
    EXPECT_EQ(zones.GetOffsetMinutes(kNoon, kBerlin, convert), -300);
    EXPECT_EQ(TwDayRuler::NormaliseOffset(-300), 1140);
    EXPECT_EQ(zones.GetOffsetMinutes(kNoon, kBerlin, convert), -300);
    EXPECT_EQ(calls, 1);

    // Another date, another own zone, another second zone: asked again.
    shiftMinutes = 26 * 60;
    EXPECT_EQ(zones.GetOffsetMinutes({Date{20270112}, Time(12, 0)}, kBerlin, convert), 1560);
    EXPECT_EQ(TwDayRuler::NormaliseOffset(1560), 120);
    EXPECT_EQ(calls, 2);
    // The date-time is the same as before and only the own zone differs, which alone must drop the
    // kept offset.
    EXPECT_EQ(zones.GetOffsetMinutes({Date{20270112}, Time(12, 0)}, u"UTC", convert), 1560);
    EXPECT_EQ(zones.firstZoneUid, binding::UString(u"UTC"));
    EXPECT_EQ(calls, 3);
    // Changed before the next request, because the conversion checks the zone it is handed against
    // this variable.
    second = u"+05(Asia/Karachi)";
    zones.SetSecondZone(second);
    zones.GetOffsetMinutes({Date{20270112}, Time(12, 0)}, u"UTC", convert);
    EXPECT_EQ(calls, 4);
    // The same second zone again keeps the offset.
    zones.SetSecondZone(second);
    zones.GetOffsetMinutes({Date{20270112}, Time(12, 0)}, u"UTC", convert);
    EXPECT_EQ(calls, 4);
}

// The two failing calls and the throwing one make 3; a null conversion is never called. The
// exception must not leave GetOffsetMinutes. Since offsetValid stays 0, the 0 returned is not
// taken for a real offset, and the next request converts again.
TEST(TwDayTimeZonesTest, FailedConversionGivesZeroAndIsAskedAgain) {
    TwDayTimeZones zones;
    zones.SetSecondZone(kDhaka);
    int calls = 0;
    const TwDayTimeZones::Convert failing = [&](const binding::UString&, const DateTime&) {
        ++calls;
        return std::optional<DateTime>();
    };
    const TwDayTimeZones::Convert throwing = [&](const binding::UString&, const DateTime&) -> std::optional<DateTime> {
        ++calls;
        throw std::runtime_error("no connection");
    };
    EXPECT_EQ(zones.GetOffsetMinutes(kNoon, kBerlin, failing), 0);
    EXPECT_EQ(zones.GetOffsetMinutes(kNoon, kBerlin, failing), 0);
    EXPECT_EQ(zones.GetOffsetMinutes(kNoon, kBerlin, throwing), 0);
    EXPECT_EQ(zones.GetOffsetMinutes(kNoon, kBerlin, nullptr), 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(zones.offsetValid, 0);
}

// A text without a parenthesis comes back whole, and one that starts with a parenthesis gives an
// empty text.
TEST(TwDayTimeZonesTest, ShortFormIsTheTextBeforeTheParenthesis) {
    EXPECT_EQ(TwDayTimeZones::CutAtParenthesis(kBerlin), binding::UString(u"CET"));
    EXPECT_EQ(TwDayTimeZones::CutAtParenthesis(kDhaka), binding::UString(u"+06"));
    EXPECT_EQ(TwDayTimeZones::CutAtParenthesis(u"UTC"), binding::UString(u"UTC"));
    EXPECT_EQ(TwDayTimeZones::CutAtParenthesis(u"(x)"), binding::UString());
}

}  // namespace
