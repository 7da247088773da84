// Object classes: schemas, versions, first use from many threads, the
// property reports and the remote forms of objects.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "object_test_support.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"

using namespace object_test;
using values_test::UInt16;
using values_test::UStr;
using values_test::Void;

namespace {

// A parent and a child that nothing touches before the race test.
struct RaceBase : TwStruct<RaceBase> {
    static constexpr const char16_t* kClassName = u"TestRaceBase";
    // Differs from the child's 2 so that the sum, 42, shows how often the parent was added: adding
    // it twice would give 82.
    static constexpr uint32_t kClassVersion = 40;
    // The row order gives the handles: A is 0, B is 1, and the child's C follows as 2. Rows hold
    // the address of the type getter instead of its result, which lets the table be constexpr.
    static TwStructTable<RaceBase> Properties() {
        static constexpr std::array rows{
            TwStructMember<&RaceBase::A>(u"A", &GetUStringType),
            TwStructMember<&RaceBase::B>(u"B", &GetInt32Type),
        };
        return rows;
    }
    binding::UString A;
    int32_t B = 0;
};

struct RaceChild : TwStruct<RaceChild, RaceBase> {
    static constexpr const char16_t* kClassName = u"TestRaceChild";
    static constexpr uint32_t kClassVersion = 2;
    // Lists the child's own property only; the parent's rows come in through the base class.
    static TwStructTable<RaceChild> Properties() {
        static constexpr std::array rows{
            TwStructMember<&RaceChild::C>(u"C", &GetUStringType),
        };
        return rows;
    }
    binding::UString C;
};

// Gives the names in record order, or an empty list when the value holds no sequence, so a caller
// comparing with expected names fails cleanly.
std::vector<std::string> RecordNames(const binding::Any& any) {
    std::vector<std::string> names;
    binding::Sequence records;
    if (!any.GetSequence(records)) return names;
    for (size_t i = 0; i < records.Length(); ++i) names.push_back(Narrow(records.Element<binding::PropertyValue>(i).name));
    return names;
}

// Builds the by-value form of an object by hand. Entries keep their order, and repeated names are
// kept, which the duplicate test depends on.
binding::Any Records(std::initializer_list<std::pair<const char16_t*, binding::Any>> entries) {
    binding::Sequence records(binding::PropertyValueType(), entries.size());
    size_t i = 0;
    for (const auto& [name, value] : entries) {
        auto& r = records.Element<binding::PropertyValue>(i++);
        r.name = U(name);
        r.value = value;
    }
    binding::Any any;
    any.SetSequence(records);
    return any;
}

binding::Any StringAny(const char16_t* text) {
    binding::Any any;
    any.SetString(U(text));
    return any;
}

// The threads look the class up by name and at once read its version and property count, values
// that depend on the parent being set up too. A thread that saw a half-built class would report a
// different version or count.
TEST(TwObjectClassTest, FirstUseFromManyThreadsBuildsTheClassOnce) {
    RaceChild::StaticDescriptor();  // registered, not yet initialised
    constexpr int kThreads = 16;
    // Holds the threads until all 16 have arrived; otherwise the first could finish the set-up
    // before the last had started.
    std::latch start(kThreads);
    // The result vectors get their full size before any thread starts and each thread writes only
    // to its own index, so they need no lock.
    std::vector<TwNamedObject*> seen(kThreads);
    std::vector<uint32_t> versions(kThreads);
    std::vector<uint16_t> counts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            auto* cls = static_cast<TwObjectClass*>(GetTypeByName(U(u"TestRaceChild")));
            seen[t] = cls;
            versions[t] = cls->GetVersion();
            counts[t] = cls->GetPropertyCount();
        });
    }
    // Joining first makes the threads' writes visible here and leaves the checks to the main
    // thread.
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], RaceChild::StaticDescriptor());
        EXPECT_EQ(versions[t], 42u);  // summed exactly once
        EXPECT_EQ(counts[t], 3);      // the parent's two, then C
    }
    // Summing for the child must leave the parent's own version alone.
    EXPECT_EQ(RaceBase::StaticDescriptor()->GetVersion(), 40u);
}

// Only the direct parent's total is added, since it already includes the ancestors above it.
// Event's 7 is Item's 6 plus its own 1; adding Item again for Meeting would count it twice.
TEST(TwObjectClassTest, VersionIsOwnStampPlusParentsSummedVersion) {
    struct Case {
        TwObjectClass* cls;
        uint32_t version;
        TwObjectClass* parent;
    };
    const Case cases[] = {
        {ItemClass(), 6, nullptr},
        {EventClass(), 7, ItemClass()},
        {MeetingClass(), 199809308, EventClass()},
        {GetTwPropertyValueClass(), 0, GetTwPropertyNameClass()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cls->GetVersion(), c.version) << Narrow(c.cls->GetName());
        EXPECT_EQ(c.cls->GetParent(), c.parent) << Narrow(c.cls->GetName());
    }
    // A class counts as derived from itself, and the relation runs upwards only.
    EXPECT_TRUE(MeetingClass()->IsDerivedFrom(ItemClass()));
    EXPECT_TRUE(MeetingClass()->IsDerivedFrom(MeetingClass()));
    EXPECT_FALSE(ItemClass()->IsDerivedFrom(EventClass()));
}

// Handles run through the chain without gaps: Item has 0 to 10, Event 11 and 12, Meeting 13. An
// inherited property keeps its handle in each derived class, so Owner is 2 in Meeting as well. A
// redefined name adds a property and does not replace the old one, which is why Event counts 13.
TEST(TwObjectClassTest, DerivedHandlesFollowTheAncestorsAndRedefinedNamesFindTheDerived) {
    EXPECT_EQ(ItemClass()->GetPropertyCount(), 11);
    EXPECT_EQ(EventClass()->GetPropertyCount(), 13);
    EXPECT_EQ(MeetingClass()->GetPropertyCount(), 14);
    // The derived class's Uid (handle 11) hides its parent's (handle 0).
    EXPECT_EQ(EventClass()->FindProperty(U(u"Uid")), 11);
    EXPECT_EQ(MeetingClass()->FindProperty(U(u"Uid")), 11);
    EXPECT_EQ(MeetingClass()->FindProperty(U(u"Room")), 13);
    EXPECT_EQ(MeetingClass()->FindProperty(U(u"Owner")), 2);
    EXPECT_EQ(MeetingClass()->FindProperty(U(u"Nope")), kTwNoProperty);
    // Each descriptor must report the handle it is found under, including those that come from an
    // ancestor.
    for (uint16_t h = 0; h < MeetingClass()->GetPropertyCount(); ++h) {
        EXPECT_EQ(MeetingClass()->GetPropertyDescriptor(h)->GetHandle(), h);
    }
    // The count itself is the first handle out of range and gives null.
    EXPECT_EQ(MeetingClass()->GetPropertyDescriptor(14), nullptr);
    // Scratch (not stored) is left out of the stored count at every level.
    EXPECT_EQ(ItemClass()->GetStoredCount(), 10);
    // One less than the property count in both classes: 11 - 1 and 14 - 1.
    EXPECT_EQ(MeetingClass()->GetStoredCount(), 13);
}

TEST(TwObjectClassTest, PropertyNamesComeLastHandleFirstAndUnresolved) {
    TwPropertyNameList names;
    OwnerClass()->GetPropertyNames(names);
    // Stops the test here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names.At(0)->PropertyName, U(u"Name"));
    EXPECT_EQ(names.At(1)->PropertyName, U(u"ResourceUid"));
    // The names are not yet bound to a class, so the handle is -1 and not the property's real one.
    EXPECT_EQ(names.At(0)->handle, -1);
    EXPECT_EQ(names.At(1)->handle, -1);
}

TEST(TwObjectClassTest, PropertyInfosGiveTypeNamesAndDefaultsButNoFlags) {
    TwPropertyInfxList infos;
    ItemClass()->GetPropertyInfos(infos);
    ASSERT_EQ(infos.Count(), 11);
    struct Case {
        uint16_t handle;
        const char16_t* name;
        const char16_t* type;
    };
    const Case cases[] = {
        {0, u"Uid", u"UString"},       {1, u"Priority", u"UINT16"},   {2, u"Owner", u"TestOwner"},
        {3, u"Tags", u"[]UString"},    {4, u"Participants", u"[]TestOwner"}, {5, u"Note", u"?UString"},
        {8, u"Password", u"UString"},  {10, u"Scratch", u"UString"},
    };
    for (const Case& c : cases) {
        // The list runs from the last handle to the first, so handle h is at index 10 - h: Scratch
        // (10) is at 0 and Uid (0) at 10.
        const TwPropertyInfx& info = *infos.At(static_cast<uint16_t>(10 - c.handle));
        EXPECT_EQ(info.PropertyName, U(c.name));
        EXPECT_EQ(info.Type, U(c.type));
        EXPECT_EQ(info.Flags, 0) << Narrow(info.PropertyName);
        EXPECT_EQ(info.Default.GetType(), ItemClass()->GetPropertyDescriptor(c.handle)->GetType());
    }
    // Starts at 99 so that the 0 checked below must have come from the default. Priority has
    // handle 1, hence index 9.
    uint16_t priority = 99;
    EXPECT_TRUE(ExtractUInt16(infos.At(9)->Default, priority));
    EXPECT_EQ(priority, 0);
}

TEST(TwObjectClassTest, EqualsComparesEveryProperty) {
    // Each entry alters one property of a fresh item. They cover a nested object, both kinds of
    // list, and Scratch, which counts for equality although it is not stored. Setting Note to an
    // empty text is also a change, because an unset optional differs from an empty one.
    const std::vector<void (*)(TestItem&)> changes = {
        [](TestItem& i) { i.Uid = U(u"x"); },
        [](TestItem& i) { i.Owner.ResourceUid = U(u"r"); },
        [](TestItem& i) { i.Tags.Insert(0, nullptr); },
        [](TestItem& i) { i.Participants.Append(); },
        [](TestItem& i) { i.Note.Set(U(u"")); },
        [](TestItem& i) { i.Scratch = U(u"s"); },
    };
    const TestItem base;
    for (size_t k = 0; k < changes.size(); ++k) {
        TestItem changed;
        // Shows that the two start out equal, so the inequality below is due to this one change.
        EXPECT_TRUE(base.Equals(changed));
        changes[k](changed);
        EXPECT_FALSE(base.Equals(changed)) << "change " << k;
        EXPECT_FALSE(ItemClass()->Equals(&base, &changed)) << "change " << k;
    }
}

// The title is added as a value of its own, not as the object. A class without a title property
// adds nothing, so the count stays at 1 after the second call.
TEST(TwObjectClassTest, AppendToListGivesTheTitleOnlyWhenThereIsOne) {
    TwValueList texts(GetAnyType());
    TestOwner owner;
    owner.Name = U(u"Ann");
    OwnerClass()->AppendToList(texts, &owner, 0);
    ASSERT_EQ(texts.Count(), 1);
    // The list's element type is the any type, so an element is a holder and the text has to be
    // extracted from it.
    const auto& held = *static_cast<const TwValueHolder*>(texts.GetObject(0));
    binding::UString title;
    EXPECT_TRUE(ExtractUString(held, title));
    EXPECT_EQ(title, U(u"Ann"));

    const TestItem item;  // no title property
    ItemClass()->AppendToList(texts, &item, 1);
    EXPECT_EQ(texts.Count(), 1);
}

// Both calls must return the same object. It stays with the class: the test does not delete it,
// and other callers get the same pointer.
TEST(TwObjectClassTest, DefaultObjectIsMadeOnceFromTheDefaults) {
    TwObject* defaults = GetTwCursorDescriptorClass()->GetDefaultObject();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(GetTwCursorDescriptorClass()->GetDefaultObject(), defaults);
    EXPECT_EQ(static_cast<TwCursorDescriptor*>(defaults)->Flags, 2);
}

// The flag selects the form of an object-valued property: Owner is an accessor interface with 0
// and a sequence of property values with 1. Its attributes are the same in both. Here the handle
// is the property's own, whereas a description made from a type alone carries -1.
TEST(TwObjectClassTest, RemoteDescriptionsOfProperties) {
    struct Case {
        uint16_t handle;
        uint8_t flag;
        uint16_t attributes;
        const binding::TypeDescription* type;
    };
    const Case cases[] = {
        {0, 1, 0x02, binding::StringType()},
        {5, 1, 0x03, binding::StringType()},
        {2, 0, 0x12, binding::XPropertyAccessorType()},
        {2, 1, 0x12, binding::PropertyValueType()->SequenceType()},
    };
    for (const Case& c : cases) {
        binding::Property p;
        ASSERT_TRUE(ItemClass()->GetRoxProperty(c.handle, p, c.flag));
        EXPECT_EQ(p.name, ItemClass()->GetPropertyDescriptor(c.handle)->GetName());
        EXPECT_EQ(p.handle, c.handle);
        EXPECT_EQ(p.attributes, c.attributes) << c.handle;
        EXPECT_EQ(p.type, c.type) << c.handle;
    }
    binding::Property untouched;
    // Handle 11 is one past Item's last, so the call reports failure.
    EXPECT_FALSE(ItemClass()->GetRoxProperty(11, untouched, 1));
    EXPECT_EQ(ItemClass()->GetRoxType(2), nullptr);
}

// Filling the left-out properties with text ensures that they are missing because of what they
// are, not because they are empty. Properties still at their defaults, such as Priority, are
// written all the same, and so is Scratch although it is not stored.
TEST(TwObjectClassTest, ByValueFormNeverCarriesProtectedOrHiddenProperties) {
    TestItem item;
    item.Uid = U(u"u");
    item.Secret = U(u"s");
    item.Hidden = U(u"h");
    item.Password = U(u"p");
    item.Private = U(u"mine");
    item.Scratch = U(u"tmp");
    binding::Any any;
    ItemClass()->ToRoxAny(any, &item, 1, nullptr);
    EXPECT_EQ(any.Type(), binding::PropertyValueType()->SequenceType());
    const std::vector<std::string> expected = {"Uid", "Priority", "Owner", "Tags", "Participants",
                                               "Note", "Private", "Scratch"};
    EXPECT_EQ(RecordNames(any), expected);

    // Nor does a peer set them through that form.
    TwValueHolder read;
    // Uid is sent along as a control: its arrival proves that the records were read and that the
    // other three were dropped one by one, not with the whole value.
    ItemClass()->FromRoxAny(read, Records({{u"Secret", StringAny(u"x")},
                                           {u"Hidden", StringAny(u"x")},
                                           {u"Password", StringAny(u"x")},
                                           {u"Uid", StringAny(u"peer")}}),
                            1);
    ASSERT_EQ(read.GetType(), ItemClass());
    const auto& got = *static_cast<const TestItem*>(read.GetValue());
    EXPECT_EQ(got.Uid, U(u"peer"));
    EXPECT_TRUE(got.Secret.IsEmpty());
    EXPECT_TRUE(got.Hidden.IsEmpty());
    EXPECT_TRUE(got.Password.IsEmpty());
}

// Secret, Hidden and Password stay empty here on purpose: they do not travel by value, so setting
// one would make the copy differ and the Equals check fail.
TEST(TwObjectClassTest, ObjectWithNestedListsRoundTripsByValue) {
    TestItem item;
    item.Uid = U(u"item-1");
    item.Priority = 5;
    item.Owner.ResourceUid = U(u"res-9");
    item.Owner.Name = U(u"Room 9");
    for (const char16_t* tag : {u"a", u"b"}) {
        const binding::UString text(tag);
        // Inserting at the current count appends, so the order is a, then b.
        item.Tags.Insert(item.Tags.Count(), &text);
    }
    for (const char16_t* name : {u"Ann", u"Bob"}) {
        // Append returns the new element, which is filled in place.
        TestOwner* p = item.Participants.Append();
        p->Name = U(name);
        p->ResourceUid = U(u"r-") + U(name);
    }
    item.Note.Set(U(u"note"));
    item.Private = U(u"mine");

    binding::Any any;
    ItemClass()->ToRoxAny(any, &item, 1, nullptr);
    TwValueHolder back;
    ItemClass()->FromRoxAny(back, any, 1);
    ASSERT_EQ(back.GetType(), ItemClass());
    EXPECT_TRUE(ItemClass()->Equals(&item, back.GetValue()));
    const auto& copy = *static_cast<const TestItem*>(back.GetValue());
    ASSERT_EQ(copy.Participants.Count(), 2);
    // Looks inside the second list element, to show that nested objects keep their own properties
    // and their order.
    EXPECT_EQ(copy.Participants.At(1)->ResourceUid, U(u"r-Bob"));
}

// An unknown name costs only its own record: the Uid after it is still recognised as a duplicate,
// and the value "first" stands.
TEST(TwObjectClassTest, ByValueReadSkipsUnknownNamesAndTheEarlierDuplicateWins) {
    TwValueHolder read;
    ItemClass()->FromRoxAny(read, Records({{u"Uid", StringAny(u"first")},
                                           {u"Bogus", StringAny(u"x")},
                                           {u"Uid", StringAny(u"second")}}),
                            1);
    ASSERT_EQ(read.GetType(), ItemClass());
    EXPECT_EQ(static_cast<const TestItem*>(read.GetValue())->Uid, U(u"first"));

    // Anything but the record sequence (or another flag) gives the void holder.
    for (uint8_t flag : {uint8_t{1}, uint8_t{2}}) {
        TwValueHolder other;
        // A plain string is no record sequence, so even flag 1, which otherwise reads this form,
        // leaves the holder void.
        ItemClass()->FromRoxAny(other, StringAny(u"x"), flag);
        EXPECT_EQ(other.GetType(), GetVoidType());
    }
}

// A stand-in for the property-set wrapper of the remote glue.
class FakeWrapper : public binding::RemoteObject {};

// Stands in for the real wrapping code. Its state is static because the installed form consists of
// two plain functions that carry no object of their own. Unwrap gives back what the latest Wrap
// recorded, so Wrap has to run first.
struct FakeForm {
    static inline TwObject* wrapped = nullptr;
    static inline binding::XInterface* context = nullptr;
    static inline FakeWrapper* wrapper = nullptr;

    // Records what the class passed in, then hands out the shared wrapper under the accessor type
    // that the class declares for its reference form.
    static void Wrap(binding::Any& out, TwObject& object, binding::XInterface* ctx) {
        wrapped = &object;
        context = ctx;
        out.SetInterface(binding::Reference<binding::XInterface>(wrapper), binding::XPropertyAccessorType());
    }
    static TwObject* Unwrap(const binding::Reference<binding::XInterface>& ref) {
        // Identity decides. The cast brings both pointers to the same base type before they are
        // compared, and a foreign reference gives null.
        return ref.get() == static_cast<binding::XInterface*>(wrapper) ? wrapped : nullptr;
    }
};

// The reference form is a global setting, so the fixture saves the current one, installs its own
// and puts the old one back for the tests that follow.
class ReferenceFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GetTwObjectReferenceForm();
        FakeForm::wrapper = keep_.get();
        SetTwObjectReferenceForm(&form_);
    }
    // Runs before the members are destroyed, so the global setting never points at a dead form_.
    void TearDown() override { SetTwObjectReferenceForm(saved_); }

    const TwObjectReferenceForm* saved_ = nullptr;
    const TwObjectReferenceForm form_{&FakeForm::Wrap, &FakeForm::Unwrap};
    // Owns the wrapper for as long as the test runs; FakeForm holds only a bare pointer to it.
    binding::Reference<FakeWrapper> keep_ = tools::Make<FakeWrapper>();
};

TEST_F(ReferenceFormTest, ObjectsTravelThroughTheInstalledWrapper) {
    TestEvent event;
    event.Uid = U(u"ev");
    // The wrapper doubles as the context because any recognisable interface will do: the test
    // checks only that the pointer is passed on unchanged.
    binding::XInterface* const context = keep_.get();
    binding::Any any;
    EventClass()->ToRoxAny(any, &event, 0, context);
    // The wrapper receives the original object, not a copy; copying happens only when the value is
    // read back.
    EXPECT_EQ(FakeForm::wrapped, &event);
    EXPECT_EQ(FakeForm::context, context);
    EXPECT_EQ(any.Type(), binding::XPropertyAccessorType());

    // Read back by the same class: a copy of the object behind the wrapper.
    TwValueHolder same;
    EventClass()->FromRoxAny(same, any, 0);
    ASSERT_EQ(same.GetType(), EventClass());
    EXPECT_EQ(static_cast<const TestEvent*>(same.GetValue())->Uid, U(u"ev"));

    // By the parent class: only a default value, never a sliced copy.
    TwValueHolder parent;
    ItemClass()->FromRoxAny(parent, any, 0);
    ASSERT_EQ(parent.GetType(), ItemClass());
    EXPECT_TRUE(static_cast<const TestItem*>(parent.GetValue())->Uid.IsEmpty());
}

TEST_F(ReferenceFormTest, WithoutAFormObjectsHaveNoReference) {
    // Replaces the form that SetUp installed; TearDown still restores the one saved before the
    // test.
    SetTwObjectReferenceForm(nullptr);
    TestItem item;
    binding::Any any;
    // Gives the target old content, so the void result proves that it was cleared and not merely
    // left alone.
    any.SetString(U(u"stale"));
    ItemClass()->ToRoxAny(any, &item, 0, nullptr);
    EXPECT_TRUE(any.IsVoid());
}

}  // namespace
