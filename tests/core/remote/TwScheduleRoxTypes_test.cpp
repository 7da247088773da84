// The remote structs of the scheduling service: member order on the wire,
// round trips through the marshal stream, the typed value as type name and
// bytes, the list marshallers, and refusal of data that does not fit.
#include "core/remote/TwScheduleRoxTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include <vector>

#include "core/remote/TwRoxStructSeq.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwUStringStream.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/marshal.h"
#include "platform/binding/sequence.h"
#include "platform/tools/date_time.h"

namespace {

using binding::Any;
using binding::MemoryMarshalStream;
using binding::Sequence;
using binding::UString;

// T is deduced from the argument and must be the C++ form that type works on. Callers therefore
// spell the width out, as in int32_t{-4} for GetInt32Type() and int16_t{-2} for GetInt16Type().
template <class T>
TwValueHolder Hold(TwNamedObject* type, const T& value) {
    TwValueHolder h;
    h.SetValue(&value, type);
    return h;
}

// The type objects are compared by address first, and Equals runs only when they are the same, so
// it never gets two values of different types. GetType() must not be null, which holds for a void
// holder too: its type is GetVoidType().
bool SameValue(const TwValueHolder& a, const TwValueHolder& b) {
    return a.GetType() == b.GetType() && a.GetType()->Equals(a.GetValue(), b.GetValue());
}

// Writes value with its type description and reads it into a default-constructed S from a second
// stream, so a field that does not cross shows its default. Both the bytes and the object table of
// the first stream are handed on. Nothing may remain unread: a reader that takes fewer bytes than
// were written fails here even if the fields look right.
template <class S>
S CrossWire(const binding::TypeDescription* type, const S& value) {
    MemoryMarshalStream out;
    binding::WriteValue(out, type, &value);
    MemoryMarshalStream in(out.Bytes(), out.Objects());
    S read;
    binding::ReadValue(in, type, &read);
    EXPECT_EQ(in.Remaining(), 0u);
    return read;
}

// The update most tests send: one text value and one number, so that two different value types
// cross in one list. Tests rely on its details: Uid "item-1", Type 3, and two values with "Title"
// first.
TwPropertySetUpdate SampleUpdate() {
    TwPropertySetUpdate u;
    u.Uid = u"item-1";
    u.Type = 3;
    TwPropertyValue* title = u.Values.Append();
    // Differs from the default of -1, so a handle that did cross the wire would show up as 5 on
    // the other side. The second value keeps its default.
    title->handle = 5;
    title->PropertyName = u"Title";
    title->Value = Hold(GetUStringType(), UString(u"x"));
    TwPropertyValue* count = u.Values.Append();
    count->PropertyName = u"Count";
    count->Value = Hold(GetInt32Type(), int32_t{-4});
    return u;
}

// A type is looked up by name when data arrives, so the lookup must give the very object the
// getter returns. Descriptions are compared by address elsewhere in these tests, and an equal copy
// would not do.
TEST(TwScheduleRoxTypesTest, TypesAreRegisteredByTheirRemoteNames) {
    const struct {
        const char16_t* name;
        const binding::TypeDescription* type;
    } cases[] = {
        {u"kelvarn.schedule.TwAny", GetTwAnyRoxType()},
        {u"kelvarn.schedule.TwPropertyName", GetTwPropertyNameRoxType()},
        {u"kelvarn.schedule.TwPropertyValue", GetTwPropertyValueRoxType()},
        {u"kelvarn.schedule.TwPropertySetUpdate", GetTwPropertySetUpdateRoxType()},
        {u"kelvarn.schedule.TwPropertyInfo", GetTwPropertyInfoRoxType()},
        {u"kelvarn.schedule.TwPropertyQuery", GetTwPropertyQueryRoxType()},
        {u"kelvarn.schedule.TwPropertySetQuery", GetTwPropertySetQueryRoxType()},
        {u"[]kelvarn.schedule.TwPropertyName", GetPropertyNameSeqRoxType()},
        {u"[]kelvarn.schedule.TwPropertyInfo", GetPropertyInfxSeqRoxType()},
        {u"[]kelvarn.schedule.TwPropertyQuery", GetPropertyQuerySeqRoxType()},
        {u"[]kelvarn.schedule.TwPropertyValue", GetPropertyValueSeqRoxType()},
        {u"[]kelvarn.schedule.TwPropertySetUpdate", GetPropertySetUpdateSeqRoxType()},
        {u"kelvarn.schedule.TwPropertySetUpdateBlock", GetTwPropertySetUpdateBlockRoxType()},
    };
    for (const auto& c : cases) {
        // The trace prints the name with a failure, since the expectations in the loop look the
        // same for all rows.
        SCOPED_TRACE(binding::Narrow(UString(c.name)));
        EXPECT_EQ(binding::FindType(c.name), c.type);
        EXPECT_EQ(c.type->Name(), UString(c.name));
    }
}

// Peers identify members by position, not by name, so a changed order breaks them without any
// error at compile time. The first half checks the update, the second half the property info.
TEST(TwScheduleRoxTypesTest, MembersGoInWireOrderAndStopAtTheLast) {
    const TwPropertySetUpdate u = SampleUpdate();
    const binding::TypeDescription* type = GetTwPropertySetUpdateRoxType();
    ASSERT_EQ(type->MemberCount(), 3u);
    Any member;
    type->GetMember(member, &u, 0);
    EXPECT_EQ(member.Type(), binding::StringType());
    type->GetMember(member, &u, 1);
    // Starts at 0 so that the 3 expected below can come only from GetUInt16.
    uint16_t kind = 0;
    ASSERT_TRUE(member.GetUInt16(kind));
    EXPECT_EQ(kind, 3);
    type->GetMember(member, &u, 2);
    EXPECT_EQ(member.Type(), GetPropertyValueSeqRoxType());
    // Index 3 is one past the last member. The any still holds the value list from index 2 at this
    // point, so the call has to clear it and not merely return.
    type->GetMember(member, &u, 3);
    EXPECT_TRUE(member.IsVoid());

    TwPropertyInfx info;
    info.PropertyName = u"Title";
    info.Type = u"UString";
    info.Flags = 7;
    info.Default = Hold(GetUStringType(), UString(u"none"));
    const binding::TypeDescription* infoType = GetTwPropertyInfoRoxType();
    // The wire order is name, type name, default value, flags. The default comes before the flags,
    // although the fields above are filled the other way round.
    const binding::TypeDescription* expected[] = {binding::StringType(), binding::StringType(), GetTwAnyRoxType(),
                                                  binding::Int16Type()};
    ASSERT_EQ(infoType->MemberCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        infoType->GetMember(member, &info, i);
        // The index is printed on failure because the same any is reused for the four members.
        EXPECT_EQ(member.Type(), expected[i]) << i;
    }

    TwPropertyName name;
    name.PropertyName = u"Title";
    // This struct has a single member, at index 0, so 2 is out of range for reading and 5 below is
    // out of range for writing.
    GetTwPropertyNameRoxType()->GetMember(member, &name, 2);
    EXPECT_TRUE(member.IsVoid());
    GetTwPropertyNameRoxType()->SetMember(&name, 5, member);  // ignored
    EXPECT_EQ(name.PropertyName, UString(u"Title"));
}

// The handle belongs to the side that set it: 5 goes in for "Title", and -1 comes out for both
// values, as in a freshly made element.
TEST(TwScheduleRoxTypesTest, StructsCrossTheWireWithEveryFieldButTheHandle) {
    const TwPropertySetUpdate sent = SampleUpdate();
    const TwPropertySetUpdate got = CrossWire(GetTwPropertySetUpdateRoxType(), sent);
    EXPECT_EQ(got.Uid, sent.Uid);
    EXPECT_EQ(got.Type, sent.Type);
    // Fatal on a wrong count, because the loop below indexes both lists up to 2.
    ASSERT_EQ(got.Values.Count(), 2);
    for (uint16_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got.Values.At(i)->PropertyName, sent.Values.At(i)->PropertyName);
        EXPECT_TRUE(SameValue(got.Values.At(i)->Value, sent.Values.At(i)->Value));
        EXPECT_EQ(got.Values.At(i)->handle, -1);
    }

    TwPropertySetQuery query;
    query.Type = 1;
    TwPropertyQuery* term = query.Query.Append();
    term->PropertyName = u"Count";
    // Both bytes of the number are non-zero and different, so a lost or swapped byte would change
    // it: swapped, it would read 0x1040.
    term->Operator = 0x4010;
    term->Value = Hold(GetInt32Type(), int32_t{3});
    const TwPropertySetQuery gotQuery = CrossWire(GetTwPropertySetQueryRoxType(), query);
    EXPECT_EQ(gotQuery.Type, 1);
    ASSERT_EQ(gotQuery.Query.Count(), 1);
    EXPECT_EQ(gotQuery.Query.At(0)->Operator, 0x4010);
    // term points into query's own list, so this compares the received value with the one that was
    // sent.
    EXPECT_TRUE(SameValue(gotQuery.Query.At(0)->Value, term->Value));

    TwPropertyInfx info;
    info.PropertyName = u"Count";
    info.Type = u"INT32";
    info.Flags = 9;
    info.Default = Hold(GetInt32Type(), int32_t{12});
    const TwPropertyInfx gotInfo = CrossWire(GetTwPropertyInfoRoxType(), info);
    EXPECT_EQ(gotInfo.PropertyName, info.PropertyName);
    EXPECT_EQ(gotInfo.Type, info.Type);
    EXPECT_EQ(gotInfo.Flags, 9);
    EXPECT_TRUE(SameValue(gotInfo.Default, info.Default));
}

// A typed value has two members: index 0 is the name of its type, index 1 its bytes in that type's
// stream form. The receiver needs the name first to know how to read the bytes.
TEST(TwScheduleRoxTypesTest, TypedValuesCrossAsTypeNameAndStreamBytes) {
    TwValueList names(GetUStringType());
    const UString a(u"a");
    names.Insert(0, &a);
    // An optional is held as a pointer, and null means unset. Hold gets the address of this
    // pointer, not the null itself.
    void* optionalValue = nullptr;
    // A holder inside a holder: the outer type name is "TwAny", and INT16 has to travel within the
    // bytes.
    const TwValueHolder inner = Hold(GetInt16Type(), int16_t{-2});
    const struct {
        const char* what;
        TwValueHolder value;
        const char16_t* typeName;
    } cases[] = {
        {"UString", Hold(GetUStringType(), UString(u"abc")), u"UString"},
        {"void", TwValueHolder(), u"TwVoid"},
        {"INT32", Hold(GetInt32Type(), int32_t{-9}), u"INT32"},
        {"DateTime", Hold(GetDateTimeType(), tools::DateTime(tools::Date(20240101), tools::Time(12000000))),
         u"DateTime"},
        {"[]UString", Hold(GetSequenceType(GetUStringType()), names), u"[]UString"},
        {"TwAny", Hold(GetAnyType(), inner), u"TwAny"},
        {"?INT16 unset", Hold(GetOptionalType(GetInt16Type()), optionalValue), u"?INT16"},
    };
    const binding::TypeDescription* type = GetTwAnyRoxType();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Any member;
        type->GetMember(member, &c.value, 0);
        UString name;
        ASSERT_TRUE(member.GetString(name));
        EXPECT_EQ(name, UString(c.typeName));
        // The full round trip must restore both type and value, including the void holder and the
        // unset optional, where there is little or no content to compare.
        EXPECT_TRUE(SameValue(CrossWire(type, c.value), c.value));
    }

    // The bytes are the value's stream form.
    Any bytes;
    type->GetMember(bytes, &cases[0].value, 1);
    const auto* seq = bytes.ValueAs<Sequence>(binding::ByteType()->SequenceType());
    ASSERT_NE(seq, nullptr);
    // A text is its byte count in two bytes, high byte first, followed by the characters: "abc"
    // gives 00 03 and then three bytes, five in all.
    const std::vector<uint8_t> expected{0x00, 0x03, 'a', 'b', 'c'};
    ASSERT_EQ(seq->Length(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(seq->Element<uint8_t>(i), expected[i]) << i;
}

Any NameAny(const char16_t* name) {
    Any a;
    a.SetString(name);
    return a;
}

Any BytesAny(std::vector<uint8_t> bytes) {
    Any a;
    a.SetSequence(Sequence(binding::ByteType(), bytes.data(), bytes.size()));
    return a;
}

// "[]" and "?" levels over INT32, alternating, levels of them in all.
std::u16string Nested(size_t levels) {
    // Nested(3) gives "[]?[]INT32": even steps add a list level, odd steps an optional level, and
    // the plain type comes last.
    std::u16string name;
    for (size_t i = 0; i < levels; ++i) name += (i % 2 == 0) ? u"[]" : u"?";
    return name + u"INT32";
}

// Bad input is not reported to the caller, since SetMember returns nothing here. What shows it is
// the holder's type, which ends as void. "INT32" needs four bytes and gets two; the "[]INT32" row
// announces 0xFFFF elements and has the bytes of one.
TEST(TwScheduleRoxTypesTest, TypedValuesThatDoNotReadBackBecomeVoid) {
    const binding::TypeDescription* type = GetTwAnyRoxType();
    const struct {
        const char* what;
        Any name;
        Any bytes;
    } cases[] = {
        {"unknown type name", NameAny(u"NoSuchType"), BytesAny({0, 0, 0, 1})},
        {"bytes end early", NameAny(u"INT32"), BytesAny({0, 1})},
        {"text longer than its bytes", NameAny(u"UString"), BytesAny({0, 9, 'a'})},
        {"list count beyond its bytes", NameAny(u"[]INT32"), BytesAny({0xFF, 0xFF, 0, 0, 0, 1})},
        {"sequence of an unknown type", NameAny(u"[]NoSuchType"), BytesAny({0, 0})},
        {"33 levels deep", NameAny(Nested(33).c_str()), BytesAny({0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with a real value, so a void result must come from the two calls below and cannot
        // be left over from construction.
        TwValueHolder h = Hold(GetInt32Type(), int32_t{5});
        // The name goes in before the bytes because it decides which type reads them.
        type->SetMember(&h, 0, c.name);
        type->SetMember(&h, 1, c.bytes);
        EXPECT_EQ(h.GetType(), GetVoidType());
    }

    // Bytes of another remote type are ignored: the holder keeps the default
    // value its type name gave it.
    TwValueHolder h;
    type->SetMember(&h, 0, NameAny(u"INT32"));
    Any ints;
    // Four 32-bit integers, not a sequence of bytes. Bytes that fail to read make the holder void,
    // as in the loop above, whereas a member of the wrong remote type leaves it untouched.
    ints.SetSequence(Sequence(binding::Int32Type(), 4));
    type->SetMember(&h, 1, ints);
    ASSERT_EQ(h.GetType(), GetInt32Type());
    EXPECT_EQ(*static_cast<const int32_t*>(h.GetValue()), 0);
}

// A struct as any peer may send it: the member count, then each member as
// an any of whatever type the peer chose.
std::vector<uint8_t> MembersOnWire(const std::vector<Any>& members) {
    MemoryMarshalStream out;
    // The count comes first and is taken from the vector, so a caller can send a struct with too
    // many members simply by passing more of them.
    out.WriteCount(static_cast<uint32_t>(members.size()));
    for (const Any& member : members) binding::WriteAny(out, member);
    return out.Bytes();
}

// Read from the wire, the struct ends as its members set one by one would
// leave a fresh one (compared by what each writes).
template <class S>
void ExpectReadAsSetOneByOne(const binding::TypeDescription* type, const std::vector<Any>& members) {
    // Two routes to the same struct: SetMember with the members in order, and ReadValue from the
    // wire. They must agree for unfit members as well, so neither route can be changed alone.
    S expected;
    for (uint32_t i = 0; i < members.size(); ++i) type->SetMember(&expected, i, members[i]);
    MemoryMarshalStream in(MembersOnWire(members));
    S read;
    binding::ReadValue(in, type, &read);
    EXPECT_EQ(in.Remaining(), 0u);
    // Comparing the written forms works for any S without an equality operator. Fields that do not
    // cross the wire, such as a handle, are not compared.
    MemoryMarshalStream readForm, expectedForm;
    binding::WriteValue(readForm, type, &read);
    binding::WriteValue(expectedForm, type, &expected);
    EXPECT_EQ(readForm.Bytes(), expectedForm.Bytes());
}

TEST(TwScheduleRoxTypesTest, StructsFromTheWireEndAsTheirMembersSetOneByOne) {
    // The building blocks for fitting and unfitting members: number is an Int32, word a UInt16,
    // text a string and ints a sequence that is not bytes.
    Any number, word, text = NameAny(u"Title"), ints;
    number.SetInt32(7);
    word.SetUInt16(0x4010);
    ints.SetSequence(Sequence(binding::Int32Type(), 2));
    Any typed;
    const TwValueHolder five = Hold(GetInt32Type(), int32_t{5});
    typed.Set(GetTwAnyRoxType(), &five);

    // Pairs of type name and bytes as a peer might send them. The rows cover a good pair, a name
    // or bytes that cannot be used, and members whose own remote type is wrong. The expected
    // result is not listed, because it is whatever setting them one by one gives.
    const std::pair<const char*, std::vector<Any>> values[] = {
        {"a name and its bytes", {NameAny(u"INT32"), BytesAny({0, 0, 0, 5})}},
        {"an unknown name", {NameAny(u"NoSuchType"), BytesAny({0, 0, 0, 5})}},
        {"a name too deep", {NameAny(Nested(33).c_str()), BytesAny({0, 0})}},
        {"bytes that end early", {NameAny(u"INT32"), BytesAny({0, 1})}},
        {"a name that is no text", {number, BytesAny({0, 0, 0, 5})}},
        {"a name, then no bytes", {NameAny(u"INT32"), ints}},
        {"neither", {number, ints}},
    };
    for (const auto& [what, members] : values) {
        SCOPED_TRACE(what);
        ExpectReadAsSetOneByOne<TwValueHolder>(GetTwAnyRoxType(), members);
    }

    // The members follow the query's order: name, operator, value.
    const std::pair<const char*, std::vector<Any>> queries[] = {
        {"as sent", {text, word, typed}},
        {"every member of another type", {number, number, number}},
        {"a word as text", {text, text, typed}},
    };
    for (const auto& [what, members] : queries) {
        SCOPED_TRACE(what);
        ExpectReadAsSetOneByOne<TwPropertyQuery>(GetTwPropertyQueryRoxType(), members);
        // The same three anys are rearranged into the info's order of name, type name, default,
        // flags, with the text serving twice. The flags are an Int16 on the wire and word is a
        // UInt16, so even the "as sent" row may not fit exactly; the check asks that both routes
        // treat it alike.
        ExpectReadAsSetOneByOne<TwPropertyInfx>(GetTwPropertyInfoRoxType(),
                                                {members[0], members[0], members[2], members[1]});
    }
    // The struct with one member, once with the text it expects and once with a number in its
    // place.
    ExpectReadAsSetOneByOne<TwPropertyName>(GetTwPropertyNameRoxType(), {text});
    ExpectReadAsSetOneByOne<TwPropertyName>(GetTwPropertyNameRoxType(), {word});

    // A count other than the members' is refused, by the fast reader as by
    // the generic one.
    for (const binding::TypeDescription* type : {GetTwAnyRoxType(), GetTwPropertyNameRoxType()}) {
        // Three members are too many for both types: the typed value has two and the property name
        // one.
        MemoryMarshalStream in(MembersOnWire({text, text, text}));
        // The temporary any provides the storage to read into and lives until the end of the full
        // expression, so it outlasts the read.
        EXPECT_THROW(binding::ReadFreshValue(in, type, Any(type, nullptr).MutableValue()), binding::RbSystemException)
            << binding::Narrow(type->Name());
    }
}

// A member that cannot be taken leaves the struct as it was. For the lists this means neither
// emptied nor partly filled: the two values of SampleUpdate must still be there.
TEST(TwScheduleRoxTypesTest, ListMembersThatDoNotFitAreIgnored) {
    TwPropertySetUpdate u = SampleUpdate();
    const binding::TypeDescription* type = GetTwPropertySetUpdateRoxType();

    Any tooMany;
    // The element type is right and only the length is wrong, by one. The sum is made in size_t so
    // that it cannot wrap in a narrower type.
    tooMany.SetSequence(Sequence(GetTwPropertyValueRoxType(), size_t{TwValueList::kMaxCount} + 1));
    type->SetMember(&u, 2, tooMany);
    EXPECT_EQ(u.Values.Count(), 2);

    Any wrongElements;
    // One element is a length that fits, so only the struct type can be the reason to ignore this
    // sequence.
    wrongElements.SetSequence(Sequence(GetTwPropertyNameRoxType(), 1));
    type->SetMember(&u, 2, wrongElements);
    EXPECT_EQ(u.Values.Count(), 2);

    Any wrongType;
    wrongType.SetString(u"3");
    type->SetMember(&u, 1, wrongType);
    EXPECT_EQ(u.Type, 3);
}

// The name under which the sequence marshaller is looked up. It must match the registered name of
// the sequence type exactly, including the "[]" in front.
constexpr char16_t kUpdateList[] = u"[]kelvarn.schedule.TwPropertySetUpdate";

std::vector<uint8_t> MarshalledUpdates(int n) {
    TwPropertySetUpdateList list;
    for (int i = 0; i < n; ++i) list.Append(SampleUpdate());
    MemoryMarshalStream out;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns one.
    // On failure the bytes are still handed back, and the caller's own checks run on them.
    EXPECT_TRUE(binding::MarshalSequence(kUpdateList, out, &list));
    return out.Bytes();
}

TEST(TwScheduleRoxTypesTest, StructListsMarshalAsSequencesAndAppendWhenRead) {
    const std::vector<uint8_t> bytes = MarshalledUpdates(3);
    TwPropertySetUpdateList read;
    // An entry that is already there shows that reading appends: one plus three gives four, and
    // the last one read is at index 3.
    read.Append(TwPropertySetUpdate());
    MemoryMarshalStream in(bytes);
    ASSERT_TRUE(binding::UnmarshalSequence(kUpdateList, in, &read));
    ASSERT_EQ(read.Count(), 4);
    EXPECT_EQ(read.At(3)->Uid, UString(u"item-1"));
    EXPECT_EQ(read.At(3)->Values.Count(), 2);

    // A list of another element type is no such sequence.
    TwPropertyNameList names;
    MemoryMarshalStream out;
    // The inner EXPECT_TRUE catches a call that returns false instead of throwing. The exception
    // passes through it to EXPECT_THROW.
    EXPECT_THROW(EXPECT_TRUE(binding::MarshalSequence(kUpdateList, out, &names)), binding::RbSystemException);
}

TEST(TwScheduleRoxTypesTest, ShortOrOvercountedSequencesAreRefusedWithTheListUnchanged) {
    const std::vector<uint8_t> whole = MarshalledUpdates(3);
    std::vector<std::vector<uint8_t>> broken;
    // The sequence opens with a four-byte count. One byte cuts that count, four bytes leave the
    // count 3 with no elements, and the other two cuts end later, the last of them one byte short.
    for (size_t cut : {size_t{1}, size_t{4}, whole.size() / 2, whole.size() - 1}) {
        broken.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    std::vector<uint8_t> overcounted = whole;
    // The count is stored high byte first, so index 3 is its lowest byte and 00 00 00 03 becomes
    // 00 00 00 04. The first three elements are still complete, so the failure comes only after
    // they could be read.
    overcounted[3] = 4;  // four elements announced, three present
    broken.push_back(overcounted);
    std::vector<uint8_t> huge = whole;
    // Changing the highest byte makes the count 0x7F000003, which the reader must not take as a
    // number of elements to make room for.
    huge[0] = 0x7F;  // a count far beyond the data
    broken.push_back(huge);

    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        TwPropertySetUpdateList list;
        // The one entry must survive alone: elements read before the error must not be left behind
        // in the list.
        list.Append(TwPropertySetUpdate());
        MemoryMarshalStream in(broken[i]);
        EXPECT_THROW(EXPECT_TRUE(binding::UnmarshalSequence(kUpdateList, in, &list)), binding::RbSystemException);
        EXPECT_EQ(list.Count(), 1);
    }
}

// A block as a hand would write it: little-endian counts, texts in the
// stream form (a big-endian byte count, then the bytes).
struct BlockBytes {
    std::vector<uint8_t> bytes;
    BlockBytes& U16(uint16_t v) {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        return *this;
    }
    // The low half goes first, then the high half: 0x00FFFFFF becomes FF FF FF 00.
    BlockBytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    BlockBytes& Text(std::string_view text) {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())});
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

// Texts "Title", "UString", "NoSuchType"; one entry "a" (added) with a
// title "hi" and a value of the unknown type.
BlockBytes SampleBlock() {
    BlockBytes b;
    // The block starts with a table of texts: a two-byte count, then the texts. Names and types
    // are later given as indexes into it, here 0 for "Title", 1 for "UString" and 2 for
    // "NoSuchType".
    b.U16(3).Text("Title").Text("UString").Text("NoSuchType");
    // Then the number of entries in four bytes. An entry is its Uid as a text, its Type, and the
    // number of its values.
    b.U32(1).Text("a").U16(2).U16(2);
    // A value is its name index, its type index, the count of its bytes, and the bytes. The count
    // is 4 because "hi" carries its own two-byte length.
    b.U16(0).U16(1).U32(4).Text("hi");
    // The byte count 2 lets a reader step over these bytes although it does not know the type.
    b.U16(0).U16(2).U32(2).U16(7);
    return b;
}

TEST(TwScheduleRoxTypesTest, UpdateListsCrossAsOneBlockAndAreReadFromEitherForm) {
    TwPropertySetUpdateList sent;
    for (int i = 0; i < 3; ++i) sent.Append(SampleUpdate());
    Any any;
    ListToAny(any, sent);
    // A list of updates travels as a block and not as the sequence of structs, unlike
    // MarshalSequence above.
    ASSERT_EQ(any.Type(), GetTwPropertySetUpdateBlockRoxType());
    MemoryMarshalStream out;
    binding::WriteAny(out, any);
    MemoryMarshalStream in(out.Bytes());
    Any arrived;
    binding::ReadAny(in, arrived);
    EXPECT_EQ(in.Remaining(), 0u);

    TwPropertySetUpdateList read;
    // Shows that reading a block appends too. The loop below starts at index 1 to leave this entry
    // out.
    read.Append(TwPropertySetUpdate());
    ASSERT_TRUE(ListFromAny(arrived, read));
    ASSERT_EQ(read.Count(), 4);
    for (uint16_t i = 1; i < 4; ++i) {
        const TwPropertySetUpdate& entry = *read.At(i);
        EXPECT_EQ(entry.Uid, UString(u"item-1"));
        EXPECT_EQ(entry.Type, 3);
        ASSERT_EQ(entry.Values.Count(), 2);
        for (uint16_t v = 0; v < 2; ++v) {
            // The three entries sent are alike, so the first serves as the expected value for them
            // all.
            const TwPropertyValue& expected = *sent.At(0)->Values.At(v);
            EXPECT_EQ(entry.Values.At(v)->PropertyName, expected.PropertyName);
            EXPECT_TRUE(SameValue(entry.Values.At(v)->Value, expected.Value));
            EXPECT_EQ(entry.Values.At(v)->handle, -1);
        }
    }

    // A peer that sends the sequence of structs is still understood.
    TwPropertySetUpdateSeq sequence(1);
    sequence.Element<TwPropertySetUpdate>(0) = SampleUpdate();
    Any old;
    old.SetSequence(sequence);
    TwPropertySetUpdateList fromOld;
    // ListFromAny accepts both forms and the caller does not say which one arrived; the type of
    // the any is what differs.
    ASSERT_TRUE(ListFromAny(old, fromOld));
    ASSERT_EQ(fromOld.Count(), 1);
    EXPECT_EQ(fromOld.At(0)->Values.Count(), 2);
}

// Blocks of every size read back whole: none, a few entries, more entries
// than the first room holds, and one value larger than the room.
TEST(TwScheduleRoxTypesTest, UpdateBlocksOfAnySizeReadBackWhole) {
    struct Case {
        const char* name;
        int entries;
        size_t titleLength;
    };
    // The last row's 40000 letters still fit the two-byte length of a text, which ends at 65535.
    // The row "many" reaches its size through the number of entries, the last one through a single
    // value.
    const Case cases[] = {{"none", 0, 1}, {"a few", 3, 1}, {"many", 600, 40}, {"one large value", 1, 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwPropertySetUpdateList sent;
        for (int i = 0; i < c.entries; ++i) {
            TwPropertySetUpdate entry = SampleUpdate();
            // Distinct Uids, and letters that change from entry to entry, make a lost or swapped
            // entry visible. The letter repeats after 26 entries: 27 gives 'b' again.
            entry.Uid = binding::Wide("item-" + std::to_string(i));
            const auto letter = static_cast<char16_t>(u'a' + i % 26);
            entry.Values.At(0)->Value = Hold(GetUStringType(), UString(std::u16string(c.titleLength, letter)));
            sent.Append(entry);
        }
        std::vector<uint8_t> block;
        ASSERT_TRUE(WritePropertySetUpdateBlock(sent, block));
        TwPropertySetUpdateList read;
        ASSERT_TRUE(ReadPropertySetUpdateBlock(block.data(), block.size(), read));
        ASSERT_EQ(read.Count(), sent.Count());
        for (uint16_t i = 0; i < sent.Count(); ++i) {
            EXPECT_EQ(read.At(i)->Uid, sent.At(i)->Uid);
            ASSERT_EQ(read.At(i)->Values.Count(), 2);
            for (uint16_t v = 0; v < 2; ++v) {
                EXPECT_TRUE(SameValue(read.At(i)->Values.At(v)->Value, sent.At(i)->Values.At(v)->Value));
            }
        }
    }
}

// A list handed over goes with its block (freed when the block goes) and is
// written as a copied one is; the list it came from never crosses.
TEST(TwScheduleRoxTypesTest, AHandedOverListGoesWithItsBlockAndCrossesAsACopiedOne) {
    TwPropertySetUpdateList sent;
    for (int i = 0; i < 2; ++i) sent.Append(SampleUpdate());
    Any copied;
    // The copied form has to be made first, because the next ListToAny empties sent.
    ListToAny(copied, sent);
    Any taken;
    ListToAny(taken, std::move(sent));
    EXPECT_EQ(sent.Count(), 0);
    const auto* block = taken.ValueAs<TwPropertySetUpdateBlock>(GetTwPropertySetUpdateBlockRoxType());
    ASSERT_NE(block, nullptr);
    // Handing over must not change what is written: both blocks hold the same bytes.
    EXPECT_EQ(block->bytes, copied.ValueAs<TwPropertySetUpdateBlock>(GetTwPropertySetUpdateBlockRoxType())->bytes);
    ASSERT_NE(block->source, nullptr);
    // The source pointer does not carry the list's type, so it has to be cast back to the type
    // that was handed over.
    EXPECT_EQ(static_cast<const TwPropertySetUpdateList*>(block->source.get())->Count(), 2);

    MemoryMarshalStream out;
    binding::WriteAny(out, taken);
    MemoryMarshalStream in(out.Bytes());
    Any arrived;
    binding::ReadAny(in, arrived);
    const auto* read = arrived.ValueAs<TwPropertySetUpdateBlock>(GetTwPropertySetUpdateBlockRoxType());
    ASSERT_NE(read, nullptr);
    // The list is a shortcut within one process. A receiver has no source and must read the bytes,
    // so code using a block cannot rely on the source being set.
    EXPECT_EQ(read->source, nullptr);
    TwPropertySetUpdateList back;
    ASSERT_TRUE(ListFromAny(arrived, back));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.At(1)->Uid, UString(u"item-1"));
}

TEST(TwScheduleRoxTypesTest, BlockValuesOfUnknownTypesAreVoidAndMalformedBlocksAreRefused) {
    const std::vector<uint8_t> good = SampleBlock().bytes;
    TwPropertySetUpdateList read;
    ASSERT_TRUE(ReadPropertySetUpdateBlock(good.data(), good.size(), read));
    ASSERT_EQ(read.Count(), 1);
    ASSERT_EQ(read.At(0)->Values.Count(), 2);
    UString title;
    EXPECT_TRUE(ExtractUString(read.At(0)->Values.At(0)->Value, title));
    EXPECT_EQ(title, UString(u"hi"));
    EXPECT_EQ(read.At(0)->Values.At(1)->PropertyName, UString(u"Title"));
    // An unknown type costs the value but not the block: the name "Title" is kept and the value
    // before it is unaffected.
    EXPECT_FALSE(read.At(0)->Values.At(1)->Value.HasValue());

    std::vector<std::pair<const char*, std::vector<uint8_t>>> broken;
    // The good block has 63 bytes. Its first text ends at byte 9, so a cut at 10 falls within the
    // length of the second text; 31 is one byte into the number of entries, and 62 lacks the last
    // byte of the last value.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{10}, good.size() / 2, good.size() - 1}) {
        broken.emplace_back("cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    // The data must end exactly where the last entry does, so even a complete block is refused
    // when a single zero follows.
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    broken.emplace_back("a byte after the last entry", trailing);
    BlockBytes manyEntries;
    // Announces 16777215 entries but contains one, which is complete in itself: no texts in the
    // table, a Uid, a Type and no values.
    manyEntries.U16(0).U32(0x00FFFFFF).Text("a").U16(2).U16(0);
    broken.emplace_back("more entries than the data holds", manyEntries.bytes);
    BlockBytes manyTexts;
    manyTexts.U16(0xFFFF).Text("Title");
    broken.emplace_back("more texts than the data holds", manyTexts.bytes);
    BlockBytes pastTable;
    // The table has one text, so 0 is its last valid index and 1 is the first one past it. The
    // rest of the block is well formed, and the value has no bytes.
    pastTable.U16(1).Text("Title").U32(1).Text("a").U16(2).U16(1).U16(0).U16(1).U32(0);
    broken.emplace_back("a type name past the table", pastTable.bytes);
    BlockBytes longValue;
    // The value announces 1000 bytes and four follow.
    longValue.U16(2).Text("Title").Text("UString").U32(1).Text("a").U16(2).U16(1).U16(0).U16(1).U32(1000).Text("hi");
    broken.emplace_back("a value longer than the data", longValue.bytes);

    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        TwPropertySetUpdateList list;
        // A refused block must leave the list as it was, so both its count and the values of its
        // entry are checked.
        list.Append(SampleUpdate());
        EXPECT_FALSE(ReadPropertySetUpdateBlock(bytes.data(), bytes.size(), list));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.At(0)->Values.Count(), 2);
    }
}

// One entry "a" with one "Title" value of the type named by typeName and the
// given bytes; texts: "Title", "UString", "DateTime", "NoSuchType".
std::vector<uint8_t> OneValueBlock(uint16_t typeName, const std::vector<uint8_t>& value) {
    BlockBytes b;
    b.U16(4).Text("Title").Text("UString").Text("DateTime").Text("NoSuchType");
    b.U32(1).Text("a").U16(2).U16(1);
    // The byte count is the true size of the value, whatever the value says about itself. The
    // block therefore stays well formed, and a text of announced length 5 with two characters is a
    // bad value and not a bad block.
    b.U16(0).U16(typeName).U32(static_cast<uint32_t>(value.size()));
    b.bytes.insert(b.bytes.end(), value.begin(), value.end());
    return b.bytes;
}

// Each value reads as its type's stream read takes it: the text or time it
// holds, whatever follows it within its count, and void when its bytes are
// too few or malformed or its type unknown.
TEST(TwScheduleRoxTypesTest, BlockValuesReadAsTheirTypesReadThem) {
    const tools::DateTime when(tools::Date(20250301), tools::Time(8, 30));
    BlockBytes whenBytes;
    // A time is stored as the number of its date and then the number of its time, four bytes each
    // with the low byte first. The row "a time cut" drops the last of these eight bytes.
    whenBytes.U32(when.GetDate().GetDate()).U32(static_cast<uint32_t>(when.GetTime().GetTime()));
    std::vector<uint8_t> whenAndMore = whenBytes.bytes;
    whenAndMore.insert(whenAndMore.end(), {1, 2, 3, 4});
    const std::string longText(40, 'x');
    const TwValueHolder none;
    // The typeName numbers are indexes into the table of OneValueBlock: 1 is "UString", 2
    // "DateTime", 3 "NoSuchType". Texts are UTF-8: C3 A9 is one character, so a length of 1 splits
    // it even though the second byte is present, and FF cannot occur in valid text.
    const struct Case {
        const char* name;
        uint16_t typeName;
        std::vector<uint8_t> bytes;
        TwValueHolder expected;
    } cases[] = {
        {"a text", 1, {0, 2, 'h', 'i'}, Hold(GetUStringType(), UString(u"hi"))},
        {"a text and bytes after it", 1, {0, 2, 'h', 'i', 0, 7}, Hold(GetUStringType(), UString(u"hi"))},
        {"an empty text", 1, {0, 0}, Hold(GetUStringType(), UString())},
        {"a long text", 1, BlockBytes().Text(longText).bytes,
         Hold(GetUStringType(), binding::Wide(longText))},
        {"a text of two-byte characters", 1, {0, 4, 0xC3, 0xA9, 0xC3, 0xA0}, Hold(GetUStringType(), UString(u"éà"))},
        {"a text longer than its count", 1, {0, 5, 'h', 'i'}, none},
        {"a text count cut", 1, {0}, none},
        {"a text without bytes", 1, {}, none},
        {"a malformed text", 1, {0, 1, 0xFF}, none},
        {"a character cut by the text's length", 1, {0, 1, 0xC3, 0xA9}, none},
        {"a time", 2, whenBytes.bytes, Hold(GetDateTimeType(), when)},
        {"a time and bytes after it", 2, whenAndMore, Hold(GetDateTimeType(), when)},
        {"a time cut", 2, std::vector<uint8_t>(whenBytes.bytes.begin(), whenBytes.bytes.end() - 1), none},
        {"a value of an unknown type", 3, {0, 2, 'h', 'i'}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> block = OneValueBlock(c.typeName, c.bytes);
        TwPropertySetUpdateList read;
        // The read succeeds for the bad values as well, since a value that does not read turns
        // void on its own.
        ASSERT_TRUE(ReadPropertySetUpdateBlock(block.data(), block.size(), read));
        ASSERT_EQ(read.Count(), 1);
        ASSERT_EQ(read.At(0)->Values.Count(), 1);
        const TwPropertyValue& value = *read.At(0)->Values.At(0);
        EXPECT_EQ(value.PropertyName, UString(u"Title"));
        // For a void result this check is the whole test: the expected holder is void too, and
        // there is no content left to compare.
        ASSERT_EQ(value.Value.GetType(), c.expected.GetType());
        if (c.expected.HasValue()) {
            EXPECT_TRUE(SameValue(value.Value, c.expected));
        }
    }
}

// An entry's Uid reads as a text does; one that does not read refuses the
// block.
TEST(TwScheduleRoxTypesTest, BlockUidsReadAsTextsAndRefuseTheBlockWhenMalformed) {
    const struct Case {
        const char* name;
        std::vector<uint8_t> uid;
        const char16_t* expected;  // null: refused
    } cases[] = {
        {"short", {0, 1, 'a'}, u"a"},
        {"long", BlockBytes().Text("an-entry-uid-longer-than-seven").bytes, u"an-entry-uid-longer-than-seven"},
        {"two-byte characters", {0, 4, 'a', 0xC3, 0xA9, 'b'}, u"aéb"},
        {"malformed", {0, 2, 'a', 0xFF}, nullptr},
        {"longer than the block", {0, 200, 'a'}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockBytes b;
        // An empty text table is enough, because the entry has no values that would refer to it.
        b.U16(0).U32(1);
        b.bytes.insert(b.bytes.end(), c.uid.begin(), c.uid.end());
        // Type and a value count of zero follow the Uid. In the last row they are the only data
        // after 'a', so a length of 200 runs past the end of the block.
        b.U16(2).U16(0);
        TwPropertySetUpdateList read;
        if (c.expected == nullptr) {
            // Unlike a value, a Uid has no byte count around it, only its own length, and a
            // malformed one refuses the whole block with nothing appended.
            EXPECT_FALSE(ReadPropertySetUpdateBlock(b.bytes.data(), b.bytes.size(), read));
            EXPECT_EQ(read.Count(), 0);
            continue;
        }
        ASSERT_TRUE(ReadPropertySetUpdateBlock(b.bytes.data(), b.bytes.size(), read));
        ASSERT_EQ(read.Count(), 1);
        EXPECT_EQ(read.At(0)->Uid, UString(c.expected));
    }
}

// Long texts of one read share storage with each other, never with those of
// other reads: each list keeps its own whatever happens to the others.
TEST(TwScheduleRoxTypesTest, LongTextsOfAReadStayWhateverOtherReadsDo) {
    // Uid and title carry the prefix and the index, as in "first-uid-0" and "first title 0", so
    // text from another list or another entry cannot pass for the right one.
    const auto makeList = [](const std::string& prefix, int entries) {
        TwPropertySetUpdateList list;
        for (int i = 0; i < entries; ++i) {
            TwPropertySetUpdate entry = SampleUpdate();
            entry.Uid = binding::Wide(prefix + "-uid-" + std::to_string(i));
            entry.Values.At(0)->Value = Hold(GetUStringType(), binding::Wide(prefix + " title " + std::to_string(i)));
            list.Append(entry);
        }
        return list;
    };
    // Returns nothing, which ASSERT needs. A wrong count ends this lambda but not the test that
    // called it.
    const auto expectSame = [](const TwPropertySetUpdateList& a, const TwPropertySetUpdateList& b) {
        ASSERT_EQ(a.Count(), b.Count());
        for (uint16_t i = 0; i < a.Count(); ++i) {
            EXPECT_EQ(a.At(i)->Uid, b.At(i)->Uid);
            EXPECT_TRUE(SameValue(a.At(i)->Values.At(0)->Value, b.At(i)->Values.At(0)->Value));
        }
    };
    const TwPropertySetUpdateList first = makeList("first", 300);
    const TwPropertySetUpdateList second = makeList("second", 5);
    std::vector<uint8_t> firstBlock, secondBlock;
    ASSERT_TRUE(WritePropertySetUpdateBlock(first, firstBlock));
    ASSERT_TRUE(WritePropertySetUpdateBlock(second, secondBlock));

    TwPropertySetUpdateList kept;
    // Read first and compared last, after the other reads have come and gone, so storage reused
    // too early would show as changed texts.
    ASSERT_TRUE(ReadPropertySetUpdateBlock(firstBlock.data(), firstBlock.size(), kept));
    TwPropertySetUpdateList onto;
    onto.Append(SampleUpdate());
    for (int round = 0; round < 3; ++round) {
        // Destroyed at the end of each round, which releases its texts while kept is still in use.
        TwPropertySetUpdateList passing;
        ASSERT_TRUE(ReadPropertySetUpdateBlock(secondBlock.data(), secondBlock.size(), passing));
        expectSame(passing, second);
    }
    ASSERT_TRUE(ReadPropertySetUpdateBlock(secondBlock.data(), secondBlock.size(), onto));
    // One byte short, so the read fails near the end, when nearly 300 entries could already have
    // been read. onto must keep the texts it got from the earlier read.
    ASSERT_FALSE(ReadPropertySetUpdateBlock(firstBlock.data(), firstBlock.size() - 1, onto));
    expectSame(kept, first);
    // One sample entry plus the five of second. Index 5 in onto is therefore index 4 in second.
    ASSERT_EQ(onto.Count(), 6);
    EXPECT_EQ(onto.At(5)->Uid, second.At(4)->Uid);
    EXPECT_TRUE(SameValue(onto.At(5)->Values.At(0)->Value, second.At(4)->Values.At(0)->Value));
}

}  // namespace
