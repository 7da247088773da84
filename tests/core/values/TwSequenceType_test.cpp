// Sequence []X values: stream forms and their bounds, equality and copies,
// the remote form as a remote sequence, and lists of objects crossing by
// reference through the installed list wrapper.
#include "core/values/TwSequenceType.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "object_test_support.h"
#include "platform/binding/any.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/objmodel/property_set_list.h"
#include "platform/tools/memory_stream.h"
#include "values_test_support.h"

using namespace values_test;
using object_test::EventClass;
using object_test::OwnerClass;
using object_test::TestItem;
using object_test::TestOwner;
using object_test::U;
using binding::Narrow;

namespace {

using RoxAny = binding::Any;
using binding::Sequence;
using binding::UString;

// The element type is "TwAny", so Insert gets the address of the holder itself and not of the
// value inside it. Inserting at Count() appends, which keeps the order of the input.
TwValueHolder AnyList(const std::vector<TwValueHolder>& values) {
    TwValueList list(GetAnyType());
    for (const auto& v : values) list.Insert(list.Count(), &v);
    return Hold(GetSequenceType(GetAnyType()), list);
}

RoxAny IntSequence(size_t n) {
    RoxAny a;
    a.SetSequence(Sequence(binding::Int32Type(), n));
    return a;
}

TEST(TwSequenceTypeTest, StreamForms) {
    // The form opens with a count of two bytes, low byte first. Each text then has a length of two
    // bytes, high byte first, and its characters: "02 00" is two entries, "00 01 61" is "a" and
    // "00 02 62 63" is "bc".
    EXPECT_EQ(Written(UStrings({})), "00 00");
    EXPECT_EQ(Written(UStrings({u"a", u"bc"})), "02 00 00 01 61 00 02 62 63");

    TwValueHolder h = UStrings({u"old"});
    // Reading replaces what the list held: "old" is gone even when the stream brings no entries.
    ReadInto(h, "00 00");
    EXPECT_EQ(ListOf(h).Count(), 0);
    ReadInto(h, "02 00 00 01 61 00 02 62 63");
    EXPECT_TRUE(ListOf(h).Equals(ListOf(UStrings({u"a", u"bc"}))));
}

TEST(TwSequenceTypeTest, ShortDataKeepsTheElementsRead) {
    TwValueHolder h = UStrings({u"old"});
    // Five entries are announced. The first, "a", is complete; the second claims two characters
    // and has one, so it is dropped, and the stream reports the end of the data.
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
    // Writes the outer count and then the inner count once per inner list, both low byte first.
    // With 2000 and 0xFFFF that makes 2 + 2000 * 2 = 4002 bytes.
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
        // Read is called on the type directly because the stream then shows which error was set
        // and where reading stopped; FromBytes below only answers true or false.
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
    // Three lists that are each exactly at the cap are accepted, so the cap applies to each list
    // and not to the sum over all of them.
    std::vector<uint8_t> atCap = lists(3, cap);
    ASSERT_TRUE(h.FromBytes(binding::Sequence(binding::ByteType(), atCap.data(), atCap.size())));
    ASSERT_EQ(ListOf(h).Count(), 3);
    EXPECT_EQ(static_cast<const TwValueList*>(ListOf(h).GetObject(2))->Count(), cap);
    // One element more per list is refused. The sum still fits the 16-bit parameter, because the
    // cap lies below the 65,535 refused above.
    atCap = lists(3, cap + 1);
    EXPECT_FALSE(h.FromBytes(binding::Sequence(binding::ByteType(), atCap.data(), atCap.size())));

    // Lists of anything else need a byte per element at least.
    TwValueHolder numbers;
    numbers.CreateDefault(GetSequenceType(GetInt16Type()));
    // Three elements are announced and two bytes follow, less than one byte each, and the list
    // ends up empty. The text list above announced five over six bytes, and there reading did
    // begin.
    ReadInto(numbers, "03 00 01 00", tools::StreamError::EndOfData);
    EXPECT_EQ(ListOf(numbers).Count(), 0);
}

TEST(TwSequenceTypeTest, EqualityAndCopy) {
    TwNamedObject* seq = GetSequenceType(GetUStringType());
    const TwValueHolder a = UStrings({u"x", u"y"});
    // A sequence type works on untyped pointers to lists, so both sides must really be lists of
    // its element type. The order of the elements counts, as the next check shows.
    EXPECT_TRUE(seq->Equals(a.GetValue(), UStrings({u"x", u"y"}).GetValue()));
    EXPECT_FALSE(seq->Equals(a.GetValue(), UStrings({u"y", u"x"}).GetValue()));
    TwValueHolder b = UStrings({});
    seq->Assign(a.GetValue(), b.GetMutableValue());
    EXPECT_TRUE(seq->Equals(a.GetValue(), b.GetValue()));
}

TEST(TwSequenceTypeTest, MixedAnyListRoundTrips) {
    // Each element of a "TwAny" list is itself the holder of a value.
    const TwValueHolder list = AnyList({Int32(7), UStr(u"x"), Date(20240101), Void(), UStrings({u"p", u"q"}),
                                        Optional(GetBoolType(), Bool(false))});
    const RoxAny any = ToAny(list);
    // ValueAs gives null unless the any holds a sequence of anys, so the type is checked before an
    // element is read.
    const Sequence* seq = any.ValueAs<Sequence>(binding::AnyType()->SequenceType());
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->Length(), 6u);
    // Each element crosses as an any with a type of its own, which is how a mixed list keeps the
    // number, the date and the void apart.
    EXPECT_EQ(seq->Element<RoxAny>(0).Type(), binding::Int32Type());
    EXPECT_EQ(seq->Element<RoxAny>(2).Type(), objmodel::DateType());
    EXPECT_TRUE(seq->Element<RoxAny>(3).IsVoid());

    TwValueHolder back;
    HolderFromRoxAny(back, any);
    ASSERT_EQ(back.GetType(), list.GetType());
    const TwValueList& values = ListOf(back);
    ASSERT_EQ(values.Count(), 6);
    // Element 5 is left out because its type changes on the way, so it would not equal the
    // original.
    for (uint16_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(GetAnyType()->Equals(values.GetObject(i), ListOf(list).GetObject(i)));
    }
    // An optional crosses as its value and comes back as the plain type.
    const TwValueHolder plain = Bool(false);
    EXPECT_TRUE(GetAnyType()->Equals(values.GetObject(5), &plain));
}

TEST(TwSequenceTypeTest, UStringListBecomesAStringSequenceAndBack) {
    const TwValueHolder list = UStrings({u"a", u"b"});
    const RoxAny any = ToAny(list);
    // Value() is untyped, so the exact type has to hold before the cast on the next line.
    ASSERT_EQ(any.Type(), binding::StringType()->SequenceType());
    const auto& seq = *static_cast<const Sequence*>(any.Value());
    ASSERT_EQ(seq.Length(), 2u);
    EXPECT_EQ(seq.Element<UString>(0), UString(u"a"));
    EXPECT_EQ(seq.Element<UString>(1), UString(u"b"));

    TwValueHolder back;
    HolderFromRoxAny(back, any);
    EXPECT_TRUE(SameValue(back, list));
}

// The type is the one asked to read, and the any is the input it has to refuse.
struct RefusedCase {
    const char* what;
    TwNamedObject* type;
    RoxAny any;
};

TEST(TwSequenceTypeTest, AnysThatDoNotFitTheTypeGiveTheVoidHolder) {
    RoxAny tooLong;
    // One element more than a list can hold. The count is widened first so that the addition is
    // done in size_t.
    tooLong.SetSequence(Sequence(binding::StringType(), size_t{TwValueList::kMaxCount} + 1));
    RoxAny wrongInner;  // a []?INT32 sequence whose elements are strings
    wrongInner.SetSequence(Sequence(binding::StringType(), 2));

    const RefusedCase cases[] = {
        {"[]UString from int sequence", GetSequenceType(GetUStringType()), IntSequence(2)},
        {"[]UString from a plain string", GetSequenceType(GetUStringType()), StringAny(u"a")},
        {"[]UString from void", GetSequenceType(GetUStringType()), RoxAny()},
        {"[]UString longer than a list holds", GetSequenceType(GetUStringType()), tooLong},
        {"[]INT32 from string sequence", GetSequenceType(GetInt32Type()), wrongInner},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TwValueHolder h = FromAny(c.type, c.any);
        // A refusal gives a void holder and not an empty or partly filled list, so callers can
        // tell it from a sequence without elements.
        EXPECT_EQ(h.GetType(), GetVoidType());
    }
}

// The remote object the fake list wrapper hands out.
class FakeWrapper : public binding::RemoteObject {};

// A stand-in for the list wrapper of the remote glue.
struct FakeListForm {
    // The form consists of plain function pointers without an object, so what Wrap received is
    // kept in statics. The pointers own nothing: the wrapped list belongs to the running test and
    // the wrapper to the fixture.
    static inline TwValueList* wrapped = nullptr;
    static inline binding::XInterface* context = nullptr;
    static inline FakeWrapper* wrapper = nullptr;

    static void Wrap(binding::Any& out, TwValueList& list, binding::XInterface* ctx) {
        wrapped = &list;
        context = ctx;
        out.SetInterface(binding::Reference<binding::XInterface>(wrapper), objmodel::XPropertySetListType());
    }
    static bool Copy(const binding::Reference<binding::XInterface>& ref, TwValueList& out) {
        // Only the fixture's own wrapper is recognised, and only after Wrap has recorded a list.
        if (ref.get() != static_cast<binding::XInterface*>(wrapper) || wrapped == nullptr) return false;
        // Lists of different element types are not converted. The false returned here is what
        // leaves the reader with a void holder.
        if (wrapped->GetElementType() != out.GetElementType()) return false;
        out.Assign(*wrapped);
        return true;
    }
};

class ListReferenceFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The form in place is saved before the fake one replaces it, so TearDown can put it back
        // for other tests.
        saved_ = GetTwListReferenceForm();
        FakeListForm::wrapper = keep_.get();
        SetTwListReferenceForm(&form_);
    }
    void TearDown() override { SetTwListReferenceForm(saved_); }

    const TwListReferenceForm* saved_ = nullptr;
    // The address of this member is handed out in SetUp, so it has to live until TearDown has
    // taken the form out again; members are destroyed after that.
    const TwListReferenceForm form_{&FakeListForm::Wrap, &FakeListForm::Copy};
    binding::Reference<FakeWrapper> keep_{new FakeWrapper};
};

TEST_F(ListReferenceFormTest, ListsOfObjectsTravelThroughTheInstalledWrapper) {
    TestItem item;
    item.Participants.Append()->Name = U(u"Ann");
    TwNamedObject* owners = GetSequenceType(OwnerClass());
    binding::XInterface* const context = keep_.get();
    binding::Any any;
    owners->ToRoxAny(any, &item.Participants, 0, context);
    // The same address shows that the wrapper refers to the live list and not to a copy.
    EXPECT_EQ(FakeListForm::wrapped, &item.Participants);
    EXPECT_EQ(FakeListForm::context, context);
    EXPECT_EQ(any.Type(), objmodel::XPropertySetListType());
    EXPECT_EQ(owners->GetRoxType(0), objmodel::XPropertySetListType());

    // Read back by the same list type: a copy of the list behind the wrapper.
    TwValueHolder same;
    owners->FromRoxAny(same, any, 0);
    ASSERT_EQ(same.GetType(), owners);
    const auto& copy = *static_cast<const TwValueList*>(same.GetValue());
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_NE(copy.GetObject(0), item.Participants.GetObject(0));
    EXPECT_EQ(Narrow(static_cast<const TestOwner*>(copy.GetObject(0))->Name), "Ann");

    // A list of another class refuses it.
    TwValueHolder other;
    // The any is unchanged; only the reading type differs. Copy compares TestOwner's class with
    // that of the events and returns false.
    GetSequenceType(EventClass())->FromRoxAny(other, any, 0);
    EXPECT_EQ(other.GetType(), GetVoidType());
}

TEST_F(ListReferenceFormTest, WithoutAFormListsOfObjectsHaveNoReference) {
    TestItem item;
    item.Participants.Append();
    binding::Any any;
    GetSequenceType(OwnerClass())->ToRoxAny(any, &item.Participants, 0, keep_.get());
    ASSERT_EQ(any.Type(), objmodel::XPropertySetListType());

    // The any was made while the form was installed, so what follows shows that reading needs the
    // form too.
    SetTwListReferenceForm(nullptr);
    TwValueHolder back;
    GetSequenceType(OwnerClass())->FromRoxAny(back, any, 0);
    EXPECT_EQ(back.GetType(), GetVoidType());
    binding::Any none;
    // The old text shows that the failed conversion clears its target to void instead of leaving
    // the previous content.
    none.SetString(U(u"stale"));
    GetSequenceType(OwnerClass())->ToRoxAny(none, &item.Participants, 0, nullptr);
    EXPECT_TRUE(none.IsVoid());
}

}  // namespace
