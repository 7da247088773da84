/*
 * Checks how dates, times, date-times and durations travel in an Any and on the wire. Values pass
 * through ToAny, a marshal stream and FromAny, and must come back word for word, even when they
 * name no real day. Other tests fix the byte layout, cut the data short, and offer each helper the
 * wrong types. Targets are filled with known values first, because the common rule is that a
 * refused read or conversion leaves its target as it was.
 */
#include "platform/objmodel/date_time_types.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/marshal.h"
#include "tests/platform/objmodel/marshal_test_support.h"
#include "platform/binding/sequence.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace binding;
using objmodel::DateTimeType;
using objmodel::DateType;
using objmodel::DurationFromAny;
using objmodel::DurationToAny;
using objmodel::DurationType;
using objmodel::FromAny;
using objmodel::TimeType;
using objmodel::ToAny;

namespace {

using objmodel_test::RoundTrip;
using objmodel_test::ValueBytes;

TEST(DateTimeTypes, EveryWordRoundTripsThroughAnAny) {
    // Days that do not exist and the extreme words are kept as they are.
    constexpr uint32_t kDates[] = {0, 10101, 20240229, 99991231, 20240431, 0x7FFFFFFFu, 0x80000000u, UINT32_MAX};
    // Date words are unsigned and time words signed, so the lists probe the sign bit from both
    // sides.
    constexpr int32_t kTimes[] = {0, 1, 23595999, 24000000, -1, -23595999, INT32_MIN, INT32_MAX};
    constexpr int32_t kSeconds[] = {0, 1, -1, -5, 86400, -86400, INT32_MIN, INT32_MAX};

    for (uint32_t word : kDates) {
        tools::Date back;
        ASSERT_TRUE(FromAny(RoundTrip(ToAny(tools::Date(word))), back)) << word;
        EXPECT_EQ(back.GetDate(), word);
    }
    for (int32_t word : kTimes) {
        tools::Time back;
        ASSERT_TRUE(FromAny(RoundTrip(ToAny(tools::Time(word))), back)) << word;
        EXPECT_EQ(back.GetTime(), word);
    }
    // Pairs each of the 8 dates with each of the 8 times, so a swapped half, or one word spilling
    // into the other, would show in the comparison.
    for (uint32_t date : kDates) {
        for (int32_t time : kTimes) {
            const tools::DateTime sent{tools::Date(date), tools::Time(time)};
            tools::DateTime back;
            ASSERT_TRUE(FromAny(RoundTrip(ToAny(sent)), back)) << date << ' ' << time;
            EXPECT_EQ(back, sent);
        }
    }
    for (int32_t seconds : kSeconds) {
        int32_t back = 0;
        // ASSERT on the return value matters most for 0 seconds, where back already equals the
        // expected value before the read.
        ASSERT_TRUE(DurationFromAny(RoundTrip(DurationToAny(seconds)), back)) << seconds;
        EXPECT_EQ(back, seconds);
    }
}

TEST(DateTimeTypes, WireFormIsBigEndianWords) {
    // 20240229 is 0x0134d765, written with the highest byte first.
    EXPECT_EQ(ValueBytes(DateType(), tools::Date(20240229)), "01 34 d7 65");
    EXPECT_EQ(ValueBytes(DateType(), tools::Date(UINT32_MAX)), "ff ff ff ff");
    // The same bytes as the largest date above: -1 in two's complement. The value bytes do not say
    // which type they belong to.
    EXPECT_EQ(ValueBytes(TimeType(), tools::Time(-1)), "ff ff ff ff");
    // Date word first, then time word: 23595999 is 0x01680bdf. Swapping the two would still give
    // eight bytes, so only the exact text catches it.
    EXPECT_EQ(ValueBytes(DateTimeType(), tools::DateTime(tools::Date(20240229), tools::Time(23595999))),
              "01 34 d7 65 01 68 0b df");
    // The explicit int32_t matters, because ValueBytes hands on only an address and the C++ type
    // has to match the description.
    EXPECT_EQ(ValueBytes(DurationType(), int32_t{-5}), "ff ff ff fb");
}

TEST(DateTimeTypes, DataThatEndsEarlyIsRefusedAndChangesNothing) {
    const Any samples[] = {
        ToAny(tools::Date(20240229)),
        ToAny(tools::Time(12000000)),
        ToAny(tools::DateTime(tools::Date(20240229), tools::Time(12000000))),
        DurationToAny(-3600),
    };
    for (const Any& sample : samples) {
        MemoryMarshalStream out;
        WriteAny(out, sample);
        const std::vector<uint8_t>& whole = out.Bytes();
        // Tries every length from nothing to one byte short, so the cut falls in the type part as
        // well as in the value.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            MemoryMarshalStream reader(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
            Any target;
            // The old string must survive, so a reader may not clear or retype the target before
            // it has the whole value.
            target.SetString(u"before");
            EXPECT_THROW(ReadAny(reader, target), RbSystemException) << cut;
            UString text;
            EXPECT_TRUE(target.GetString(text) && text == UString(u"before")) << cut;
        }
    }

    // A value read in place keeps its old value when the time word is cut.
    tools::DateTime existing(tools::Date(19991231), tools::Time(23595900));
    // Holds the complete date word for 20240229 but only three of the four time bytes. Storing the
    // date as soon as it was read would leave a mix of new date and old time.
    MemoryMarshalStream reader(std::vector<uint8_t>{0x01, 0x34, 0xd7, 0x65, 0x01, 0x68, 0x0b});
    EXPECT_THROW(ReadValue(reader, DateTimeType(), &existing), RbSystemException);
    EXPECT_EQ(existing, tools::DateTime(tools::Date(19991231), tools::Time(23595900)));
}

TEST(DateTimeTypes, SequencesOfDateTimesRoundTripAndOverlongCountsAreRefused) {
    // Element 1 is left as constructed, so an element that nobody set has to make the trip too.
    Sequence sent(DateTimeType(), 3);
    sent.Element<tools::DateTime>(0) = tools::DateTime(tools::Date(10101), tools::Time(0));
    sent.Element<tools::DateTime>(2) = tools::DateTime(tools::Date(99991231), tools::Time(23595999));
    Any any;
    any.SetSequence(sent);
    Sequence back;
    ASSERT_TRUE(RoundTrip(any).GetSequence(back));
    ASSERT_EQ(back.ElementType(), DateTimeType());
    ASSERT_EQ(back.Length(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back.Element<tools::DateTime>(i), sent.Element<tools::DateTime>(i));

    // A count of 2^24 - 1 elements with one element's bytes behind it.
    MemoryMarshalStream reader(std::vector<uint8_t>{0x00, 0xff, 0xff, 0xff, 0, 0, 0, 1, 0, 0, 0, 2});
    Sequence target(DateTimeType());
    // At eight bytes an element, that count would need 134217720 bytes, and only eight follow it.
    // The read must fail and leave the target without elements.
    EXPECT_THROW(ReadSequence(reader, target), RbSystemException);
    EXPECT_EQ(target.Length(), 0u);
}

TEST(DateTimeTypes, EachHelperTakesOnlyItsOwnType) {
    Any plainLong;
    plainLong.SetInt32(5);
    // Which helper accepts each any: date, time, date-time, duration.
    struct Case {
        Any any;
        bool date, time, dateTime, duration;
    };
    const Case cases[] = {
        {ToAny(tools::Date(20240229)), true, false, false, false},
        {ToAny(tools::Time(8000000)), false, true, false, false},
        {ToAny(tools::DateTime(tools::Date(20240229), tools::Time(8000000))), false, false, true, false},
        {DurationToAny(5), false, false, false, true},
        // A duration is not the binding's long, nor the reverse.
        {plainLong, false, false, false, false},
        {Any(), false, false, false, false},
    };
    for (const Case& c : cases) {
        // These starting values occur in none of the cases, so a helper that refuses an any but
        // still writes to its output is caught below.
        tools::Date date(11111111);
        tools::Time time(11111111);
        tools::DateTime dateTime(date, time);
        int32_t seconds = 7;
        EXPECT_EQ(FromAny(c.any, date), c.date) << binding::Narrow(c.any.Type()->Name());
        EXPECT_EQ(FromAny(c.any, time), c.time);
        EXPECT_EQ(FromAny(c.any, dateTime), c.dateTime);
        EXPECT_EQ(DurationFromAny(c.any, seconds), c.duration);
        if (!c.date) {
            EXPECT_EQ(date, tools::Date(11111111));
        }
        if (!c.time) {
            EXPECT_EQ(time, tools::Time(11111111));
        }
        if (!c.dateTime) {
            EXPECT_EQ(dateTime, tools::DateTime(tools::Date(11111111), tools::Time(11111111)));
        }
        if (!c.duration) {
            EXPECT_EQ(seconds, 7);
        }
    }
    // Both are carried as an int32_t, so the separate description is what keeps a duration from
    // being taken for a plain long.
    EXPECT_NE(DurationType(), Int32Type());
}

TEST(DateTimeTypes, DateTimeShowsItsDateAndTimeAsMembers) {
    const TypeDescription* type = DateTimeType();
    ASSERT_EQ(type->MemberCount(), 2u);
    tools::DateTime value(tools::Date(20240101), tools::Time(9300000));

    Any member;
    tools::Date date;
    tools::Time time;
    type->GetMember(member, &value, 0);
    EXPECT_TRUE(FromAny(member, date) && date == tools::Date(20240101));
    type->GetMember(member, &value, 1);
    EXPECT_TRUE(FromAny(member, time) && time == tools::Time(9300000));
    // Member still holds the time from index 1, so the void result shows that an index past the
    // end clears the output.
    type->GetMember(member, &value, 2);
    EXPECT_TRUE(member.IsVoid());

    type->SetMember(&value, 0, ToAny(tools::Date(20251231)));
    type->SetMember(&value, 1, ToAny(tools::Time(100)));
    EXPECT_EQ(value, tools::DateTime(tools::Date(20251231), tools::Time(100)));
    // A member of the wrong type, or past the last, changes nothing.
    type->SetMember(&value, 0, ToAny(tools::Time(5)));
    // A duration is a signed 32-bit word just like a time, yet it is refused, because the type is
    // compared and not the size.
    type->SetMember(&value, 1, DurationToAny(5));
    type->SetMember(&value, 2, ToAny(tools::Date(1)));
    EXPECT_EQ(value, tools::DateTime(tools::Date(20251231), tools::Time(100)));
}

}  // namespace
