/*
 * Writes values to an in-memory stream and reads them back, then feeds the reader damaged bytes.
 * An any travels as its type name followed by its value, so the reader finds the description by
 * name and the type must be registered first. A sequence written by itself carries just a count
 * and its elements, and the receiver supplies the element type. Bad input must end in
 * RbSystemException with the target unchanged and no value leaked. The last tests cover structs
 * and lists that bring their own wire form.
 */
#include "platform/binding/marshal.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/native_type.h"
#include "platform/binding/property_set.h"
#include "test_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace binding;
using bindingtest::Appointment;
using bindingtest::AppointmentType;
using bindingtest::MakeAppointment;
using bindingtest::Slots;

namespace {

// A struct type known by name, as a peer's would be.
class MarshalTest : public ::testing::Test {
protected:
    // Registration lets ReadAny turn the name in the stream back into this description. TearDown
    // takes it out again because the description is a member of the fixture and dies with it.
    void SetUp() override { RegisterType(&type); }
    void TearDown() override { UnregisterType(&type); }

    // Interface references are not in the bytes themselves but refer to entries of an object
    // table, so the reader needs the writer's table as well as its bytes.
    MemoryMarshalStream Reader(const MemoryMarshalStream& writer) {
        return MemoryMarshalStream(writer.Bytes(), writer.Objects());
    }

    const AppointmentType type{u"test.MarshalAppointment"};
};

class Peer : public RemoteObject {};

// The slot values cover the sign and the upper end of the range, -1 and 0x7FFFFFFF, and the title
// goes beyond ASCII. Nothing remaining in the stream shows that the reader took exactly what the
// writer put down.
TEST_F(MarshalTest, AnAnyOfAStructRoundTrips) {
    const Appointment a = MakeAppointment(u"Gr\u00fc\u00dfe", {9, -1, 0x7FFFFFFF}, 12);
    MemoryMarshalStream out;
    WriteAny(out, Any(&type, &a));
    MemoryMarshalStream in = Reader(out);
    Any back;
    ReadAny(in, back);
    EXPECT_EQ(in.Remaining(), 0u);
    const Appointment* b = back.ValueAs<Appointment>(&type);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->title, a.title);
    EXPECT_EQ(Slots(*b), Slots(a));
    EXPECT_EQ(b->id, 12);
}

// The three records set different members and leave the rest at their defaults, so a member read
// in the wrong place would show up in a neighbour.
TEST_F(MarshalTest, PrimitivesRecordsAndReferencesRoundTrip) {
    const Reference<Peer> peer = tools::Make<Peer>();
    Sequence values(PropertyValueType(), 3);
    values.Element<PropertyValue>(0).name = u"Title";
    values.Element<PropertyValue>(0).type = StringType();
    values.Element<PropertyValue>(0).value.SetString(u"x");
    values.Element<PropertyValue>(1).handle = -7;
    values.Element<PropertyValue>(1).value.SetDouble(-0.5);
    values.Element<PropertyValue>(2).attributes = 0xFFFF;
    values.Element<PropertyValue>(2).value.SetInterface(Reference<XInterface>(peer.get()));

    MemoryMarshalStream out;
    WriteSequence(out, values);
    MemoryMarshalStream in = Reader(out);
    // The stream does not name the element type here, so back must have it before the read.
    Sequence back(PropertyValueType());
    ReadSequence(in, back);
    ASSERT_EQ(back.Length(), 3u);
    const PropertyValue& v0 = back.Element<PropertyValue>(0);
    const PropertyValue& v1 = back.Element<PropertyValue>(1);
    const PropertyValue& v2 = back.Element<PropertyValue>(2);
    UString s;
    double d = 0;
    Reference<XInterface> r;
    EXPECT_EQ(v0.name, UString(u"Title"));
    EXPECT_EQ(v0.type, StringType());
    EXPECT_TRUE(v0.value.GetString(s) && s == UString(u"x"));
    EXPECT_EQ(v1.handle, -7);
    EXPECT_TRUE(v1.value.GetDouble(d) && d == -0.5);
    EXPECT_EQ(v2.attributes, 0xFFFF);
    EXPECT_TRUE(v2.value.GetInterface(r));
    // Within one process the table hands back the very same object, not a copy of it.
    EXPECT_EQ(r.get(), static_cast<XInterface*>(peer.get()));
    // A record whose type was left unset comes back with a null type, not with the void type or a
    // guess from its value.
    EXPECT_TRUE(v1.value.Type() != VoidType() && v2.type == nullptr);
}

TEST_F(MarshalTest, ExceptionsCarryTheirMessage) {
    const NativeTypeDescription<AccessDeniedException> denied(TypeClass::Exception,
                                                              u"kelvarn.schedule.AccessDeniedException");
    RegisterType(&denied);
    const AccessDeniedException e(u"no rights");
    MemoryMarshalStream out;
    WriteAny(out, Any(&denied, &e));
    MemoryMarshalStream in = Reader(out);
    Any back;
    ReadAny(in, back);
    // Done before the ASSERT, which can leave the function early while the registry still points
    // at this local. The value in back goes on working, because the any holds the description
    // itself and not its name.
    UnregisterType(&denied);
    const AccessDeniedException* b = back.ValueAs<AccessDeniedException>(&denied);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Message(), UString(u"no rights"));
    // ExceptionIn finds the Exception inside the untyped value, so code that knows nothing but the
    // description can rethrow it with its own class.
    EXPECT_THROW(denied.ExceptionIn(back.Value())->Raise(), AccessDeniedException);
}

// Every prefix of a valid stream is a stream that ends early: each must be
// refused, never read past its end, and leave the target as it was.
TEST_F(MarshalTest, EveryTruncationIsRefused) {
    // Nests a struct and a boolean in a sequence of anys, so the cuts fall inside names, counts,
    // members and nested values alike.
    Any value;
    {
        Appointment a = MakeAppointment(u"cut", {1, 2}, 3);
        Sequence inner(AnyType(), 2);
        inner.Element<Any>(0).Set(&type, &a);
        inner.Element<Any>(1).SetBool(true);
        value.SetSequence(inner);
    }
    MemoryMarshalStream out;
    WriteAny(out, value);
    const std::vector<uint8_t>& bytes = out.Bytes();
    // Runs from the empty stream to one byte short of the whole, and leaves out the full length,
    // which is valid.
    for (size_t n = 0; n < bytes.size(); ++n) {
        MemoryMarshalStream in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n)));
        Any target;
        target.SetInt32(77);
        EXPECT_THROW(ReadAny(in, target), RbSystemException) << "prefix of " << n << " bytes";
        int32_t v = 0;
        EXPECT_TRUE(target.GetInt32(v) && v == 77);
    }
    // The one live struct is the copy inside value; structs half read before a failure must have
    // been destroyed on the way out.
    EXPECT_EQ(type.counts.Live(), 1);  // only the value written, nothing leaked by the failures
}

// Bytes of the in-memory form, written out so malformed input can be built.
std::vector<uint8_t> Count(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
// The count is in UTF-16 units, not bytes, and each unit follows with its high byte first. "any"
// takes ten bytes: 00 00 00 03, then 00 61 00 6E 00 79.
std::vector<uint8_t> Text(std::u16string_view s) {
    std::vector<uint8_t> b = Count(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) {
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
    }
    return b;
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The damaged streams share one outcome: RbSystemException and a target that is still void. The
// bytes are built by hand because the writer would not produce them.
TEST_F(MarshalTest, MalformedAnysAreRefused) {
    std::vector<uint8_t> deep;
    // An any of type "any" is followed by another any, so 200 names in a row make 200 levels, and
    // the closing "void" ends them properly. Depth is therefore the one thing wrong with this
    // stream.
    for (int i = 0; i < 200; ++i) deep = Join({deep, Text(u"any")});  // anys inside anys
    deep = Join({deep, Text(u"void")});

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A struct is a member count followed by its members, each with its type name. The registered
    // struct has three, so the counts 4 and 2 are both refused. The huge counts must be refused by
    // comparing them with what the stream can hold, not by trying to allocate them.
    const Case kCases[] = {
        {"unknown type", Join({Text(u"no.such.Type"), Count(0)})},
        {"boolean 2", Join({Text(u"boolean"), {2}})},
        {"string count past the data", Join({Text(u"string"), Count(0x7FFFFFFF), {0, 65}})},
        {"name count past the data", Count(0xFFFFFFFF)},
        {"sequence count past the data", Join({Text(u"[]long"), Count(1000), Count(1)})},
        {"huge sequence count", Join({Text(u"[]string"), Count(0xFFFFFFFF)})},
        {"huge void sequence count", Join({Text(u"[]void"), Count(0xFFFFFFFF)})},
        {"struct with too many members", Join({Text(u"test.MarshalAppointment"), Count(4)})},
        {"struct with too few members", Join({Text(u"test.MarshalAppointment"), Count(2), Text(u"string"),
                                              Text(u"t"), Text(u"[]long"), Count(0)})},
        {"interface entry not in the table", Join({Text(u"kelvarn.rox.XInterface"), Count(0)})},
        {"nesting too deep", deep},
        {"deep sequence type name", Join({Text(u"[][][][][][][][][][][][][][][][][][]long"), Count(0)})},
    };
    for (const Case& c : kCases) {
        MemoryMarshalStream in(c.bytes);
        Any target;
        EXPECT_THROW(ReadAny(in, target), RbSystemException) << c.what;
        EXPECT_TRUE(target.IsVoid()) << c.what;
    }
    // The struct rows fail after reading has begun, so this also covers a struct given up halfway.
    EXPECT_EQ(type.counts.Live(), 0);
}

// Void elements take no bytes, so 1 KB of sequences of void sequences once
// cost 2^24 steps per inner count. Their counts meet a fixed cap, and every
// element read counts against the stream's budget.
TEST_F(MarshalTest, VoidElementsAreBoundedByACapAndTheStreamBudget) {
    constexpr uint32_t kOuter = 250;
    auto nested = [&](uint32_t innerCount) {
        std::vector<uint8_t> bytes = Join({Text(u"[][]void"), Count(kOuter)});
        for (uint32_t i = 0; i < kOuter; ++i) bytes = Join({bytes, Count(innerCount)});
        return bytes;
    };
    // 20 bytes for the name (a 4-byte count and eight 2-byte units), 4 for the outer count and 250
    // times 4 for the inner counts make 1024.
    ASSERT_EQ(nested(0).size(), 1024u);

    {
        MemoryMarshalStream in(nested(0xFFFFFF));
        Any target;
        EXPECT_THROW(ReadAny(in, target), RbSystemException);
        // The first inner count is already above the cap and must be refused before its elements
        // are stepped through, so the steps cannot exceed those of the outer sequence.
        EXPECT_LE(in.ElementSteps(), kOuter);
        EXPECT_TRUE(target.IsVoid());
    }
    // One step for each of the 250 outer elements, plus a full cap of void elements inside each of
    // them.
    const uint64_t allAtTheCap = kOuter + uint64_t{kOuter} * MarshalStream::kMaxEmptyElements;
    {
        MemoryMarshalStream in(nested(MarshalStream::kMaxEmptyElements));
        Any back;
        ReadAny(in, back);
        EXPECT_EQ(in.ElementSteps(), allAtTheCap);
        const Sequence* outer = back.ValueAs<Sequence>(VoidType()->SequenceType()->SequenceType());
        ASSERT_NE(outer, nullptr);
        ASSERT_EQ(outer->Length(), kOuter);
        EXPECT_EQ(outer->Element<Sequence>(kOuter - 1).Length(), MarshalStream::kMaxEmptyElements);
    }
    {
        MemoryMarshalStream in(nested(MarshalStream::kMaxEmptyElements));
        // Each inner count is allowed when taken alone; it is their sum that passes half the
        // total. The budget therefore has to run across the whole stream instead of starting
        // afresh for each sequence.
        const uint64_t limit = allAtTheCap / 2;
        in.SetElementStepLimit(limit);
        Any target;
        EXPECT_THROW(ReadAny(in, target), RbSystemException);
        EXPECT_LE(in.ElementSteps(), limit);
        EXPECT_TRUE(target.IsVoid());
    }
}

TEST_F(MarshalTest, AWrongMemberTypeFromAPeerIsIgnored) {
    // A struct whose sequence member arrives as a sequence of strings: the
    // member keeps its own element type instead of taking the strings.
    const std::vector<uint8_t> bytes = Join({Text(u"test.MarshalAppointment"), Count(3), Text(u"string"),
                                             Text(u"t"), Text(u"[]string"), Count(1), Text(u"x"),
                                             Text(u"long"), Count(5)});
    MemoryMarshalStream in(bytes);
    Any back;
    ReadAny(in, back);
    const Appointment* a = back.ValueAs<Appointment>(&type);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->slots.ElementType(), Int32Type());
    EXPECT_TRUE(a->slots.IsEmpty());
    EXPECT_EQ(a->title, UString(u"t"));
    // The member after the mismatched one still reads as 5, so the unwanted strings were consumed
    // in full and the stream stayed in step.
    EXPECT_EQ(a->id, 5);
}

struct Stamp {
    int32_t seconds = 0;
};

// A struct with a wire form of its own: four bytes, no member list.
class StampType : public NativeTypeDescription<Stamp> {
public:
    StampType() : NativeTypeDescription(TypeClass::Struct, u"test.Stamp") {}
    // Writes the value itself and returns true to say so. The size check in the test below shows
    // that no member count or names are added.
    bool Marshal(MarshalStream& s, const void* v) const override {
        s.WriteInt32(static_cast<const Stamp*>(v)->seconds);
        return true;
    }
    // Must read exactly the four bytes that Marshal wrote, since the next element starts right
    // behind them.
    bool Unmarshal(MarshalStream& s, void* v) const override {
        static_cast<Stamp*>(v)->seconds = s.ReadInt32();
        return true;
    }
};

TEST(MarshalHooks, AStructMayWriteItsOwnWireForm) {
    const StampType type;
    Sequence stamps(&type, 2);
    // Setting the second stamp and leaving the first at 0 shows that the reader moves on by one
    // stamp between elements.
    stamps.Element<Stamp>(1).seconds = 86399;
    MemoryMarshalStream out;
    WriteSequence(out, stamps);
    EXPECT_EQ(out.Bytes().size(), 4u + 2 * 4u);  // count, then four bytes a stamp
    MemoryMarshalStream in(out.Bytes());
    Sequence back(&type);
    ReadSequence(in, back);
    ASSERT_EQ(back.Length(), 2u);
    EXPECT_EQ(back.Element<Stamp>(1).seconds, 86399);
}

// A marshaller is a pair of functions kept under a sequence type's name. They take the list as an
// untyped pointer, so the name alone ties them to the list's real type, and both must cast to the
// same one.
TEST(SequenceMarshallers, RegisteredByNameAndUsedForOwnLists) {
    using List = std::vector<int32_t>;
    const UString name = u"[]test.IntList";
    // Goes through a temporary Sequence, so the bytes are the ordinary form of a sequence of
    // 32-bit integers.
    auto writer = [](MarshalStream& s, const void* list) {
        const List& l = *static_cast<const List*>(list);
        Sequence seq(Int32Type(), l.data(), l.size());
        WriteSequence(s, seq);
    };
    auto reader = [](MarshalStream& s, void* list) {
        Sequence seq(Int32Type());
        ReadSequence(s, seq);
        List& l = *static_cast<List*>(list);
        // Appends without clearing first, so the caller has to pass an empty list to get back
        // exactly what was sent.
        for (size_t i = 0; i < seq.Length(); ++i) l.push_back(seq.Element<int32_t>(i));
    };
    EXPECT_TRUE(RegisterSequenceMarshaller(name, writer, reader));
    // A taken name is refused instead of replaced, and half a pair is refused as well, so a
    // registered name can be both written and read.
    EXPECT_FALSE(RegisterSequenceMarshaller(name, writer, reader));
    EXPECT_FALSE(RegisterSequenceMarshaller(u"[]test.Half", writer, nullptr));

    const List sent{3, 1, 4, 1, 5};
    MemoryMarshalStream out;
    EXPECT_TRUE(MarshalSequence(name, out, &sent));
    MemoryMarshalStream in(out.Bytes());
    List received;
    EXPECT_TRUE(UnmarshalSequence(name, in, &received));
    EXPECT_EQ(received, sent);

    // An unregistered name is reported by a false return, not by an exception.
    EXPECT_FALSE(MarshalSequence(u"[]test.Unknown", out, &sent));
    // The registry outlives this test, so the name is removed here; a second removal finds nothing
    // and returns false.
    EXPECT_TRUE(UnregisterSequenceMarshaller(name));
    EXPECT_FALSE(UnregisterSequenceMarshaller(name));
    EXPECT_FALSE(UnmarshalSequence(name, in, &received));
}

}  // namespace
