// The basic types through their generic descriptor: stream forms, defaults,
// and the remote forms, into anys and back.
#include "core/values/TwValueType.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/any.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/tools/date_time.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

using RoxAny = binding::Any;

// The bytes are the exact stream size expected, written as a sum where the form has several parts.
struct RoundTrip {
    const char* what;
    TwValueHolder value;
    size_t bytes;
};

// The text sizes are a 2-byte length plus the UTF-8 bytes: "hé€" takes 2 + 1 + 2 + 3 = 8. An
// optional puts one byte in front, and when it is unset that byte is all there is.
TEST(TwValueTypeTest, EveryBasicTypeStreamsAndReadsBack) {
    const RoundTrip cases[] = {
        {"BOOL", Bool(true), 1},
        {"INT16", Int16(-12345), 2},
        {"UINT16", UInt16(65535), 2},
        {"UINT32", UInt32(4000000000u), 4},
        {"INT32", Int32(-2000000000), 4},
        {"double", Double(-0.125), 8},
        {"Time", Time(23595999), 4},
        {"Date", Date(20240229), 4},
        {"String", Str("abc\xC3\xA9"), 2 + 5},
        {"TwDuration", Duration(-3600), 5},
        {"TwAny of INT16", Any(Int16(7)), 2 + 5 + 2},
        {"UString", UStr(u"h\u00e9\u20ac"), 2 + 1 + 2 + 3},
        {"TwSplitUString", Split(u"a, b"), 2 + 4},
        {"DateTime", DateTime(19990105, 10000000), 8},
        {"TwVoid", Void(), 0},
        {"?UString set", Optional(GetUStringType(), UStr(u"x")), 1 + 3},
        {"?UString unset", Optional(GetUStringType(), Void()), 1},
    };
    for (const RoundTrip& c : cases) {
        const std::vector<uint8_t> bytes = WriteValue(c.value);
        EXPECT_EQ(bytes.size(), c.bytes) << c.what;
        tools::StreamError error;
        uint32_t consumed = 0;
        const TwValueHolder back = ReadValue(c.value.GetType(), bytes, &error, &consumed);
        EXPECT_EQ(error, tools::StreamError::None) << c.what;
        // Reading must use up exactly what was written. A reader that stopped short could still
        // give an equal value here but would put the next value in a stream out of step.
        EXPECT_EQ(consumed, bytes.size()) << c.what;
        EXPECT_TRUE(c.value.GetType()->Equals(c.value.GetValue(), back.GetValue())) << c.what;
    }
}

// The low byte comes first: -2 is 0xFFFE and gives FE FF. A DateTime is two 32-bit numbers, the
// date first: 19990105 is 0x01310659 and 10000000 is 0x00989680. A String starts with its 16-bit
// length, here 02 00.
TEST(TwValueTypeTest, NumbersUseTheStreamsLittleEndianForm) {
    EXPECT_EQ(HexOf(WriteValue(Int16(-2))), "FE FF");
    EXPECT_EQ(HexOf(WriteValue(UInt32(0x01020304))), "04 03 02 01");
    EXPECT_EQ(HexOf(WriteValue(DateTime(19990105, 10000000))), "59 06 31 01 80 96 98 00");
    EXPECT_EQ(HexOf(WriteValue(Str("ab"))), "02 00 61 62");
}

// Local time and UTC are the same moment, so the expected defaults do not depend on which one is
// asked for or on the machine's time zone.
class FixedClock final : public tools::Clock {
public:
    tools::DateTime Now() const override { return {tools::Date(2024, 2, 29), tools::Time(13, 45, 10)}; }
    tools::DateTime NowUtc() const override { return Now(); }
};

TEST(TwValueTypeTest, DefaultsComeFromTheToolsClock) {
    FixedClock clock;
    // The clock is a local object, so it has to be reset before the test ends. The three defaults
    // must be created between the two calls.
    tools::SetClock(&clock);
    TwValueHolder date, time, dateTime;
    date.CreateDefault(GetDateType());
    time.CreateDefault(GetTimeType());
    dateTime.CreateDefault(GetDateTimeType());
    tools::ResetClock();

    // The date and the time each take their own part of the clock's moment, and the DateTime takes
    // both.
    EXPECT_EQ(*static_cast<const tools::Date*>(date.GetValue()), tools::Date(2024, 2, 29));
    EXPECT_EQ(*static_cast<const tools::Time*>(time.GetValue()), tools::Time(13, 45, 10));
    EXPECT_EQ(*static_cast<const tools::DateTime*>(dateTime.GetValue()),
              tools::DateTime(tools::Date(2024, 2, 29), tools::Time(13, 45, 10)));
}

TEST(TwValueTypeTest, OtherDefaults) {
    // The types whose default is all zero bytes. TwVoid is not among them, as it has no bytes to
    // look at.
    TwNamedObject* zeroTypes[] = {GetBoolType(), GetInt16Type(), GetUInt16Type(), GetUInt32Type(),
                                  GetInt32Type(), GetDoubleType(), GetDurationType()};
    for (TwNamedObject* type : zeroTypes) {
        TwValueHolder h;
        h.CreateDefault(type);
        const auto* bytes = static_cast<const uint8_t*>(h.GetValue());
        // Comparing raw bytes over the type's size lets one loop serve types of different widths,
        // without a cast for each.
        for (uint32_t i = 0; i < type->GetSize(); ++i) EXPECT_EQ(bytes[i], 0) << binding::Narrow(type->GetName());
    }
    TwValueHolder s, u, a;
    s.CreateDefault(GetStringType());
    u.CreateDefault(GetSplitUStringType());
    a.CreateDefault(GetAnyType());
    EXPECT_TRUE(static_cast<const tools::String*>(s.GetValue())->IsEmpty());
    EXPECT_TRUE(static_cast<const binding::UString*>(u.GetValue())->IsEmpty());
    // A default TwAny is not without a value: it has an inner holder, and that one is of the void
    // type.
    EXPECT_EQ(static_cast<const TwValueHolder*>(a.GetValue())->GetType(), GetVoidType());
    EXPECT_EQ(GetVoidType()->GetSize(), 0u);
}

// States what the any must look like and, separately, which type is picked when the any is all
// there is to go by.
struct BasicCase {
    const char* what;
    TwValueHolder value;
    const binding::TypeDescription* roxType;  // null: the void any
    TwNamedObject* foundType;                 // what HolderFromRoxAny makes of it
};

// UINT32 4000000000 shows why there are two ways back. It crosses as a 32-bit integer any, its own
// descriptor reads the same bits as unsigned again, and HolderFromRoxAny picks INT32, where those
// bits mean -294967296.
TEST(TwValueTypeTest, BasicValuesCrossAndComeBack) {
    const BasicCase cases[] = {
        {"BOOL", Bool(true), binding::BooleanType(), GetBoolType()},
        {"INT16", Int16(-12345), binding::Int16Type(), GetInt16Type()},
        {"UINT16", UInt16(65535), binding::Int16Type(), GetInt16Type()},
        {"UINT32", UInt32(4000000000u), binding::Int32Type(), GetInt32Type()},
        {"INT32", Int32(-7), binding::Int32Type(), GetInt32Type()},
        {"double", Double(2.5), binding::DoubleType(), GetDoubleType()},
        {"Time", Time(13450012), objmodel::TimeType(), GetTimeType()},
        {"Date", Date(20240229), objmodel::DateType(), GetDateType()},
        {"DateTime", DateTime(19991231, 23595999), objmodel::DateTimeType(), GetDateTimeType()},
        {"TwDuration", Duration(-90), objmodel::DurationType(), GetDurationType()},
        {"UString", UStr(u"h\u00e9llo"), binding::StringType(), GetUStringType()},
        {"TwSplitUString", Split(u"a, b"), binding::StringType(), GetUStringType()},
        {"String", Str("caf\xc3\xa9"), binding::StringType(), GetUStringType()},
        {"TwVoid", Void(), nullptr, GetVoidType()},
    };
    for (const BasicCase& c : cases) {
        SCOPED_TRACE(c.what);
        RoxAny any;
        c.value.ToRoxAny(any);
        if (c.roxType == nullptr) {
            EXPECT_TRUE(any.IsVoid());
        } else {
            EXPECT_EQ(any.Type(), c.roxType);
        }
        // The value's own descriptor reads it back unchanged.
        EXPECT_TRUE(SameValue(FromAny(c.value.GetType(), any), c.value));

        TwValueHolder found;
        HolderFromRoxAny(found, any);
        // The value is not compared, because a shared remote type may bring it back in another
        // type: a TwSplitUString is found as a plain UString.
        EXPECT_EQ(found.GetType(), c.foundType);
    }
}

// Pairs a basic type with an any of a remote type it does not accept.
struct RefusedCase {
    const char* what;
    TwNamedObject* type;
    RoxAny any;
};

// The remote type has to match even where a conversion seems natural: a duration does not take a
// plain integer, and a Date does not take the date part of a date-time.
TEST(TwValueTypeTest, AnysThatDoNotFitTheTypeGiveTheVoidHolder) {
    const RefusedCase cases[] = {
        {"INT32 from a string", GetInt32Type(), StringAny(u"7")},
        {"TwDuration from a plain int", GetDurationType(), Int32Any(5)},
        {"Date from a date-time", GetDateType(), objmodel::ToAny(tools::DateTime())},
        {"String from an int", GetStringType(), Int32Any(1)},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TwValueHolder h = FromAny(c.type, c.any);
        // A refusal shows in the holder's type, so a caller has to look at that before reading the
        // value.
        EXPECT_EQ(h.GetType(), GetVoidType());
    }
}

}  // namespace
