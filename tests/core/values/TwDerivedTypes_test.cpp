// Optional ?X and sequence []X values: copies, equality, streams, conversion.
#include <gtest/gtest.h>

#include <vector>

#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueList.h"
#include "core/values/TwValueType.h"
#include "platform/binding/sequence.h"
#include "platform/tools/memory_stream.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

// Checks optional and sequence values through their type objects: stream bytes, equality,
// assignment and conversion. The helpers build a holder, write it to hex or read hex over the
// value it already has, and give typed access to the content. Reading over an existing value is
// deliberate, since it shows what happens to the old content on success and on short data. The
// sequence tests also fix which element counts are refused before any element is read.
TwNamedObject* OptU() { return GetOptionalType(GetUStringType()); }

// Returns null for an unset optional, which is how the tests tell unset from an empty text. The
// pointer leads into the holder's value.
const binding::UString* Pointee(const TwValueHolder& optional) {
    return static_cast<const binding::UString*>(TwOptionalType::GetPointee(optional.GetValue()));
}

std::string Written(const TwValueHolder& h) {
    tools::MemoryStream out;
    out.SetVersion(kTwStreamVersionCurrent);
    h.GetType()->Write(h.GetValue(), out);
    return Hex(out);
}

// Reads over whatever h holds, so the outcome can depend on the calls before it. The stream error
// is checked on each call, with None as the default.
void ReadInto(TwValueHolder& h, const char* hex, tools::StreamError expected = tools::StreamError::None) {
    const std::vector<uint8_t> bytes = Bytes(hex);
    tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetVersion(kTwStreamVersionCurrent);
    h.GetType()->Read(h.GetMutableValue(), in);
    EXPECT_EQ(in.GetError(), expected) << hex;
}

TEST(TwOptionalTypeTest, StreamForms) {
    EXPECT_EQ(Written(Optional(GetUStringType(), Void())), "00");
    // 01 marks a set value; then comes the text as length 00 01 and the letter 61.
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
    // Even the set byte is missing here: the read reports EndOfData and the optional stays unset.
    ReadInto(h, "", tools::StreamError::EndOfData);
    EXPECT_EQ(Pointee(h), nullptr);
}

TEST(TwOptionalTypeTest, Equality) {
    struct Case {
        TwValueHolder a, b;
        bool equal;
    };
    // Unset and empty text are different values. The pair is tried in both orders because either
    // side may be the one without a pointee.
    const Case cases[] = {
        {Optional(GetUStringType(), Void()), Optional(GetUStringType(), Void()), true},
        {Optional(GetUStringType(), Void()), Optional(GetUStringType(), UStr(u"")), false},
        {Optional(GetUStringType(), UStr(u"")), Optional(GetUStringType(), Void()), false},
        {Optional(GetUStringType(), UStr(u"a")), Optional(GetUStringType(), UStr(u"a")), true},
        {Optional(GetUStringType(), UStr(u"a")), Optional(GetUStringType(), UStr(u"b")), false},
    };
    for (const Case& c : cases) EXPECT_EQ(OptU()->Equals(c.a.GetValue(), c.b.GetValue()), c.equal);
}

TEST(TwOptionalTypeTest, AssignOptionalValue) {
    const binding::UString text(u"v");
    TwValueHolder h = Optional(GetUStringType(), Void());
    AssignOptionalValue(OptU(), nullptr, h.GetMutableValue());  // both unset
    EXPECT_EQ(Pointee(h), nullptr);
    AssignOptionalValue(OptU(), &text, h.GetMutableValue());
    ASSERT_NE(Pointee(h), nullptr);
    // Keeps the address so that the next assignment can be shown to reuse the held object instead
    // of replacing it.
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
    // The result is dropped on purpose: asking for mutable access is what gives the copy a value
    // of its own, apart from the one in set.
    copy.GetMutableValue();
    EXPECT_NE(Pointee(copy), Pointee(set));
    EXPECT_EQ(*Pointee(copy), *Pointee(set));
}

TEST(TwOptionalTypeTest, Convert) {
    TwValueHolder out;
    OptU()->Convert(out, Void());
    EXPECT_EQ(out.GetType(), OptU());
    EXPECT_EQ(Pointee(out), nullptr);

    OptU()->Convert(out, UStr(u"c"));
    ASSERT_EQ(out.GetType(), OptU());
    EXPECT_EQ(*Pointee(out), binding::UString(u"c"));

    const TwValueHolder number = Int32(1);
    // An Int32 does not fit an optional UString, so out receives the source value itself, sharing
    // its body, and not an optional.
    OptU()->Convert(out, number);
    EXPECT_TRUE(out.SharesBodyWith(number));
}

TwValueHolder UStrings(std::initializer_list<const char16_t*> texts) {
    TwValueHolder h;
    h.CreateDefault(GetSequenceType(GetUStringType()));
    auto* list = static_cast<TwValueList*>(h.GetMutableValue());
    for (const char16_t* t : texts) {
        const binding::UString s(t);
        // Inserting at Count() appends and keeps the order of the texts. The list has to hold its
        // own copy, since s ends with each round.
        list->Insert(list->Count(), &s);
    }
    return h;
}

// The reference points into h. With a temporary holder, as in the comparisons below, it is valid
// until the end of that full expression.
const TwValueList& ListOf(const TwValueHolder& h) { return *static_cast<const TwValueList*>(h.GetValue()); }

TEST(TwSequenceTypeTest, StreamForms) {
    EXPECT_EQ(Written(UStrings({})), "00 00");
    // The element count is stored low byte first (02 00 is 2), while each text length is stored
    // high byte first (00 02 is 2).
    EXPECT_EQ(Written(UStrings({u"a", u"bc"})), "02 00 00 01 61 00 02 62 63");

    TwValueHolder h = UStrings({u"old"});
    ReadInto(h, "00 00");
    EXPECT_EQ(ListOf(h).Count(), 0);
    ReadInto(h, "02 00 00 01 61 00 02 62 63");
    EXPECT_TRUE(ListOf(h).Equals(ListOf(UStrings({u"a", u"bc"}))));
}

TEST(TwSequenceTypeTest, ShortDataKeepsTheElementsRead) {
    TwValueHolder h = UStrings({u"old"});
    // The count says five, but the second text promises two bytes and has one. The complete "a"
    // stays, the partial text is dropped and "old" is gone.
    ReadInto(h, "05 00 00 01 61 00 02 62", tools::StreamError::EndOfData);
    EXPECT_TRUE(ListOf(h).Equals(ListOf(UStrings({u"a"}))));

    // A huge count over no data costs nothing.
    ReadInto(h, "FF FF", tools::StreamError::EndOfData);
    EXPECT_EQ(ListOf(h).Count(), 0);
}

// Void elements take no bytes: a list of 2,000 void lists of 65,535 each is
// 4 KB written and once became a gigabyte read. Their counts meet a fixed cap.
TEST(TwSequenceTypeTest, VoidCountsPastTheCapAreReadErrors) {
    TwNamedObject* voids = GetSequenceType(GetVoidType());
    TwNamedObject* nested = GetSequenceType(voids);
    // Encodes a list of void lists: the outer count, then one inner count per list, low byte
    // first. Void elements add nothing, so lists(2000, 0xFFFF) is 2 + 2000 * 2 = 4002 bytes.
    auto lists = [](uint16_t outer, uint16_t inner) {
        std::vector<uint8_t> b{uint8_t(outer), uint8_t(outer >> 8)};
        for (uint16_t i = 0; i < outer; ++i) b.insert(b.end(), {uint8_t(inner), uint8_t(inner >> 8)});
        return b;
    };

    {
        const std::vector<uint8_t> bomb = lists(2000, 0xFFFF);
        TwValueHolder h;
        h.CreateDefault(nested);
        tools::MemoryStream in(bomb.data(), static_cast<uint32_t>(bomb.size()));
        nested->Read(h.GetMutableValue(), in);
        EXPECT_EQ(in.GetError(), tools::StreamError::ReadFailed);
        EXPECT_EQ(in.Tell(), 4u);  // refused at the first inner count, before any void element
        EXPECT_EQ(ListOf(h).Count(), 0);

        // The byte form of a stored value: refused, the holder keeps its value.
        const binding::Sequence bytes(binding::ByteType(), bomb.data(), bomb.size());
        EXPECT_FALSE(h.FromBytes(bytes));
        EXPECT_EQ(ListOf(h).Count(), 0);
    }

    const uint16_t cap = TwSequenceType::kMaxVoidElements;
    TwValueHolder h;
    h.CreateDefault(nested);
    std::vector<uint8_t> atCap = lists(3, cap);
    // Three lists of exactly the cap are accepted, so the cap applies to each list and not to
    // their sum.
    ASSERT_TRUE(h.FromBytes(binding::Sequence(binding::ByteType(), atCap.data(), atCap.size())));
    ASSERT_EQ(ListOf(h).Count(), 3);
    EXPECT_EQ(static_cast<const TwValueList*>(ListOf(h).GetObject(2))->Count(), cap);
    // One above the cap is refused. The sum is passed as uint16_t, so the cap must stay below
    // 65535 for this case to mean anything.
    atCap = lists(3, cap + 1);
    EXPECT_FALSE(h.FromBytes(binding::Sequence(binding::ByteType(), atCap.data(), atCap.size())));

    // Lists of anything else need a byte per element at least.
    TwValueHolder numbers;
    numbers.CreateDefault(GetSequenceType(GetInt16Type()));
    // Two bytes would be enough for one Int16, yet none is kept: a count of 3 needs at least 3
    // bytes and 2 remain, so the list is refused up front. The 05 00 case above has 6 bytes for 5
    // elements and passes that check.
    ReadInto(numbers, "03 00 01 00", tools::StreamError::EndOfData);
    EXPECT_EQ(ListOf(numbers).Count(), 0);
}

TEST(TwSequenceTypeTest, EqualityAndCopy) {
    TwNamedObject* seq = GetSequenceType(GetUStringType());
    const TwValueHolder a = UStrings({u"x", u"y"});
    EXPECT_TRUE(seq->Equals(a.GetValue(), UStrings({u"x", u"y"}).GetValue()));
    // The same texts in another order are not equal.
    EXPECT_FALSE(seq->Equals(a.GetValue(), UStrings({u"y", u"x"}).GetValue()));
    TwValueHolder b = UStrings({});
    seq->Assign(a.GetValue(), b.GetMutableValue());
    EXPECT_TRUE(seq->Equals(a.GetValue(), b.GetValue()));
}

}  // namespace
