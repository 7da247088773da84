/*
 * Checks the typed insert and extract helpers around TwValueHolder. An insert replaces whatever
 * the holder had with a value under one fixed descriptor, and an extract succeeds only if the
 * holder has exactly that descriptor. Nothing is converted or unwrapped, and a refused call leaves
 * its target as it was.
 */
#include "core/values/TwTypedAccess.h"

#include <gtest/gtest.h>

#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueType.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

TEST(TwTypedAccessTest, InsertHoldsTheFixedType) {
    // Shared by all cases, so each insert after the first also replaces a value of another type.
    TwValueHolder h;
    struct Case {
        void (*insert)(TwValueHolder&);
        // A getter and not a descriptor, so the type is fetched when its case runs.
        TwNamedObject* (*type)();
    };
    const Case cases[] = {
        {[](TwValueHolder& x) { InsertBool(x, true); }, GetBoolType},
        {[](TwValueHolder& x) { InsertUInt16(x, 7); }, GetUInt16Type},
        {[](TwValueHolder& x) { InsertUInt32(x, 7); }, GetUInt32Type},
        {[](TwValueHolder& x) { InsertDate(x, tools::Date(20240101)); }, GetDateType},
        {[](TwValueHolder& x) { InsertDateTime(x, tools::DateTime()); }, GetDateTimeType},
        {[](TwValueHolder& x) { InsertString(x, tools::String("s")); }, GetStringType},
        {[](TwValueHolder& x) { InsertUString(x, binding::UString(u"u")); }, GetUStringType},
    };
    for (const Case& c : cases) {
        c.insert(h);
        EXPECT_EQ(h.GetType(), c.type()) << binding::Narrow(c.type()->GetName());
    }
}

TEST(TwTypedAccessTest, ExtractRoundTrips) {
    TwValueHolder h;
    InsertBool(h, true);
    bool b = false;
    EXPECT_TRUE(ExtractBool(h, b));
    EXPECT_TRUE(b);
    EXPECT_EQ(*static_cast<const uint8_t*>(h.GetValue()), 1);  // stored as the byte 1

    // The top of the range, which would come back changed if it passed through a signed 16-bit
    // value.
    InsertUInt16(h, 65535);
    uint16_t u16 = 0;
    EXPECT_TRUE(ExtractUInt16(h, u16));
    EXPECT_EQ(u16, 65535);

    const tools::DateTime when(tools::Date(19990105), tools::Time(10, 0));
    InsertDateTime(h, when);
    tools::DateTime dt;
    EXPECT_TRUE(ExtractDateTime(h, dt));
    EXPECT_EQ(dt, when);

    InsertDate(h, tools::Date(20000229));
    tools::Date d;
    EXPECT_TRUE(ExtractDate(h, d));
    EXPECT_EQ(d, tools::Date(20000229));

    InsertUString(h, binding::UString(u"text"));
    binding::UString s;
    EXPECT_TRUE(ExtractUString(h, s));
    EXPECT_EQ(s, binding::UString(u"text"));
}

TEST(TwTypedAccessTest, ExtractOfAnotherTypeLeavesTheOutputAlone) {
    uint16_t u16 = 42;
    // The value 5 would fit, but INT16 is not UINT16 and no conversion is tried, so 42 stays.
    EXPECT_FALSE(ExtractUInt16(Int16(5), u16));
    EXPECT_EQ(u16, 42);

    binding::UString s(u"keep");
    // An optional is not unwrapped, even when it holds a text. The two calls after it show that
    // UString and TwSplitUString stay apart although both extract into a binding::UString.
    EXPECT_FALSE(ExtractUString(Optional(GetUStringType(), UStr(u"x")), s));
    EXPECT_FALSE(ExtractUString(Split(u"x"), s));
    EXPECT_FALSE(ExtractSplitUString(UStr(u"x"), s));
    EXPECT_EQ(s, binding::UString(u"keep"));
    EXPECT_TRUE(ExtractSplitUString(Split(u"a,b"), s));
    EXPECT_EQ(s, binding::UString(u"a,b"));

    bool b = true;
    EXPECT_FALSE(ExtractBool(Void(), b));
    tools::Date d(20200101);
    EXPECT_FALSE(ExtractDate(DateTime(20210101, 0), d));
    EXPECT_EQ(d, tools::Date(20200101));
}

TEST(TwTypedAccessTest, InsertUStringList) {
    TwValueList list(GetUStringType());
    const binding::UString a(u"a");
    list.Insert(0, &a);
    TwValueHolder h;
    InsertUStringList(h, list);
    // Must stop the test on failure, since the next line casts the value to a list on the strength
    // of this type.
    ASSERT_EQ(h.GetType(), GetSequenceType(GetUStringType()));
    EXPECT_TRUE(static_cast<const TwValueList*>(h.GetValue())->Equals(list));

    TwValueList numbers(GetInt32Type());
    InsertUStringList(h, numbers);  // refused
    // The refused list is empty, so a count of 1 shows that the holder still has the earlier list.
    EXPECT_EQ(static_cast<const TwValueList*>(h.GetValue())->Count(), 1);
}

}  // namespace
