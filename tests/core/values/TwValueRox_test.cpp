// Remote forms and value text: values into anys and back, refusals of anys
// that do not fit, the value-text lists, property descriptions and comma
// tokens.
#include "core/values/TwValueRox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "core/values/TwValueType.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/date_time_types.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

using RoxAny = binding::Any;
using binding::Sequence;
using binding::UString;

// The descriptor of the wanted type does the reading and fills a fresh holder. When the any does
// not fit, the holder ends up with the void type instead of the wanted one, so check the result's
// type before casting its value.
TwValueHolder FromAny(const TwNamedObject* type, const RoxAny& any, uint8_t flag = 0) {
    TwValueHolder out;
    type->FromRoxAny(out, any, flag);
    return out;
}

// Goes through the value's descriptor, not the holder's own ToRoxAny, so that a test can pass a
// flag. The descriptor gets the raw value pointer, which must therefore belong to the holder's
// type.
RoxAny ToAny(const TwValueHolder& h, uint8_t flag = 0) {
    RoxAny out;
    h.GetType()->ToRoxAny(out, h.GetValue(), flag, nullptr);
    return out;
}

// The type check has to come first: Equals takes two untyped pointers and would read b's bytes as
// a's type. It also keeps UINT16 65535 apart from INT16 -1, which have the same bits.
bool SameValue(const TwValueHolder& a, const TwValueHolder& b) {
    return a.GetType() == b.GetType() && a.GetType()->Equals(a.GetValue(), b.GetValue());
}

// Inserting at Count() appends, so the list keeps the order of the texts.
TwValueHolder UStringList(std::initializer_list<std::u16string_view> texts) {
    TwValueList list(GetUStringType());
    for (auto t : texts) {
        const UString s(t);
        list.Insert(list.Count(), &s);
    }
    return Hold(GetSequenceType(GetUStringType()), list);
}

// The elements are of type TwAny, whose values are holders themselves. Insert therefore gets the
// address of the holder, not of the value inside it.
TwValueHolder AnyList(const std::vector<TwValueHolder>& values) {
    TwValueList list(GetAnyType());
    for (const auto& v : values) list.Insert(list.Count(), &v);
    return Hold(GetSequenceType(GetAnyType()), list);
}

// The cast is unchecked, so h must hold a list. Compare its type first when h comes from a
// conversion, since a refused any leaves a void holder. The reference points at the holder's own
// value, so h must outlive it.
const TwValueList& ListOf(const TwValueHolder& h) { return *static_cast<const TwValueList*>(h.GetValue()); }

// The remote type and the type found again are stated apart because several types share one remote
// type. UINT16 leaves as a 16-bit any, and a reader that sees just the any makes INT16 of it.
struct BasicCase {
    const char* what;
    TwValueHolder value;
    const binding::TypeDescription* roxType;  // null: the void any
    TwNamedObject* foundType;                 // what HolderFromRoxAny makes of it
};

// Sends each value out once and reads it back twice: with the value's own descriptor, which must
// restore it, and with HolderFromRoxAny, which has nothing but the any to choose a type by.
TEST(TwValueRoxTest, BasicValuesCrossAndComeBack) {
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
        // A null roxType marks the row whose any must be void, so no type is compared for it.
        if (c.roxType == nullptr) {
            EXPECT_TRUE(any.IsVoid());
        } else {
            EXPECT_EQ(any.Type(), c.roxType);
        }
        // The value's own descriptor reads it back unchanged.
        EXPECT_TRUE(SameValue(FromAny(c.value.GetType(), any), c.value));

        // Just the type is checked on this path, since the value may have changed its form: the
        // String "café" comes back as a UString, for which SameValue would be false.
        TwValueHolder found;
        HolderFromRoxAny(found, any);
        EXPECT_EQ(found.GetType(), c.foundType);
    }
}

TEST(TwValueRoxTest, ValuesOfSharedRemoteTypesKeepTheirBitsAcrossTypes) {
    // UINT16 and INT16 share one remote type; the registry picks INT16.
    TwValueHolder found;
    HolderFromRoxAny(found, ToAny(UInt16(65535)));
    // An assertion, because the cast below is valid for this type alone.
    ASSERT_EQ(found.GetType(), GetInt16Type());
    // 65535 is 0xFFFF, and the same 16 bits read as a signed number are -1.
    EXPECT_EQ(*static_cast<const int16_t*>(found.GetValue()), -1);

    // The holder is used again while it still has the INT16, so this also shows that a second read
    // replaces both type and value.
    HolderFromRoxAny(found, ToAny(Str("abc")));
    ASSERT_EQ(found.GetType(), GetUStringType());
    EXPECT_EQ(*static_cast<const UString*>(found.GetValue()), UString(u"abc"));
}

// Any(Int32(7)) is a holder whose value is another holder. Going out drops the outer layer, and
// the any carries the number directly.
TEST(TwValueRoxTest, AnyHoldingInt32BecomesA32BitAnyNotANestedOne) {
    const RoxAny any = ToAny(Any(Int32(7)));
    ASSERT_EQ(any.Type(), binding::Int32Type());
    // Starts at a value other than 7, so a GetInt32 that leaves it untouched cannot pass.
    int32_t v = 0;
    ASSERT_TRUE(any.GetInt32(v));
    EXPECT_EQ(v, 7);

    // Asking for TwAny puts the outer layer back. HolderFromRoxAny would give a plain INT32 for
    // the same any.
    const TwValueHolder back = FromAny(GetAnyType(), any);
    EXPECT_TRUE(SameValue(back, Any(Int32(7))));
}

TEST(TwValueRoxTest, AnyNestedInAnAnyIsReadThrough) {
    RoxAny inner;
    inner.SetString(u"x");
    // Built from a type and a pointer to a value, this any has another any as its value. Reading
    // it must give one TwAny layer around the string, not two.
    const RoxAny outer(binding::AnyType(), &inner);
    EXPECT_TRUE(SameValue(FromAny(GetAnyType(), outer), Any(UStr(u"x"))));
}

TEST(TwValueRoxTest, MixedAnyListRoundTrips) {
    // Each element of a "TwAny" list is itself the holder of a value.
    const TwValueHolder list = AnyList({Int32(7), UStr(u"x"), Date(20240101), Void(), UStringList({u"p", u"q"}),
                                        Optional(GetBoolType(), Bool(false))});
    const RoxAny any = ToAny(list);
    const Sequence* seq = any.ValueAs<Sequence>(binding::AnyType()->SequenceType());
    // The pointer is used from here on, so a null has to end the test.
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->Length(), 6u);
    // The elements carry the types of the inner values: the first is a 32-bit any, not an any
    // within an any.
    EXPECT_EQ(seq->Element<RoxAny>(0).Type(), binding::Int32Type());
    EXPECT_EQ(seq->Element<RoxAny>(2).Type(), objmodel::DateType());
    // The void element keeps its place in the sequence, so the elements after it keep their index.
    EXPECT_TRUE(seq->Element<RoxAny>(3).IsVoid());

    // No type is named here: a sequence of anys is enough to find the list of TwAny.
    TwValueHolder back;
    HolderFromRoxAny(back, any);
    ASSERT_EQ(back.GetType(), list.GetType());
    const TwValueList& values = ListOf(back);
    ASSERT_EQ(values.Count(), 6);
    // Stops before index 5, the optional, which does not come back with its own type and is
    // compared on its own below.
    for (uint16_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(GetAnyType()->Equals(values.GetObject(i), ListOf(list).GetObject(i)));
    }
    // An optional crosses as its value and comes back as the plain type.
    const TwValueHolder plain = Bool(false);
    EXPECT_TRUE(GetAnyType()->Equals(values.GetObject(5), &plain));
}

TEST(TwValueRoxTest, OptionalUnsetIsTheVoidAnyAndBack) {
    TwNamedObject* optional = GetOptionalType(GetUStringType());
    const TwValueHolder unset = Optional(GetUStringType(), Void());
    EXPECT_TRUE(ToAny(unset).IsVoid());

    const TwValueHolder back = FromAny(optional, RoxAny());
    // An unset optional and a refusal are told apart by type: here the holder keeps the optional
    // type and has no value, while a refused any gives the void type.
    ASSERT_EQ(back.GetType(), optional);
    EXPECT_FALSE(back.HasValue());

    const TwValueHolder set = Optional(GetUStringType(), UStr(u"a"));
    const RoxAny any = ToAny(set);
    // The any of a set optional does not show that the value was optional, so the reader must name
    // the optional type to get it back.
    EXPECT_EQ(any.Type(), binding::StringType());
    EXPECT_TRUE(SameValue(FromAny(optional, any), set));
}

TEST(TwValueRoxTest, UStringListBecomesAStringSequenceAndBack) {
    const TwValueHolder list = UStringList({u"a", u"b"});
    const RoxAny any = ToAny(list);
    ASSERT_EQ(any.Type(), binding::StringType()->SequenceType());
    // Value() is untyped, so this cast relies on the type assertion just above.
    const auto& seq = *static_cast<const Sequence*>(any.Value());
    ASSERT_EQ(seq.Length(), 2u);
    EXPECT_EQ(seq.Element<UString>(0), UString(u"a"));
    EXPECT_EQ(seq.Element<UString>(1), UString(u"b"));

    TwValueHolder back;
    HolderFromRoxAny(back, any);
    EXPECT_TRUE(SameValue(back, list));
}

// The type asked to read, and an any it must refuse.
struct RefusedCase {
    const char* what;
    TwNamedObject* type;
    RoxAny any;
};

// The n elements are left as the sequence creates them, since the refusal turns on the element
// type.
RoxAny IntSequence(size_t n) {
    RoxAny a;
    a.SetSequence(Sequence(binding::Int32Type(), n));
    return a;
}

RoxAny StringAny(const char16_t* text) {
    RoxAny a;
    a.SetString(text);
    return a;
}

RoxAny Int32Any(int32_t v) {
    RoxAny a;
    a.SetInt32(v);
    return a;
}

// Nothing is converted to make it fit: the string "7" is not parsed into an INT32. The ?INT32 row
// also shows that a misfit does not count as an unset optional.
TEST(TwValueRoxTest, AnysThatDoNotFitTheTypeGiveTheVoidHolder) {
    RoxAny tooLong;
    // One element more than a list can hold. The sum is done in size_t, so it cannot wrap in a
    // narrower count type.
    tooLong.SetSequence(Sequence(binding::StringType(), size_t{TwValueList::kMaxCount} + 1));
    RoxAny wrongInner;  // a []?INT32 sequence whose elements are strings
    wrongInner.SetSequence(Sequence(binding::StringType(), 2));

    const RefusedCase cases[] = {
        {"[]UString from int sequence", GetSequenceType(GetUStringType()), IntSequence(2)},
        {"[]UString from a plain string", GetSequenceType(GetUStringType()), StringAny(u"a")},
        {"[]UString from void", GetSequenceType(GetUStringType()), RoxAny()},
        {"[]UString longer than a list holds", GetSequenceType(GetUStringType()), tooLong},
        {"[]INT32 from string sequence", GetSequenceType(GetInt32Type()), wrongInner},
        {"?INT32 from a string", GetOptionalType(GetInt32Type()), StringAny(u"7")},
        {"INT32 from a string", GetInt32Type(), StringAny(u"7")},
        {"TwDuration from a plain int", GetDurationType(), Int32Any(5)},
        {"Date from a date-time", GetDateType(), objmodel::ToAny(tools::DateTime())},
        {"String from an int", GetStringType(), Int32Any(1)},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TwValueHolder h = FromAny(c.type, c.any);
        // No row asks for TwVoid itself, so the void type can mean nothing but a refusal here.
        EXPECT_EQ(h.GetType(), GetVoidType());
    }
}

// Each pass wraps the any so far in a new one-element sequence, from the inside out, so the number
// 1 ends up 200 sequences deep.
TEST(TwValueRoxTest, DeeplyNestedAnySequencesStopAtTheNestingLimit) {
    RoxAny any = Int32Any(1);
    for (int i = 0; i < 200; ++i) {
        Sequence seq(binding::AnyType(), 1);
        seq.Element<RoxAny>(0) = any;
        RoxAny next;
        next.SetSequence(seq);
        any = std::move(next);
    }
    TwValueHolder h;
    HolderFromRoxAny(h, any);  // must return, not exhaust the stack
    // The limit gives up the whole value: the outermost holder is void, not a list cut off at some
    // depth.
    EXPECT_EQ(h.GetType(), GetVoidType());
}

// The expected holders state both type and order of what is appended, since the text types come
// out as String while an INT32 stays as it is.
struct AppendCase {
    const char* what;
    TwValueHolder value;
    uint8_t flag;
    std::vector<TwValueHolder> expected;
};

// Flag 1 splits text at the commas, trims the tokens and appends them last first: "x, y ,z" gives
// z, y, x. Flag 0 appends the text whole. A list with flag 1 is also spread in reverse, but with
// flag 0 it gives a single empty UString.
TEST(TwValueRoxTest, AppendToListGivesTheValueText) {
    const AppendCase cases[] = {
        {"split, flag 1", Split(u"x, y ,z"), 1, {Str("z"), Str("y"), Str("x")}},
        {"split, flag 0", Split(u"x, y ,z"), 0, {Str("x, y ,z")}},
        {"split without tokens", Split(u""), 1, {Str("")}},
        {"ustring", UStr(u"\u00e9t\u00e9"), 1, {Str("\xc3\xa9t\xc3\xa9")}},
        {"int32", Int32(5), 0, {Int32(5)}},
        {"unset optional", Optional(GetUStringType(), Void()), 0, {Void()}},
        {"set optional", Optional(GetSplitUStringType(), Split(u"a,b")), 1, {Str("b"), Str("a")}},
        {"list, flag 1", UStringList({u"a", u"b"}), 1, {Str("b"), Str("a")}},
        {"list of no objects, flag 0", UStringList({u"a"}), 0, {UStr(u"")}},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.what);
        TwValueList list(GetAnyType());
        c.value.GetType()->AppendToList(list, c.value.GetValue(), c.flag);
        // Must end the test on a mismatch, because the loop indexes the expected values by the
        // list's own count.
        ASSERT_EQ(list.Count(), c.expected.size());
        for (uint16_t i = 0; i < list.Count(); ++i) {
            SCOPED_TRACE(i);
            // The list was made for TwAny, so each object in it is a holder.
            EXPECT_TRUE(SameValue(*static_cast<const TwValueHolder*>(list.GetObject(i)), c.expected[i]));
        }
    }
}

// The text would give two tokens, but the target list holds UString and not TwAny, so nothing is
// inserted.
TEST(TwValueRoxTest, AppendToListLeavesListsOfOtherElementsAlone) {
    TwValueList list(GetUStringType());
    const TwValueHolder value = Split(u"a,b");
    value.GetType()->AppendToList(list, value.GetValue(), 1);
    EXPECT_EQ(list.Count(), 0);
}

// In these rows the attributes are 3 for an optional type and 2 for the others. A null roxType
// means the property gets no type.
struct PropertyCase {
    const char* what;
    TwNamedObject* type;
    uint8_t flag;
    uint16_t attributes;
    const binding::TypeDescription* roxType;
};

// The name is set beforehand to show that it is kept, and the handle to show that it is
// overwritten with -1. String and []String get no property type, although a String value does
// cross as a string any.
TEST(TwValueRoxTest, FillRoxPropertyDescribesTheType) {
    const PropertyCase cases[] = {
        {"?UString", GetOptionalType(GetUStringType()), 0, 3, binding::StringType()},
        {"UString", GetUStringType(), 0, 2, binding::StringType()},
        {"[]UString", GetSequenceType(GetUStringType()), 1, 2, binding::StringType()->SequenceType()},
        {"?TwDuration", GetOptionalType(GetDurationType()), 1, 3, objmodel::DurationType()},
        {"TwAny", GetAnyType(), 0, 2, binding::AnyType()},
        {"String", GetStringType(), 0, 2, nullptr},
        {"[]String", GetSequenceType(GetStringType()), 0, 2, nullptr},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.what);
        binding::Property p;
        p.name = u"kept";
        p.handle = 7;
        FillRoxProperty(c.type, p, c.flag);
        EXPECT_EQ(p.name, UString(u"kept"));
        EXPECT_EQ(p.handle, -1);
        EXPECT_EQ(p.attributes, c.attributes);
        EXPECT_EQ(p.type, c.roxType);
    }
}

struct TokenCase {
    const char16_t* text;
    uint16_t count;
    uint16_t index;
    const char16_t* token;
};

// The count is one more than the commas, so "a," has two tokens, the second empty, but an empty
// text has none. Trimming takes spaces and leaves tabs: " x\t " gives "x\t".
TEST(TwValueRoxTest, CommaTokensAreCountedAndTrimmed) {
    const TokenCase cases[] = {
        {u"a, b ,c", 3, 1, u"b"},     {u"a, b ,c", 3, 2, u"c"},   {u"", 0, 0, u""},
        {u"a,", 2, 1, u""},           {u"   ", 1, 0, u""},        {u" x\t ", 1, 0, u"x\t"},
        {u"a, b ,c", 3, 9, u""},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.text)) + " #" + std::to_string(c.index));
        EXPECT_EQ(CountCommaTokens(UString(c.text)), c.count);
        // Starts with old text, so the rows with an empty token, such as index 9 of three tokens,
        // prove that the output is cleared and not just left alone.
        UString out(u"stale");
        GetCommaToken(UString(c.text), out, c.index);
        EXPECT_EQ(out, UString(c.token));
    }
}

}  // namespace
