// Optional ?X values: stream forms, equality, assignment, conversion and the
// remote form.
#include "core/values/TwOptionalType.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/any.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

using RoxAny = binding::Any;

// The tests compare this result by address, which works because repeated calls for one target type
// give the same type object.
TwNamedObject* OptU() { return GetOptionalType(GetUStringType()); }

// Gives null for an unset optional. Both casts are unchecked, so the holder must contain a
// ?UString. The pointer leads into the holder's value and must not be used once that value is
// unset or the holder is gone.
const binding::UString* Pointee(const TwValueHolder& optional) {
    const auto* type = static_cast<const TwOptionalType*>(optional.GetType());
    return static_cast<const binding::UString*>(type->GetPointee(optional.GetValue()));
}

// One byte tells whether a value follows: 00 is unset, 01 is followed by the stream form of the
// value itself. In "01 00 02 68 69" the text has its length in two bytes, high byte first, and
// then "hi".
TEST(TwOptionalTypeTest, StreamForms) {
    EXPECT_EQ(Written(Optional(GetUStringType(), Void())), "00");
    EXPECT_EQ(Written(Optional(GetUStringType(), UStr(u"a"))), "01 00 01 61");

    TwValueHolder h = Optional(GetUStringType(), Void());
    ReadInto(h, "01 00 02 68 69");
    ASSERT_NE(Pointee(h), nullptr);
    EXPECT_EQ(*Pointee(h), binding::UString(u"hi"));
    ReadInto(h, "01 00 01 78");  // over a set value: read in place
    EXPECT_EQ(*Pointee(h), binding::UString(u"x"));
    ReadInto(h, "00");  // the unset byte deletes the held value
    EXPECT_EQ(Pointee(h), nullptr);
    EXPECT_FALSE(h.HasValue());
    // The data ends before the first byte, so the read reports the error and the value stays
    // unset.
    ReadInto(h, "", tools::StreamError::EndOfData);
    EXPECT_EQ(Pointee(h), nullptr);
}

// Texts and basic values of up to 8 bytes live in the optional value itself;
// the stream form is the same for every form.
TEST(TwOptionalTypeTest, EveryFormStreamsCopiesAndComparesAlike) {
    struct Case {
        const char* name;
        TwValueHolder value;
        // Size of the optional, not of its target. An inlined value needs room for a set mark as
        // well, rounded up to the alignment: a double takes 8 bytes and the mark brings it to 16.
        // The list is held elsewhere, and its 8 bytes are the room of one pointer.
        uint32_t size;
        bool inlined;
    };
    const Case cases[] = {
        {"text", UStr(u"a text longer than inline"), 16, true},
        {"short text", UStr(u"abc"), 16, true},
        {"split text", Split(u"a, b"), 16, true},
        {"bool", Bool(true), 2, true},
        {"uint16", UInt16(7), 4, true},
        {"date", Date(20240102), 8, true},
        {"date-time", DateTime(20240102, 9300000), 16, true},
        {"double", Double(2.5), 16, true},
        {"any", Any(UStr(u"held by an any")), 16, true},
        {"list", UStrings({u"one", u"two"}), 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwNamedObject* target = c.value.GetType();
        const auto* type = static_cast<const TwOptionalType*>(GetOptionalType(target));
        EXPECT_EQ(type->GetSize(), c.size);
        const TwValueHolder set = Optional(target, c.value);
        const TwValueHolder unset = Optional(target, Void());
        ASSERT_NE(type->GetPointee(set.GetValue()), nullptr);
        // An inlined value sits at the very start of the optional, so both addresses are equal.
        // Code that gets at the value must still go through GetPointee, since for the list the
        // addresses differ.
        EXPECT_EQ(type->GetPointee(set.GetValue()) == set.GetValue(), c.inlined);
        EXPECT_EQ(type->GetPointee(unset.GetValue()), nullptr);
        EXPECT_TRUE(target->Equals(type->GetPointee(set.GetValue()), c.value.GetValue()));
        // The optional adds nothing but the leading byte, whichever way the value is stored.
        EXPECT_EQ(Written(set), "01 " + Written(c.value));
        EXPECT_EQ(Written(unset), "00");
        EXPECT_FALSE(type->Equals(set.GetValue(), unset.GetValue()));

        TwValueHolder copy = set;
        // Holders share a body until one of them asks for write access. Without this call the
        // optional would be compared with itself and its copying would go untested.
        copy.GetMutableValue();
        EXPECT_FALSE(copy.SharesBodyWith(set));
        EXPECT_TRUE(type->Equals(copy.GetValue(), set.GetValue()));
        const std::vector<uint8_t> bytes = WriteValue(set);
        TwValueHolder back = Optional(target, Void());
        ReadInto(back, HexOf(bytes).c_str());
        EXPECT_TRUE(type->Equals(back.GetValue(), set.GetValue()));
        // Set, unset and set again in the same storage: the old value has to be destroyed and a
        // new one built, for the inlined and the separate form alike.
        ReadInto(back, "00");
        EXPECT_FALSE(back.HasValue());
        AssignOptionalValue(type, c.value.GetValue(), back.GetMutableValue());
        EXPECT_TRUE(type->Equals(back.GetValue(), set.GetValue()));
    }
}

// Unset and set to an empty text are different values. That pair is tested both ways round, since
// a check of only one side would get one of them wrong.
TEST(TwOptionalTypeTest, Equality) {
    struct Case {
        TwValueHolder a, b;
        bool equal;
    };
    const Case cases[] = {
        {Optional(GetUStringType(), Void()), Optional(GetUStringType(), Void()), true},
        {Optional(GetUStringType(), Void()), Optional(GetUStringType(), UStr(u"")), false},
        {Optional(GetUStringType(), UStr(u"")), Optional(GetUStringType(), Void()), false},
        {Optional(GetUStringType(), UStr(u"a")), Optional(GetUStringType(), UStr(u"a")), true},
        {Optional(GetUStringType(), UStr(u"a")), Optional(GetUStringType(), UStr(u"b")), false},
    };
    for (const Case& c : cases) EXPECT_EQ(OptU()->Equals(c.a.GetValue(), c.b.GetValue()), c.equal);
}

// Null as the source means unset. The calls go through the four transitions in turn: unset to
// unset, unset to set, set to set and set to unset.
TEST(TwOptionalTypeTest, AssignOptionalValue) {
    const binding::UString text(u"v");
    TwValueHolder h = Optional(GetUStringType(), Void());
    AssignOptionalValue(OptU(), nullptr, h.GetMutableValue());  // both unset
    EXPECT_EQ(Pointee(h), nullptr);
    AssignOptionalValue(OptU(), &text, h.GetMutableValue());
    ASSERT_NE(Pointee(h), nullptr);
    const void* held = Pointee(h);
    const binding::UString other(u"w");
    AssignOptionalValue(OptU(), &other, h.GetMutableValue());
    EXPECT_EQ(Pointee(h), held);  // assigned in place
    EXPECT_EQ(*Pointee(h), other);
    AssignOptionalValue(OptU(), nullptr, h.GetMutableValue());
    EXPECT_EQ(Pointee(h), nullptr);

    // Copying optionals copies the pointed value, never the pointer.
    const TwValueHolder set = Optional(GetUStringType(), UStr(u"s"));
    TwValueHolder copy = set;
    // Splits the copy from the shared body, as the two pointers would otherwise be the same.
    copy.GetMutableValue();
    EXPECT_NE(Pointee(copy), Pointee(set));
    EXPECT_EQ(*Pointee(copy), *Pointee(set));
}

// Void becomes an unset optional and a value of the target type a set one. The holder is used
// again for each call, so Convert must also replace an earlier result.
TEST(TwOptionalTypeTest, Convert) {
    TwValueHolder out;
    OptU()->Convert(out, Void());
    EXPECT_EQ(out.GetType(), OptU());
    EXPECT_EQ(Pointee(out), nullptr);

    OptU()->Convert(out, UStr(u"c"));
    ASSERT_EQ(out.GetType(), OptU());
    EXPECT_EQ(*Pointee(out), binding::UString(u"c"));

    // INT32 does not fit ?UString, and no error is reported: out receives the input as it is and
    // even shares its body. Callers have to look at the type of out to see whether the conversion
    // took place.
    const TwValueHolder number = Int32(1);
    OptU()->Convert(out, number);
    EXPECT_TRUE(out.SharesBodyWith(number));
}

// The optional leaves no trace in the any: unset is void, and set is the plain string. The way
// back therefore needs the optional type from the caller.
TEST(TwOptionalTypeTest, OptionalUnsetIsTheVoidAnyAndBack) {
    TwNamedObject* optional = GetOptionalType(GetUStringType());
    const TwValueHolder unset = Optional(GetUStringType(), Void());
    EXPECT_TRUE(ToAny(unset).IsVoid());

    const TwValueHolder back = FromAny(optional, RoxAny());
    ASSERT_EQ(back.GetType(), optional);
    EXPECT_FALSE(back.HasValue());

    const TwValueHolder set = Optional(GetUStringType(), UStr(u"a"));
    const RoxAny any = ToAny(set);
    EXPECT_EQ(any.Type(), binding::StringType());
    EXPECT_TRUE(SameValue(FromAny(optional, any), set));
}

// The string "7" is not parsed into a number. The result has the void type and not ?INT32, which
// is how a misfit can be told from an optional that is merely unset.
TEST(TwOptionalTypeTest, AnysThatDoNotFitTheTypeGiveTheVoidHolder) {
    const TwValueHolder h = FromAny(GetOptionalType(GetInt32Type()), StringAny(u"7"));
    EXPECT_EQ(h.GetType(), GetVoidType());
}

}  // namespace
