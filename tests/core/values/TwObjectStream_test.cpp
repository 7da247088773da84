// The object stream forms: golden bytes of the full and change forms, the
// header forms, every basic type, nested objects and lists, the protected
// form and its key, old 8-bit texts, and malformed input, which must leave
// the object being read untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwClassDefinitionSource.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "object_test_support.h"
#include "platform/tools/memory_stream.h"

using namespace object_test;
using values_test::Bytes;
using values_test::Hex;

namespace {

// One property of every basic type, an optional and a list.
struct TestAllTypes : TwStruct<TestAllTypes> {
    static constexpr const char16_t* kClassName = u"TestStreamAllTypes";
    static constexpr uint32_t kClassVersion = 2;
    // The table rows hold plain function addresses, so a type that takes an argument needs a small
    // function of its own to name it. The element type here must agree with the one the Numbers
    // member is constructed with.
    static TwNamedObject* Int32List() { return GetSequenceType(GetInt32Type()); }
    static TwStructTable<TestAllTypes> Properties() {
        // Row order sets the property handles, from 0 for Bool to 15 for Numbers, and the forms
        // identify or order values by handle. Moving a row therefore changes the bytes written for
        // this class.
        static constexpr std::array rows{
            TwStructMember<&TestAllTypes::Bool>(u"Bool", &GetBoolType),
            TwStructMember<&TestAllTypes::I16>(u"I16", &GetInt16Type),
            TwStructMember<&TestAllTypes::U16>(u"U16", &GetUInt16Type),
            TwStructMember<&TestAllTypes::U32>(u"U32", &GetUInt32Type),
            TwStructMember<&TestAllTypes::I32>(u"I32", &GetInt32Type),
            TwStructMember<&TestAllTypes::Dbl>(u"Dbl", &GetDoubleType),
            TwStructMember<&TestAllTypes::At>(u"At", &GetTimeType),
            TwStructMember<&TestAllTypes::Day>(u"Day", &GetDateType),
            TwStructMember<&TestAllTypes::Str>(u"Str", &GetStringType),
            TwStructMember<&TestAllTypes::Dur>(u"Dur", &GetDurationType),
            TwStructMember<&TestAllTypes::Any>(u"Any", &GetAnyType),
            TwStructMember<&TestAllTypes::Text>(u"Text", &GetUStringType),
            TwStructMember<&TestAllTypes::Split>(u"Split", &GetSplitUStringType),
            TwStructMember<&TestAllTypes::When>(u"When", &GetDateTimeType),
            TwStructMember<&TestAllTypes::Maybe>(u"Maybe", &OptionalUString),
            TwStructMember<&TestAllTypes::Numbers>(u"Numbers", &Int32List),
        };
        return rows;
    }

    uint8_t Bool = 0;
    int16_t I16 = 0;
    uint16_t U16 = 0;
    uint32_t U32 = 0;
    int32_t I32 = 0;
    double Dbl = 0;
    // Member initialisers ask the installed clock each time an object is made, so two fresh
    // objects can differ in At, Day and When. Tests that compare objects must compare against a
    // clone or a written sample, not against another fresh object.
    tools::Time At = tools::Time::Now();
    tools::Date Day = tools::Date::Today();
    tools::String Str;
    int32_t Dur = 0;
    TwValueHolder Any;
    binding::UString Text;
    binding::UString Split;
    tools::DateTime When = tools::DateTime::Now();
    TwOptionalMember<binding::UString, GetUStringType> Maybe;
    TwValueList Numbers{GetInt32Type()};
};

// A protected text between two plain ones.
struct TestGuarded : TwStruct<TestGuarded> {
    static constexpr const char16_t* kClassName = u"TestStreamGuarded";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TestGuarded> Properties() {
        // Before, Secret and After get handles 0, 1 and 2. ProtectedValuesAreFramedAndScrambled
        // walks the bytes by hand and expects handle 2 first, then 1, then 0, so a new or moved
        // row here has to be followed there.
        static constexpr std::array rows{
            TwStructMember<&TestGuarded::Before>(u"Before", &GetUStringType),
            TwStructMember<&TestGuarded::Secret>(u"Secret", &GetUStringType, TwPropertyFlags::kProtected),
            TwStructMember<&TestGuarded::After>(u"After", &GetUStringType),
        };
        return rows;
    }

    binding::UString Before;
    binding::UString Secret;
    binding::UString After;
};

// A tree: objects nested through a list of their own class. Written in the
// raw form (its own descriptor, parent and GetClass): TwStruct makes a
// descriptor after those of its row types, and here a row type is the class
// itself.
struct TestNode : TwObject {
    static constexpr const char16_t* kClassName = u"TestStreamNode";
    static constexpr uint32_t kClassVersion = 1;
    using ParentStruct = void;
    // The function-local static makes one descriptor for the class on first use, so its address
    // serves as the class's identity, as in CountingSource::RegisterClass. GetClass hands out the
    // same descriptor, but passes it through Initialized first.
    static TwObjectClass* StaticDescriptor() {
        static TwStructClass<TestNode> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<TestNode>> Properties() {
        // The rows are static because the returned span merely points at them. The entry for
        // Children stores the address of TwStructSequenceType<TestNode> and does not call it, so
        // building the table does not follow the class back into itself.
        static constexpr std::array rows{
            TwStructMember<&TestNode::Name>(u"Name", &GetUStringType),
            TwStructMember<&TestNode::Children>(u"Children", &TwStructSequenceType<TestNode>),
        };
        return rows;
    }
    TwObjectClass* GetClass() const override { return Initialized(StaticDescriptor()); }

    binding::UString Name;
    TwStructList<TestNode> Children;
};

// Clock-dependent defaults: its own date, time and date-time, LastModified
// from the container part, and an inline object holding a date-time.
struct TestStamped : TwStruct<TestStamped, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TestStreamStamped";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TestStamped> Properties() {
        static constexpr std::array rows{
            TwStructMember<&TestStamped::Day>(u"Day", &GetDateType),
            TwStructMember<&TestStamped::At>(u"At", &GetTimeType),
            TwStructMember<&TestStamped::When>(u"When", &GetDateTimeType),
            TwStructMember<&TestStamped::Inner>(u"Inner", &TwStructType<TestAllTypes>),
            TwStructMember<&TestStamped::Name>(u"Name", &GetUStringType),
        };
        return rows;
    }

    tools::Date Day = tools::Date::Today();
    tools::Time At = tools::Time::Now();
    tools::DateTime When = tools::DateTime::Now();
    // The inline object brings a second set of clock defaults one level down.
    // ClockDefaultsSurviveAReload checks these too, since a change form that looked at the outer
    // members alone would lose them.
    TestAllTypes Inner;
    binding::UString Name;
};

// A list of dates and an optional date: values a read makes and fills.
struct TestDays : TwStruct<TestDays> {
    static constexpr const char16_t* kClassName = u"TestStreamDays";
    static constexpr uint32_t kClassVersion = 1;
    // Both helpers compose a type out of the date type, so that a read has to make a new date for
    // a list entry or for an optional that was unset, besides filling dates that already exist.
    static TwNamedObject* DateList() { return GetSequenceType(GetDateType()); }
    static TwNamedObject* OptionalDate() { return GetOptionalType(GetDateType()); }
    static TwStructTable<TestDays> Properties() {
        static constexpr std::array rows{
            TwStructMember<&TestDays::Days>(u"Days", &DateList),
            TwStructMember<&TestDays::Until>(u"Until", &OptionalDate),
        };
        return rows;
    }

    TwValueList Days{GetDateType()};
    TwOptionalMember<tools::Date, GetDateType> Until;
};

// Runs the writer on a new memory stream and copies the bytes out, so that the result outlives the
// stream. The check is an EXPECT because the fatal ASSERT macros cannot be used in a function that
// returns a value.
std::vector<uint8_t> Written(const std::function<void(tools::Stream&)>& write) {
    tools::MemoryStream out;
    write(out);
    EXPECT_TRUE(out.Good());
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
}

// The two helpers turn the stream's write calls into functions of one signature, which lets kForms
// hold them as plain pointers. A refused write shows up as a test failure inside the helper, so
// callers need not check for it.
std::vector<uint8_t> FullForm(const TwObject& object) {
    return Written([&](tools::Stream& s) { EXPECT_TRUE(TwObjectStream::Write(object, s)); });
}

std::vector<uint8_t> ChangeForm(const TwObject& object) {
    return Written([&](tools::Stream& s) { EXPECT_TRUE(TwObjectStream::WriteChanges(object, s)); });
}

std::string Hex(const std::vector<uint8_t>& bytes) { return values_test::Hex(bytes.data(), bytes.size()); }

// The two forms, to run one check over both.
struct FormCase {
    const char* name;
    std::vector<uint8_t> (*write)(const TwObject&);
    bool (*read)(TwObject&, tools::Stream&);
};
// Several tests pick a form by position: index 0 must stay the full form and index 1 the change
// form. MalformedCountsHandlesAndLengthsAreRefused, for one, selects with changes ? 1 : 0.
const FormCase kForms[] = {
    {"full", &FullForm, &TwObjectStream::Read},
    {"changes", &ChangeForm, &TwObjectStream::ReadChanges},
};

// Besides reading, this holds every caller to one rule: the returned result and the state of the
// stream must agree. The error is copied out before the local stream goes away. Bytes left over
// after a successful read are not checked.
bool ReadBytes(const FormCase& form, TwObject& object, const std::vector<uint8_t>& bytes,
               tools::StreamError* error = nullptr) {
    tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const bool ok = form.read(object, in);
    if (error != nullptr) *error = in.GetError();
    EXPECT_EQ(ok, in.Good());
    return ok;
}

// The numbers are picked to expose a wrong width or sign: 65000 does not fit a signed 16-bit
// value, whose top is 32767, and 4000000000 does not fit a signed 32-bit one, whose top is
// 2147483647. The plain members also differ from their zero or empty defaults, so the change form
// has to write them.
TestAllTypes AllTypesSample() {
    TestAllTypes t;
    t.Bool = 1;
    t.I16 = -300;
    t.U16 = 65000;
    t.U32 = 4000000000u;
    t.I32 = -123456;
    t.Dbl = 2.5;
    t.At = tools::Time(7, 30, 15);
    t.Day = tools::Date(1999, 12, 31);
    t.Str = tools::String("eight-bit");
    t.Dur = -3600;
    t.Any = values_test::Int32(42);
    // A letter with an accent and the euro sign make the text longer in an encoded form than in
    // characters, so a mix-up of the two lengths would show in the round trip.
    t.Text = U(u"caf\u00e9 \u20ac");
    t.Split = U(u"a, b");
    t.When = tools::DateTime(tools::Date(2001, 2, 3), tools::Time(4, 5, 6));
    t.Maybe.Set(U(u"maybe"));
    // Inserting at Count() appends, so the list keeps the order 1, -2, 3. The list takes the
    // address of a value of its element type, which is why v must be an int32_t.
    for (int32_t v : {1, -2, 3}) t.Numbers.Insert(t.Numbers.Count(), &v);
    return t;
}

// Fills the members unevenly on purpose of coverage: the middle tag is empty, the first
// participant has a name alone and the second a ResourceUid alone. A reader that drops empty
// entries or carries a value over from one entry to the next fails the comparison.
TestItem ItemSample() {
    TestItem item;
    item.Uid = U(u"item-1");
    item.Priority = 3;
    item.Owner.ResourceUid = U(u"r1");
    item.Owner.Name = U(u"Owner");
    for (const char16_t* tag : {u"red", u"", u"blue"}) {
        binding::UString t(tag);
        item.Tags.Insert(item.Tags.Count(), &t);
    }
    TestOwner* p = item.Participants.Append();
    p->Name = U(u"Ann");
    p = item.Participants.Append();
    p->ResourceUid = U(u"r2");
    item.Note.Set(U(u"note"));
    item.Secret = U(u"s3cret");
    item.Hidden = U(u"hidden");
    item.Password = U(u"pw");
    item.Private = U(u"mine");
    // Scratch is not stored, yet it gets a value here. That lets the round-trip test see that it
    // stays empty in the object read back.
    item.Scratch = U(u"scratch");
    return item;
}

class FixedClock final : public tools::Clock {
public:
    explicit FixedClock(tools::DateTime now) : now_(now) {}
    void Set(tools::DateTime now) { now_ = now; }
    // Local and UTC time are the same value here, so a default gives the same result whichever of
    // the two it is taken from.
    tools::DateTime Now() const override { return now_; }
    tools::DateTime NowUtc() const override { return now_; }

private:
    tools::DateTime now_;
};

// No definition source in these tests unless one says otherwise: objects of
// another version have no definition.
class TwObjectStreamTest : public ::testing::Test {
protected:
    // The definition source and the protection key are shared by the whole process, so each test
    // starts by putting both back to a known state, whatever ran before it.
    void SetUp() override {
        SetTwClassDefinitionSource(nullptr);
        TwObjectStream::ResetProtectionKey();
    }
    // Runs even when an ASSERT has left the test body early. Tests install sources and clocks that
    // are local variables of that body, so the pointers to them must not stay installed for the
    // next test.
    void TearDown() override {
        SetTwClassDefinitionSource(nullptr);
        TwObjectStream::ResetProtectionKey();
        tools::ResetClock();
    }
};

// A definition source that knows version 6 of TestSmall (B and C only) and
// notes what the stream asks of it.
class FakeDefinitionSource final : public TwClassDefinitionSource {
public:
    // The order of the calls gives B handle 0 and C handle 1, which differs from the handles 1 and
    // 2 they have in TestSmall. A read of a version 6 object must therefore match properties by
    // name and cannot reuse the handle.
    FakeDefinitionSource() {
        EXPECT_NE(old.AddProperty(U(u"B"), GetInt32Type()), TwGenericObjectClass::kRefused);
        EXPECT_NE(old.AddProperty(U(u"C"), GetUStringType()), TwGenericObjectClass::kRefused);
    }
    // The request is noted before it is answered, so lookups that find nothing are counted as
    // well. The class returned is a member of this source, which must stay alive as long as
    // anything uses that class.
    TwGenericObjectClass* FindBuiltClass(const binding::UString& name, uint32_t version) override {
        asked.emplace_back(Narrow(name), version);
        return name == U(TestSmall::kClassName) && version == 6 ? &old : nullptr;
    }
    // Returning true tells the stream that the class is taken, after which it is not handed over
    // again during this installation. ASourceHearsOfEachClassOncePerInstallation covers the answer
    // false.
    bool RegisterClass(TwObjectClass* cls) override {
        registered.push_back(cls);
        return true;
    }

    TwGenericObjectClass old{U(TestSmall::kClassName), 6};
    std::vector<std::pair<std::string, uint32_t>> asked;
    std::vector<TwObjectClass*> registered;
};

TEST_F(TwObjectStreamTest, FullFormGoldenBytes) {
    // The sample holds A = 0x0102, B = -2 and C = hi. Values run from the highest handle down: C
    // as 00 02 68 69, B as FE FF FF FF and A as 02 01, with the low byte of each number first. The
    // count takes two bytes, which makes 20 bytes in all.
    const TestSmall small = SmallSample();
    // Header (7 | bit 31, marker 1), stored count 3, then handles 2, 1, 0;
    // the not-stored Scratch is left out.
    EXPECT_EQ(Hex(FullForm(small)), "07 00 00 80 01 00 00 00 03 00 00 02 68 69 FE FF FF FF 02 01");

    TestSmall back;
    // A value is put into the not-stored property first, because an empty one could not show
    // whether the read had reset it.
    back.Scratch = U(u"untouched");
    ASSERT_TRUE(ReadBytes(kForms[0], back, FullForm(small)));
    EXPECT_EQ(back.A, 0x0102);
    EXPECT_EQ(back.B, -2);
    EXPECT_EQ(Narrow(back.C), "hi");
    EXPECT_EQ(Narrow(back.Scratch), "untouched");
}

TEST_F(TwObjectStreamTest, ChangeFormGoldenBytes) {
    // An object at its defaults has no changes, so the header is followed at once by FF FF, the
    // mark that ends the list of handles.
    const TestSmall defaults;
    EXPECT_EQ(Hex(ChangeForm(defaults)), "07 00 00 80 01 00 00 00 FF FF");

    TestSmall changed;
    // B differs from its default and gives 01 00 for its handle, then FE FF FF FF for -2. Scratch
    // differs too but adds nothing, since the not-stored flag counts before the comparison
    // matters. The last FF FF is the end mark.
    changed.B = -2;
    changed.Scratch = U(u"never written");
    EXPECT_EQ(Hex(ChangeForm(changed)), "07 00 00 80 01 00 00 00 01 00 FE FF FF FF FF FF");

    // Against an explicit base, only what differs from it is written.
    TestSmall base = SmallSample();
    TestSmall object = SmallSample();
    // B and C also differ from the class defaults here, but they equal the base, so A is the one
    // property written: handle 00 00, value 09 00, end mark FF FF.
    object.A = 9;
    const auto bytes = Written([&](tools::Stream& s) { EXPECT_TRUE(TwObjectStream::WriteChanges(object, base, s)); });
    EXPECT_EQ(Hex(bytes), "07 00 00 80 01 00 00 00 00 00 09 00 FF FF");

    TestSmall back;
    ASSERT_TRUE(ReadBytes(kForms[1], back, ChangeForm(defaults)));
    EXPECT_TRUE(back.Equals(defaults));
}

TEST_F(TwObjectStreamTest, WriteChangesRefusesABaseOfAnotherClass) {
    const TestSmall small;
    const TestGuarded other;
    tools::MemoryStream out;
    // The refusal has to come before the header is written. The length of 0 checks this, since a
    // header alone would already leave 8 bytes in the stream.
    EXPECT_FALSE(TwObjectStream::WriteChanges(small, other, out));
    EXPECT_EQ(out.GetError(), tools::StreamError::WriteFailed);
    EXPECT_EQ(out.GetLength(), 0u);
}

TEST_F(TwObjectStreamTest, HeaderForms) {
    struct Case {
        const char* bytes;
        bool ok;
        uint32_t version;
        uint32_t streamVersion;
    };
    // Bit 31 of the first word says that a marker word follows, and the other 31 bits are the
    // version, so FF FF FF FF gives 0x7FFFFFFF. Markers 0 and 1 select the old and the current
    // stream version, and marker 2 is refused. The last two rows end inside the marker and inside
    // the first word.
    const Case cases[] = {
        {"07 00 00 80 01 00 00 00", true, 7, kTwStreamVersionCurrent},
        {"07 00 00 80 00 00 00 00", true, 7, kTwStreamVersionOld},
        {"07 00 00 00", true, 7, kTwStreamVersionOld},  // oldest form: no marker
        {"FF FF FF FF 01 00 00 00", true, 0x7FFFFFFF, kTwStreamVersionCurrent},
        {"07 00 00 80 02 00 00 00", false, 0, 0},
        {"07 00 00 80 01 00", false, 0, 0},
        {"07 00", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto bytes = Bytes(c.bytes);
        tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // A version is set beforehand so that the check further down sees what the header read
        // leaves on the stream, and not the default of a new stream.
        in.SetVersion(1);
        uint32_t version = 0;
        EXPECT_EQ(TwObjectStream::ReadObjectHeader(in, version), c.ok) << c.bytes;
        EXPECT_EQ(in.Good(), c.ok) << c.bytes;
        // After a refused header neither the version nor the stream version is promised, so the
        // zeros in those rows are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(version, c.version) << c.bytes;
        EXPECT_EQ(in.GetVersion(), c.streamVersion) << c.bytes;
    }
    // 199809307 is 0x0BE8D91B. With bit 31 set it becomes 0x8BE8D91B, and low byte first that is
    // 1B D9 E8 8B, followed by marker 1.
    EXPECT_EQ(Hex(Written([](tools::Stream& s) { TwObjectStream::WriteObjectHeader(s, 199809307); })),
              "1B D9 E8 8B 01 00 00 00");
}

TEST_F(TwObjectStreamTest, OldStreamsReadEightBitTexts) {
    // The same body under the oldest header and under marker 0: texts are the
    // tools library's 8-bit form, a 16-bit length and Windows-1252 bytes.
    for (const char* header : {"07 00 00 00", "07 00 00 80 00 00 00 00"}) {
        // The body is count 3, then the text as length 02 00 and bytes E9 41, then B and A as in
        // the current form. E9 is the accented e in Windows-1252, so a reader that took the bytes
        // for the current text form would fail or give another text.
        const auto bytes = Bytes(std::string(header) + " 03 00 02 00 E9 41 FE FF FF FF 02 01");
        TestSmall back;
        ASSERT_TRUE(ReadBytes(kForms[0], back, bytes)) << header;
        EXPECT_EQ(back.C, U(u"\u00e9A")) << header;
        EXPECT_EQ(back.B, -2);
        EXPECT_EQ(back.A, 0x0102);
    }
}

TEST_F(TwObjectStreamTest, EveryBasicTypeRoundTripsInBothForms) {
    const TestAllTypes sample = AllTypesSample();
    for (const FormCase& form : kForms) {
        TestAllTypes back;
        ASSERT_TRUE(ReadBytes(form, back, form.write(sample))) << form.name;
        EXPECT_TRUE(back.Equals(sample)) << form.name;
        // Property by property, so a failure names the type.
        for (uint16_t h = 0; h < sample.GetClass()->GetPropertyCount(); ++h) {
            const TwPropertyDescriptor& d = *sample.GetClass()->GetPropertyDescriptor(h);
            EXPECT_TRUE(d.GetType()->Equals(d.MemberOf(sample), d.MemberOf(back)))
                << form.name << " " << Narrow(d.GetName());
        }
    }
}

TEST_F(TwObjectStreamTest, NestedObjectsAndListsRoundTrip) {
    const TestItem sample = ItemSample();
    for (const FormCase& form : kForms) {
        TestItem back;
        ASSERT_TRUE(ReadBytes(form, back, form.write(sample))) << form.name;
        EXPECT_EQ(back.Participants.Count(), 2);
        EXPECT_EQ(Narrow(back.Participants.At(1)->ResourceUid), "r2");
        EXPECT_EQ(Narrow(back.Owner.Name), "Owner");
        EXPECT_EQ(back.Tags.Count(), 3);
        EXPECT_EQ(Narrow(back.Password), "pw");
        EXPECT_TRUE(back.Scratch.IsEmpty()) << "not stored";
        // Scratch never travels through the stream, so it is brought level by hand before the
        // whole objects are compared.
        back.Scratch = sample.Scratch;
        EXPECT_TRUE(back.Equals(sample)) << form.name;
    }
    // A nested object carries its own header.
    const auto bytes = FullForm(sample);
    // The owner written alone must appear as one unbroken run of bytes inside the item. That holds
    // only if the nested object is written in the same full form, header included, as an outermost
    // one.
    const auto owner = FullForm(sample.Owner);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), owner.begin(), owner.end()), bytes.end());
}

// The long texts of an object read in one piece lie in one block, back to
// back, whichever way the read went; a copy of one outlives the object.
TEST_F(TwObjectStreamTest, TextsOfAReadObjectShareOneBlock) {
    // The texts the test measures are replaced by longer ones, since the rule about the shared
    // block concerns long texts. Short ones left in the sample, such as r1, are not part of the
    // sum below.
    TestItem sample = ItemSample();
    sample.Uid = U(u"uid of the sample item");
    sample.Owner.Name = U(u"owner's long name");
    sample.Participants.At(0)->Name = U(u"first participant");
    const binding::UString tag(u"a tag of some length");
    sample.Tags.Insert(0, &tag);
    sample.Note.Set(U(u"an optional note"));
    sample.Secret = U(u"a protected secret");
    sample.Scratch = binding::UString();  // not stored
    for (const FormCase& form : kForms) {
        for (bool fresh : {true, false}) {
            SCOPED_TRACE(std::string(form.name) + (fresh ? " fresh" : " over values"));
            auto back = std::make_unique<TestItem>();
            // One value that differs from the defaults is enough to send the read through a copy
            // of the object and not straight into it, so the second pass covers the other route to
            // the same layout.
            if (!fresh) back->Uid = U(u"a value before the read");
            ASSERT_TRUE(ReadBytes(form, *back, form.write(sample)));
            ASSERT_TRUE(back->Equals(sample));
            const std::vector<const binding::UString*> texts = {
                &back->Uid, &back->Owner.Name, &back->Participants.At(0)->Name,
                static_cast<const binding::UString*>(back->Tags[0]), back->Note.Get(), &back->Secret};
            // Finds the lowest start and the highest end of the six texts, without assuming the
            // order they lie in. If they are back to back, the span equals the sum of their
            // lengths plus one closing unit each: 23 + 18 + 18 + 21 + 17 + 19 = 116. A gap, or one
            // text in another block, breaks the equality.
            const char16_t* first = texts[0]->Data();
            const char16_t* end = first;
            size_t units = 0;
            for (const binding::UString* text : texts) {
                first = std::min(first, text->Data());
                end = std::max(end, text->Data() + text->Length() + 1);
                units += static_cast<size_t>(text->Length()) + 1;
            }
            EXPECT_EQ(static_cast<size_t>(end - first), units);
            // The object is held by pointer so that it can be destroyed while this copy lives on.
            // The text and its hash must still be right afterwards, which requires the copy to
            // keep its characters alive by itself.
            const binding::UString note = *back->Note.Get();
            back.reset();
            EXPECT_EQ(note, U(u"an optional note"));
            EXPECT_EQ(note.Hash(), U(u"an optional note").Hash());
        }
    }
}

TEST_F(TwObjectStreamTest, MayHoldTextFollowsOptionalsListsAndObjects) {
    struct Case {
        const char* name;
        TwNamedObject* type;
        bool holds;
    };
    // In the names a question mark stands for an optional and square brackets for a list. The
    // answer comes from the innermost types: an any counts as holding text because its type is not
    // known beforehand, while a list of optional dates does not. TestNode contains itself, so the
    // walk also has to come to an end there.
    const Case cases[] = {
        {"UString", GetUStringType(), true},
        {"TwSplitUString", GetSplitUStringType(), true},
        {"TwAny", GetAnyType(), true},
        {"INT32", GetInt32Type(), false},
        {"?UString", GetOptionalType(GetUStringType()), true},
        {"?Date", GetOptionalType(GetDateType()), false},
        {"[]UString", GetSequenceType(GetUStringType()), true},
        {"[]?Date", GetSequenceType(GetOptionalType(GetDateType())), false},
        {"dates only", TestDays::Class(), false},
        {"texts inside", TestItem::Class(), true},
        {"a tree of itself", TestNode::StaticDescriptor(), true},
    };
    for (const Case& c : cases) {
        // Starts as false so that the check after the call proves the function set it. It is
        // expected to be true for each of these types, including those that hold no text.
        bool lasting = false;
        EXPECT_EQ(TwObjectStream::MayHoldText(c.type, lasting), c.holds) << c.name;
        EXPECT_TRUE(lasting) << c.name;
    }
}

TEST_F(TwObjectStreamTest, ProtectedValuesAreFramedAndScrambled) {
    TestGuarded g;
    g.Before = U(u"before");
    g.Secret = U(u"top secret");
    g.After = U(u"after");
    // The unscrambled form of the secret, used twice below: its size must equal the framed length,
    // and its bytes must differ from the scrambled ones.
    const auto plainSecret = Written([&](tools::Stream& s) { WriteUString(s, g.Secret); });

    for (const FormCase& form : kForms) {
        const auto bytes = form.write(g);
        // A plain reader that knows nothing of the key skips n bytes and stays
        // in step with the values after it.
        tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // The header is skipped here and not read, so the stream version that ReadObjectHeader
        // would have set must be set by hand before any text is read.
        in.SetVersion(kTwStreamVersionCurrent);
        // The full form has 8 header bytes and a 2-byte count before its first value, while the
        // change form goes straight from the header to the first handle. Hence the offsets 10 and
        // 8.
        in.Seek(form.read == &TwObjectStream::Read ? 10 : 8);
        const bool changes = form.read != &TwObjectStream::Read;
        uint16_t handle = 0;
        binding::UString text;
        // The change form puts a handle before each value, and the full form relies on the order
        // alone. Values come in falling order of handle, so After (2) is met first, then Secret
        // (1), then Before (0).
        if (changes) {
            ASSERT_TRUE(in.ReadUInt16(handle) && handle == 2);
        }
        ASSERT_TRUE(ReadUString(in, text));
        EXPECT_EQ(Narrow(text), "after");
        if (changes) {
            ASSERT_TRUE(in.ReadUInt16(handle) && handle == 1);
        }
        // A protected value is a 32-bit byte count followed by that many scrambled bytes. The
        // count itself is readable without the key, which is what lets a reader step over the
        // value.
        uint32_t n = 0;
        ASSERT_TRUE(in.ReadUInt32(n));
        EXPECT_EQ(n, plainSecret.size()) << form.name;
        std::vector<uint8_t> scrambled(n);
        ASSERT_EQ(in.ReadBytes(scrambled.data(), n), n);
        EXPECT_NE(scrambled, plainSecret) << form.name;
        if (changes) {
            ASSERT_TRUE(in.ReadUInt16(handle) && handle == 0);
        }
        ASSERT_TRUE(ReadUString(in, text));
        EXPECT_EQ(Narrow(text), "before") << form.name;

        TestGuarded back;
        ASSERT_TRUE(ReadBytes(form, back, bytes)) << form.name;
        EXPECT_TRUE(back.Equals(g)) << form.name;
    }
}

TEST_F(TwObjectStreamTest, ProtectionKeyIsASetting) {
    EXPECT_EQ(TwObjectStream::GetProtectionKey().size(), 5u);
    // An empty key is refused with false, and the key in use stays as it was, as the next write
    // depends on it.
    EXPECT_FALSE(TwObjectStream::SetProtectionKey(""));

    TestGuarded g;
    g.Secret = U(u"top secret");
    const auto withDefault = FullForm(g);
    // The key is read at the time of each write and each read, so the same object gives different
    // bytes before and after this call, and a reader must have the key that was set for the write.
    ASSERT_TRUE(TwObjectStream::SetProtectionKey("other"));
    EXPECT_EQ(TwObjectStream::GetProtectionKey(), "other");
    const auto withOther = FullForm(g);
    EXPECT_NE(withDefault, withOther);
    TestGuarded back;
    ASSERT_TRUE(ReadBytes(kForms[0], back, withOther));
    EXPECT_EQ(Narrow(back.Secret), "top secret");

    // Read with the wrong key: garbage or a refusal, never a crash; a
    // refusal leaves the object as it was.
    for (const char* wrong : {"zzzzz", "a", "qalvmqalvm"}) {
        // The stream was written with the default key, and the key set here applies to the read
        // below. TearDown restores the default even if the assertion ends the test.
        ASSERT_TRUE(TwObjectStream::SetProtectionKey(wrong));
        TestGuarded target;
        target.Secret = U(u"kept");
        // Either result is allowed, because the frame length is intact and it depends on the
        // unscrambled bytes whether they happen to form a valid text. What is fixed is the state
        // of the target: no correct secret after success, and the old value after a refusal.
        const bool ok = ReadBytes(kForms[0], target, withDefault);
        if (ok) {
            EXPECT_NE(Narrow(target.Secret), "top secret") << wrong;
        } else {
            EXPECT_EQ(Narrow(target.Secret), "kept") << wrong;
        }
    }
}

TEST_F(TwObjectStreamTest, NestedProtectedValuesKeepTheirOwnScratch) {
    // A protected value whose own type writes protected values: the inner
    // scrambling must not clobber the outer one.
    TwGenericObjectClass outer;
    // The outer class has a single property at handle 0, a whole TestItem, and the next line marks
    // it as protected. Since the item contains protected members itself, one scrambling runs
    // inside another. The class is declared before the holders that use it, so it is destroyed
    // after them.
    outer.AddProperty(U(u"Item"), ItemClass());
    outer.SetPropertyFlags(0, TwPropertyFlags::kProtected);
    TwValueHolder value;
    value.CreateDefault(&outer);
    // The reference points into the value held by the holder, so the holder has to stay alive and
    // unchanged for as long as object is used.
    TwObject& object = *outer.ObjectFromValue(value.GetMutableValue());
    const TestItem sample = ItemSample();
    TwValueHolder item;
    item.SetValue(&sample, ItemClass());
    ASSERT_TRUE(object.SetPropertyValue(0, item));

    const auto bytes = FullForm(object);
    TwValueHolder backValue;
    backValue.CreateDefault(&outer);
    TwObject& back = *outer.ObjectFromValue(backValue.GetMutableValue());
    tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(TwObjectStream::Read(back, in));
    TwValueHolder got;
    ASSERT_TRUE(back.GetPropertyValue(0, got));
    // The cast is valid because the property was declared with ItemClass, whose objects are
    // TestItem. Checking a member on each side of the inner protected ones shows that the outer
    // bytes were not overwritten while the inner were handled.
    const auto& gotItem = *static_cast<const TestItem*>(ItemClass()->ObjectFromValue(got.GetValue()));
    EXPECT_EQ(Narrow(gotItem.Secret), "s3cret");
    EXPECT_EQ(Narrow(gotItem.Password), "pw");
    EXPECT_EQ(gotItem.Participants.Count(), 2);
}

// Every cut of a good stream fails and leaves the target as it was: targets
// with values of their own (read through a copy) and fresh ones at their
// class's defaults (read in place, the defaults and clock values put back).
TEST_F(TwObjectStreamTest, TruncatedStreamsLeaveTheObjectUntouched) {
    const TestItem item = ItemSample();
    const TestAllTypes all = AllTypesSample();
    TestItem itemTarget;
    itemTarget.Uid = U(u"before");
    itemTarget.Scratch = U(u"scratch");
    TestAllTypes allTarget;
    allTarget.Text = U(u"before");
    // These targets stay exactly as constructed, so the read may work in place. A failure then has
    // to restore the clock values taken at construction; new ones from the clock would differ from
    // the snapshot.
    TestItem freshItem;
    TestAllTypes freshAll;
    TestStamped stamped;
    stamped.Name = U(u"n");
    stamped.Inner = AllTypesSample();
    TestStamped freshStamped;
    struct Subject {
        const TwObject* written;
        TwObject* target;
    };
    const Subject subjects[] = {{&item, &itemTarget},    {&all, &allTarget},         {&item, &freshItem},
                                {&all, &freshAll},       {&stamped, &freshStamped}};
    for (const FormCase& form : kForms) {
        for (const Subject& subject : subjects) {
            const auto bytes = form.write(*subject.written);
            // One snapshot serves all cuts, and the same targets serve both forms. This works
            // because no failed read may leave a trace, and a trace left by one cut would be
            // caught at that cut.
            const TwObject::Ptr snapshot = subject.target->Clone();
            // Starts with no bytes at all and ends one byte short of the complete stream, so that
            // each boundary between and inside values is tried, including a change form that lacks
            // half of its end mark.
            for (size_t cut = 0; cut < bytes.size(); ++cut) {
                const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
                tools::StreamError error = tools::StreamError::None;
                EXPECT_FALSE(ReadBytes(form, *subject.target, part, &error)) << form.name << " cut " << cut;
                EXPECT_NE(error, tools::StreamError::None);
                // Fatal, because after the first damaged target every later cut would be compared
                // with an object that is already wrong.
                ASSERT_TRUE(subject.target->Equals(*snapshot)) << form.name << " cut " << cut;
            }
            EXPECT_EQ(TwObjectStream::LastReadStatus(), TwObjectReadStatus::kMalformed);
        }
    }
}

TEST_F(TwObjectStreamTest, MalformedCountsHandlesAndLengthsAreRefused) {
    const char* head = "07 00 00 80 01 00 00 00 ";  // TestSmall, version 7
    const char* itemHead = "06 00 00 80 01 00 00 00 ";  // TestItem, version 6
    struct Case {
        const char* what;
        bool changes;
        bool item;
        std::string body;
    };
    // The bodies follow the header directly. TestSmall has handles 0 to 3, so 04 00 is the first
    // handle out of range. The body 00 00 05 00 sets A to 5 and then stops, which must fail
    // although the value itself was complete. F0 FF FF FF claims 4294967280 protected bytes, so a
    // length must be checked against the data before it is used.
    const Case cases[] = {
        {"stored count beyond the schema", false, false, "FF 00 00 00 00 00"},
        {"stored count of 5 for 4 properties", false, false, "05 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"handle beyond the schema", true, false, "04 00 00 00 FF FF"},
        {"handle far beyond the schema", true, false, "40 00 01 00 FF FF"},
        {"missing end mark", true, false, "00 00 05 00"},
        {"text length beyond the data", true, false, "02 00 FF FF 41 FF FF"},
        {"malformed text bytes", true, false, "02 00 00 02 FF 41 FF FF"},
        {"protected length beyond the data", true, true, "06 00 F0 FF FF FF 00 00 FF FF"},
        {"protected length shorter than the value", true, true, "06 00 01 00 00 00 00 FF FF"},
        {"list count beyond the data", true, true, "03 00 FF FF 00 01 41 FF FF"},
    };
    for (const Case& c : cases) {
        const auto bytes = Bytes(std::string(c.item ? itemHead : head) + c.body);
        TestSmall small = SmallSample();
        TestItem item = ItemSample();
        // The cast gives both arms of the choice the common base type, without which the two
        // unrelated structs could not be combined. The objects are rebuilt for each case, so one
        // case cannot affect the next.
        TwObject& target = c.item ? static_cast<TwObject&>(item) : small;
        const TwObject::Ptr snapshot = target.Clone();
        tools::StreamError error = tools::StreamError::None;
        // The targets hold values of their own, so this checks the read through a copy. An entry
        // that is valid before the broken one must not reach the target either.
        EXPECT_FALSE(ReadBytes(kForms[c.changes ? 1 : 0], target, bytes, &error)) << c.what;
        EXPECT_NE(error, tools::StreamError::None) << c.what;
        EXPECT_TRUE(target.Equals(*snapshot)) << c.what;
        EXPECT_EQ(TwObjectStream::LastReadStatus(), TwObjectReadStatus::kMalformed) << c.what;
    }

    // An any naming a type nobody registered.
    TestAllTypes all;
    const TwObject::Ptr snapshot = all.Clone();
    // The handle is looked up by name, so the case keeps working when rows are added to
    // TestAllTypes.
    const uint16_t anyHandle = all.GetClass()->FindProperty(U(u"Any"));
    tools::MemoryStream in;
    TwObjectStream::WriteObjectHeader(in, all.GetClass()->GetVersion());
    // Built by hand in the order of the change form: handle, value, end mark. An any starts with
    // the name of its type, and without a type of that name there is no way to read the value or
    // to tell where it ends, so the whole read must fail.
    in.WriteUInt16(anyHandle);
    WriteUString(in, U(u"NoSuchType"));
    in.WriteUInt16(kTwChangeFormEnd);
    const std::vector<uint8_t> bytes(in.GetData(), in.GetData() + in.GetLength());
    EXPECT_FALSE(ReadBytes(kForms[1], all, bytes));
    EXPECT_TRUE(all.Equals(*snapshot));
}

TEST_F(TwObjectStreamTest, NestingIsBounded) {
    // Builds a chain with one child per level. Depth counts the children below the root, so
    // chain(kMaxNesting - 1) has kMaxNesting objects on its path, which must still be readable.
    auto chain = [](int depth) {
        TestNode root;
        TestNode* at = &root;
        for (int i = 0; i < depth; ++i) {
            at->Name = U(u"n");
            at = at->Children.Append();
        }
        return root;
    };
    for (const FormCase& form : kForms) {
        const TestNode shallow = chain(TwObjectStream::kMaxNesting - 1);
        TestNode back;
        ASSERT_TRUE(ReadBytes(form, back, form.write(shallow))) << form.name;
        EXPECT_TRUE(back.Equals(shallow));

        // Writing has no such limit here: form.write expects success for the deep chain as well,
        // and it is the read that refuses. The target must then have neither the name nor any
        // children of the chain.
        const TestNode deep = chain(TwObjectStream::kMaxNesting + 5);
        TestNode target;
        target.Name = U(u"kept");
        EXPECT_FALSE(ReadBytes(form, target, form.write(deep))) << form.name;
        EXPECT_EQ(Narrow(target.Name), "kept");
        EXPECT_EQ(target.Children.Count(), 0);
    }
}

TEST_F(TwObjectStreamTest, AnotherVersionWithoutADefinitionIsNotRead) {
    for (const FormCase& form : kForms) {
        auto bytes = form.write(SmallSample());
        // Replaces the lowest byte of the version, turning 7 into 99. Bit 31 and the marker stay
        // as they are, so the header remains valid and the read fails for the version alone. The
        // status kNoDefinition keeps this apart from malformed data.
        bytes[0] = 99;  // version 99 of the class: no definition source knows it
        TestSmall target;
        target.C = U(u"kept");
        tools::StreamError error = tools::StreamError::None;
        EXPECT_FALSE(ReadBytes(form, target, bytes, &error)) << form.name;
        EXPECT_EQ(error, tools::StreamError::ReadFailed);
        EXPECT_EQ(TwObjectStream::LastReadStatus(), TwObjectReadStatus::kNoDefinition);
        EXPECT_EQ(Narrow(target.C), "kept");
    }
}

TEST_F(TwObjectStreamTest, AnInstalledSourceServesOtherVersionsAndHearsOfWrites) {
    FakeDefinitionSource source;
    SetTwClassDefinitionSource(&source);
    // An object as version 6 wrote it.
    TwValueHolder written;
    // Makes an object of the version 6 class, so that writing it produces a stream with version 6
    // in the header and no value for A.
    written.CreateDefault(&source.old);
    TwObject& oldObject = *source.old.ObjectFromValue(written.GetMutableValue());
    *static_cast<int32_t*>(source.old.GetPropertyDescriptor(0)->MemberOf(oldObject)) = -2;
    *static_cast<binding::UString*>(source.old.GetPropertyDescriptor(1)->MemberOf(oldObject)) = U(u"hi");

    for (const FormCase& form : kForms) {
        // Cleared for each form, so that the size check below proves that one read asks for the
        // old definition once, by class name and version.
        source.asked.clear();
        TestSmall target;
        target.A = 9;
        ASSERT_TRUE(ReadBytes(form, target, form.write(oldObject))) << form.name;
        EXPECT_EQ(target.A, 9) << "not in version 6: kept";
        EXPECT_EQ(target.B, -2);
        EXPECT_EQ(Narrow(target.C), "hi");
        ASSERT_EQ(source.asked.size(), 1u);
        EXPECT_EQ(source.asked[0], std::make_pair(Narrow(U(TestSmall::kClassName)), 6u));
    }
    // Written for its side effect: the write must hand the class to the source. The bytes are not
    // needed.
    FullForm(SmallSample());
    EXPECT_NE(std::find(source.registered.begin(), source.registered.end(), SmallSample().GetClass()),
              source.registered.end());

    // Only the installed source uninstalls itself.
    FakeDefinitionSource other;
    // Another source asks to be released first, which must leave the installed one in place. A
    // source can therefore give itself up at the end of its life without removing one that was
    // installed after it.
    ReleaseTwClassDefinitionSource(&other);
    EXPECT_EQ(GetTwClassDefinitionSource(), &source);
    ReleaseTwClassDefinitionSource(&source);
    EXPECT_EQ(GetTwClassDefinitionSource(), nullptr);
}

// Each class goes to the source once per installation: not once per object
// written. A class the source refuses, or one handed over while the source
// is itself recording a class (it may put that one off and fail it later),
// is handed over again on its next write.
TEST_F(TwObjectStreamTest, ASourceHearsOfEachClassOncePerInstallation) {
    class CountingSource final : public TwClassDefinitionSource {
    public:
        TwGenericObjectClass* FindBuiltClass(const binding::UString&, uint32_t) override { return nullptr; }
        bool RegisterClass(TwObjectClass* cls) override {
            ++calls[cls];
            // Recording a TestNode writes a TestSmall, as recording a
            // definition writes its records.
            if (cls == TestNode::StaticDescriptor()) FullForm(SmallSample());
            return accept;
        }
        // Looking up a class that was never handed over adds an entry with 0, so the answer is
        // right for such a class too.
        int Calls(const TwObject& object) { return calls[object.GetClass()]; }

        std::map<TwObjectClass*, int> calls;
        bool accept = true;
    };
    CountingSource source;
    SetTwClassDefinitionSource(&source);
    TestNode tree;
    tree.Children.Append();
    tree.Children.Append();
    // Three writes of a root and two children pass the class nine times, yet the source may be
    // called once. The two checks below read the same counter, because the root and its children
    // share one class.
    for (int i = 0; i < 3; ++i) ChangeForm(tree);
    EXPECT_EQ(source.Calls(tree), 1) << "the outer object";
    EXPECT_EQ(source.Calls(*tree.Children.At(0)), 1) << "two children, one class";

    // Met only inside the source's own recording: handed over again.
    EXPECT_EQ(source.Calls(SmallSample()), 1);
    // The first call for TestSmall happened inside the recording of TestNode and does not count as
    // settled. This write hands it over again, giving 2, and the one after it adds nothing.
    FullForm(SmallSample());
    FullForm(SmallSample());
    EXPECT_EQ(source.Calls(SmallSample()), 2);

    // Taking the source out and putting it back begins a new installation, so classes accepted
    // earlier are handed over again. The counts are cleared to start from 0.
    SetTwClassDefinitionSource(nullptr);
    SetTwClassDefinitionSource(&source);
    source.calls.clear();
    // While the source refuses, each write asks again, which gives 2 for two writes. Once it
    // accepts, the third write asks a last time and the fourth does not, which gives 3.
    source.accept = false;
    FullForm(SmallSample());
    FullForm(SmallSample());
    EXPECT_EQ(source.Calls(SmallSample()), 2) << "refused: asked again";
    source.accept = true;
    FullForm(SmallSample());
    FullForm(SmallSample());
    EXPECT_EQ(source.Calls(SmallSample()), 3);
}

class CountingClock final : public tools::Clock {
public:
    tools::DateTime Now() const override {
        // Now is const in the base class, so the counter has to be mutable. NowUtc goes through
        // Now, so questions for either time are counted.
        ++calls;
        return tools::DateTime(tools::Date(2024, 3, 2), tools::Time(17, 30, 0));
    }
    tools::DateTime NowUtc() const override { return Now(); }
    mutable int calls = 0;
};

// A read replaces every date, time and date-time it reads, so neither the
// values it makes for them (list entries, optional values) nor the copy an
// object with values of its own is read through ask the clock for a default.
// (Objects made as list entries still get their clock defaults: a read need
// not replace all of them.)
TEST_F(TwObjectStreamTest, ReadsDoNotAskTheClockForValuesTheyReplace) {
    TestDays days;
    const tools::Date first(2024, 1, 31);
    const tools::Date second(2024, 2, 29);
    days.Days.Insert(0, &first);
    days.Days.Insert(1, &second);
    days.Until.Set(tools::Date(2025, 6, 30));
    TestStamped stamped;
    stamped.Name = U(u"b");
    struct Subject {
        const TwObject* written;
        // A plain function pointer that makes a new target for each read. The clone moves the
        // object to the heap behind the base class, so both subjects can be handled alike.
        TwObject::Ptr (*fresh)();
    };
    const Subject subjects[] = {
        {&days, [] { return TestDays().Clone(); }},
        {&stamped, [] { return TestStamped().Clone(); }},  // an inline object with clock defaults: a copy
    };
    CountingClock clock;
    // The first read of a class may make its default object, once.
    for (const Subject& subject : subjects) ReadBytes(kForms[0], *subject.fresh(), FullForm(*subject.written));
    for (const FormCase& form : kForms) {
        for (const Subject& subject : subjects) {
            const auto bytes = form.write(*subject.written);
            // The target is made before the counting clock is installed, because its own members
            // ask for the time when constructed and those calls must not be counted.
            const TwObject::Ptr target = subject.fresh();
            tools::SetClock(&clock);
            clock.calls = 0;
            const bool read = ReadBytes(form, *target, bytes);
            // The clock is put back before the ASSERT and before the comparison, so an early
            // return cannot leave the counting clock installed, and the count covers the read
            // alone.
            tools::ResetClock();
            ASSERT_TRUE(read) << form.name;
            EXPECT_EQ(clock.calls, 0) << form.name;
            EXPECT_TRUE(target->Equals(*subject.written)) << form.name;
        }
    }

    // A value made for a read that then fails is the plain default.
    FixedClock fixed(tools::DateTime(tools::Date(2024, 3, 2), tools::Time(0)));
    // Gives the default date a known value, so that the result of the failed read can be compared
    // exactly.
    tools::SetClock(&fixed);
    const std::vector<uint8_t> cut = Bytes("01 1F 02");  // set, then half a date
    tools::MemoryStream in(cut.data(), static_cast<uint32_t>(cut.size()));
    TwOptionalMember<tools::Date, GetDateType> until;
    // Called on the type directly, without the object stream around it. No copy stands in between,
    // so the optional itself shows what a half-read value leaves behind: it is set, and it holds
    // the default date in place of a partly filled one.
    TestDays::OptionalDate()->Read(&until, in);
    EXPECT_FALSE(in.Good());
    ASSERT_TRUE(until.IsSet());
    EXPECT_EQ(*until.Get(), tools::Date(2024, 3, 2));
}

// Values equal to a clock default were once left out of the change form and
// came back as the reader's "now".
TEST_F(TwObjectStreamTest, ClockDefaultsSurviveAReload) {
    // The C library takes up a changed TZ after tzset. With the zone fixed, the local time of the
    // machine has no part in the comparison.
    setenv("TZ", "UTC", 1);
    tzset();
    const tools::DateTime writeTime(tools::Date(2024, 3, 1), tools::Time(9, 0, 0));
    const tools::DateTime readTime(tools::Date(2024, 3, 2), tools::Time(17, 30, 0));
    FixedClock clock(writeTime);
    tools::SetClock(&clock);

    TestStamped stamped;  // every clock default is the write time
    stamped.Name = U(u"n");
    ASSERT_EQ(stamped.LastModified, writeTime);
    // Written while the clock still shows the write time, when the clock members equal the
    // defaults a new object would get. A plain comparison with such defaults would find no change
    // in them and leave them out.
    const auto bytes = ChangeForm(stamped);

    clock.Set(readTime);
    TestStamped back;  // fresh defaults: the read time
    // Makes sure the test can fail: the fresh object must really start with the later time, or a
    // value missing from the stream would go unnoticed.
    ASSERT_EQ(back.When, readTime);
    ASSERT_TRUE(ReadBytes(kForms[1], back, bytes));
    tools::ResetClock();

    EXPECT_EQ(back.LastModified, writeTime);
    EXPECT_EQ(back.When, writeTime);
    EXPECT_EQ(back.Day, writeTime.GetDate());
    EXPECT_EQ(back.At, writeTime.GetTime());
    EXPECT_EQ(back.Inner.When, writeTime);
    EXPECT_EQ(back.Inner.Day, writeTime.GetDate());
    EXPECT_TRUE(back.Equals(stamped));

    // TestStamped depends on the clock through its own members and its inline object, and
    // TestSmall has no such member. A list of date-times gives false, since a default list is
    // empty and holds no value from the clock.
    EXPECT_TRUE(TwObjectStream::DefaultDependsOnClock(TestStamped::StaticDescriptor()));
    EXPECT_FALSE(TwObjectStream::DefaultDependsOnClock(TestSmall::StaticDescriptor()));
    EXPECT_FALSE(TwObjectStream::DefaultDependsOnClock(GetSequenceType(GetDateTimeType())));
}

TEST_F(TwObjectStreamTest, StoredPropertyDefinitions) {
    struct Case {
        const char* what;
        const char16_t* type;
        const char16_t* name;
        uint16_t flags;
        bool ok;
        int32_t b;         // B afterwards
        bool consumed;     // the stream advanced past the value
    };
    // Each row stores 77 as INT32 and reads it into a target whose B is 5, so 77 afterwards means
    // the value was taken and 5 that it was skipped or refused. UINT32 has the same four bytes,
    // yet the type must match by name. With an unregistered type the length of the value is
    // unknown, so it cannot be skipped.
    const Case cases[] = {
        {"same name and type", u"INT32", u"B", 0, true, 77, true},
        {"same name, other type: skipped", u"UINT32", u"B", 0, true, 5, true},
        {"unknown name: skipped", u"INT32", u"Gone", 0, true, 5, true},
        {"protected form", u"INT32", u"B", TwPropertyFlags::kProtected, true, 77, true},
        {"unregistered type", u"NoSuchType", u"B", 0, false, 5, false},
    };
    for (const Case& c : cases) {
        tools::MemoryStream out;
        // A single value has no header, so the version is set by hand on the writing and the
        // reading stream, and both must agree.
        out.SetVersion(kTwStreamVersionCurrent);
        const int32_t v = 77;
        ASSERT_TRUE(TwObjectStream::WriteValue(GetInt32Type(), c.flags, &v, out));
        // Taken before the extra word is written, so it marks the end of the value. A read that
        // takes too much or too little ends at another position and also misses the word 0xBEEF.
        const uint32_t length = out.GetLength();
        out.WriteUInt16(0xBEEF);  // what follows must still be in reach

        TestSmall target;
        target.B = 5;
        tools::MemoryStream in(out.GetData(), out.GetLength());
        in.SetVersion(kTwStreamVersionCurrent);
        EXPECT_EQ(TwObjectStream::ReadStoredProperty(target, U(c.name), U(c.type), c.flags, in), c.ok) << c.what;
        EXPECT_EQ(target.B, c.b) << c.what;
        if (c.consumed) {
            EXPECT_EQ(in.Tell(), length) << c.what;
            uint16_t next = 0;
            EXPECT_TRUE(in.ReadUInt16(next) && next == 0xBEEF) << c.what;
        }
    }
}

}  // namespace
