// Typed objects: access by handle, name and dotted path, value lists with
// their change records, copies and the wrapper cache.
#include <gtest/gtest.h>

#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "object_test_support.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"

using namespace object_test;
using values_test::Int32;
using values_test::Optional;
using values_test::UInt16;
using values_test::UStr;
using values_test::Void;

namespace {

// Two levels of inline objects: Item.Owner.ResourceUid.
struct TestEnvelope : TwStruct<TestEnvelope> {
    static constexpr const char16_t* kClassName = u"TestEnvelope";
    static constexpr uint32_t kClassVersion = 1;
    // The array is static, so a table that only refers to its rows stays usable after the return.
    static TwStructTable<TestEnvelope> Properties() {
        static constexpr std::array rows{
            TwStructMember<&TestEnvelope::Item>(u"Item", &TwStructType<TestItem>),
            TwStructMember<&TestEnvelope::Label>(u"Label", &GetUStringType),
        };
        return rows;
    }

    // Held by value, so a path such as Item.Owner.ResourceUid leads to storage inside the envelope
    // itself.
    TestItem Item;
    binding::UString Label;
};

// A failed access must be visible in two ways: the call returns false, and the holder keeps what
// it held. The "keep" text is there to prove the second, since an emptied or reset holder would
// lose it.
TEST(TwObjectTest, HandlesTheClassLacksAreSkipped) {
    TestItem item;
    item.Uid = U(u"u1");
    TwValueHolder out;
    EXPECT_TRUE(item.GetPropertyValue(0, out));
    EXPECT_EQ(Text(out), "u1");
    for (uint16_t handle : {uint16_t{11}, uint16_t{0x7FFF}, kTwNoProperty}) {
        // A new holder for each handle, so that damage done in one round can't be mistaken for the
        // result of another.
        TwValueHolder untouched = UStr(u"keep");
        EXPECT_FALSE(item.GetPropertyValue(handle, untouched));
        EXPECT_EQ(Text(untouched), "keep");
        EXPECT_FALSE(item.SetPropertyValue(handle, UStr(u"x")));
    }
    // The result is the address of the member itself. A write through it would go straight to the
    // field, without the coercion that SetPropertyValue does.
    EXPECT_EQ(item.GetMemberPointer(U(u"Priority")), &item.Priority);
    EXPECT_EQ(item.GetMemberPointer(U(u"Nope")), nullptr);
}

// SetPropertyValue matches the type of the value against the type of the property and returns
// whether it applied the value. Int32(4) is refused for the UINT16 Priority although 4 would fit:
// the types decide, not the number.
TEST(TwObjectTest, SetPropertyValueCoercesOrIgnores) {
    struct Case {
        const char16_t* property;
        TwValueHolder value;
        bool applied;
        const char* note;
    };
    const Case cases[] = {
        {u"Priority", UInt16(4), true, "same type"},
        {u"Priority", Int32(4), false, "no conversion between basic types"},
        {u"Uid", Void(), false, "void is no UString"},
        {u"Uid", Optional(GetUStringType(), UStr(u"opt")), true, "an optional is unwrapped"},
        {u"Note", UStr(u"n"), true, "a value becomes a set optional"},
        {u"Note", Void(), true, "void unsets the optional"},
    };
    for (const Case& c : cases) {
        TestItem item;
        // Note starts out set, so the case that passes void has something to unset.
        item.Note.Set(U(u"before"));
        const uint16_t handle = ItemClass()->FindProperty(U(c.property));
        // True means that the value was accepted, not that the property now holds one: void for
        // Note gives true as well.
        EXPECT_EQ(item.SetPropertyValue(handle, c.value), c.applied) << c.note;
    }
    // The table checks only the returned flags; this checks that the void really reached the
    // member.
    TestItem item;
    item.Note.Set(U(u"before"));
    item.SetPropertyValue(ItemClass()->FindProperty(U(u"Note")), Void());
    EXPECT_FALSE(item.Note.IsSet());
}

// A path is resolved name by name, and each name before the last must lead to an inline object.
// Item.Owner.ResourceUid goes from env to Item, on to Owner, and there reads or writes
// ResourceUid.
TEST(TwObjectTest, DottedPathsReadAndWriteThroughInlineSubObjects) {
    TestEnvelope env;
    env.Item.Owner.ResourceUid = U(u"res-1");
    // The list needs a real element with a Name. Otherwise Item.Participants.Name would fail for
    // want of an element and prove nothing about lists.
    TestOwner* p = env.Item.Participants.Append();
    p->Name = U(u"Ann");

    TwValueHolder out;
    env.GetPropertyValueByPath(U(u"Item.Owner.ResourceUid"), out);
    EXPECT_EQ(Text(out), "res-1");
    env.SetPropertyValueByPath(U(u"Item.Owner.ResourceUid"), UStr(u"res-2"));
    EXPECT_EQ(env.Item.Owner.ResourceUid, U(u"res-2"));
    // A path without a dot is a single step and names a property of the object it is called on.
    env.Item.SetPropertyValueByPath(U(u"Uid"), UStr(u"plain"));
    EXPECT_EQ(env.Item.Uid, U(u"plain"));

    // The sub-object is the member in place and not a copy, so changes made through the pointer
    // show in env.
    EXPECT_EQ(env.GetSubObject(U(u"Item.Owner")), &env.Item.Owner);
    // Only inline objects are walked into: not lists, texts, unknown names.
    for (const char16_t* path : {u"Item.Participants.Name", u"Item.Uid.X", u"Item.Nope.Name", u"Item..Uid",
                                 u"Item.Owner.", u".Label", u"", u"Item.Owner.ResourceUid.X"}) {
        // Each path breaks at a different step. Item.Uid.X finds Item and then Uid, but a text has
        // no properties to go on with; Item..Uid, Item.Owner. and .Label contain an empty name in
        // the middle, at the end and at the start.
        TwValueHolder untouched = UStr(u"keep");
        env.GetPropertyValueByPath(U(path), untouched);
        EXPECT_EQ(Text(untouched), "keep") << Narrow(U(path));
        env.SetPropertyValueByPath(U(path), UStr(u"changed"));
        // This holds for the empty path too: it gives null and does not stand for the object
        // itself.
        EXPECT_EQ(env.GetSubObject(U(path)), nullptr) << Narrow(U(path));
    }
    // These three members lie next to the broken paths, so they would show a write that stopped
    // too early or skipped an empty name.
    EXPECT_EQ(env.Item.Owner.ResourceUid, U(u"res-2"));
    EXPECT_EQ(env.Item.Participants.At(0)->Name, U(u"Ann"));
    EXPECT_TRUE(env.Label.IsEmpty());
}

// The list is worked through from its last entry to its first, and each entry that changes
// something is appended to both record lists. Here Note is applied first and Uid last, so the
// records read Note, Uid. The same index in changed and previous belongs to the same change.
TEST(TwObjectTest, SetPropertyValuesRecordsRealChangesInReverseOrder) {
    TestItem item;
    item.Uid = U(u"old");
    item.Priority = 3;
    // Values is given the class here so that the entries carry handles; SetPropertyValues goes by
    // those and not by the names.
    TwPropertyValueList values = Values(ItemClass(), {{u"Uid", UStr(u"new")},
                                                      {u"Priority", UInt16(3)},  // unchanged
                                                      {u"Bogus", UStr(u"x")},    // unknown
                                                      {u"Priority", Int32(9)},   // cannot be coerced
                                                      {u"Note", UStr(u"n")}});
    TwPropertyValueList changed;
    TwPropertyValueList previous;
    item.SetPropertyValues(values, &changed, &previous);
    EXPECT_EQ(item.Uid, U(u"new"));
    // Both entries for Priority leave it alone: UInt16(3) equals the value held, and Int32(9) has
    // the wrong type. Neither shows up in the records.
    EXPECT_EQ(item.Priority, 3);
    ASSERT_TRUE(item.Note.IsSet());
    EXPECT_EQ(Names(changed), (std::vector<std::string>{"Note", "Uid"}));
    EXPECT_EQ(Names(previous), (std::vector<std::string>{"Note", "Uid"}));
    EXPECT_EQ(changed.At(1)->handle, 0);
    EXPECT_EQ(Text(changed.At(1)->Value), "new");
    EXPECT_EQ(Text(previous.At(1)->Value), "old");
    // The earlier state of Note is recorded as an unset optional of the property's own type, not
    // as a void value, so the record still tells the type when there was nothing to keep.
    EXPECT_EQ(previous.At(0)->Value.GetType(), OptionalUString());
    EXPECT_FALSE(previous.At(0)->Value.HasValue());

    // Entries never resolved against the class do nothing.
    TestItem fresh;
    // The record lists may be left out by callers that don't need them.
    fresh.SetPropertyValues(Values(nullptr, {{u"Uid", UStr(u"x")}}));
    EXPECT_TRUE(fresh.Uid.IsEmpty());
}

// Working from the end makes the first entry the last to be applied. Uid goes from empty to
// "second" and then to "first", and both steps count as changes, so each has its record.
TEST(TwObjectTest, TheEarlierEntryForOnePropertyWins) {
    TestItem item;
    TwPropertyValueList changed;
    TwPropertyValueList previous;
    item.SetPropertyValues(Values(ItemClass(), {{u"Uid", UStr(u"first")}, {u"Uid", UStr(u"second")}}), &changed,
                           &previous);
    EXPECT_EQ(item.Uid, U(u"first"));
    ASSERT_EQ(changed.Count(), 2);
    EXPECT_EQ(Text(changed.At(0)->Value), "second");
    EXPECT_EQ(Text(changed.At(1)->Value), "first");
    // Read from the end, as SetPropertyValues reads a list, previous gives "second" and then the
    // empty text, which is the state before the call.
    EXPECT_EQ(Text(previous.At(0)->Value), "");
    EXPECT_EQ(Text(previous.At(1)->Value), "second");
}

// Results are appended, so an entry already in the list stays in front. Without a name list the
// properties come from the highest handle down: Name has handle 1 and ResourceUid handle 0.
TEST(TwObjectTest, GetPropertyValuesFollowsNamesOrDescendingHandles) {
    TestOwner owner;
    owner.ResourceUid = U(u"r");
    owner.Name = U(u"n");
    TwPropertyValueList all;
    AppendPropertyValue(all, U(u"Earlier"), UStr(u"kept"));
    owner.GetPropertyValues(all);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Earlier", "Name", "ResourceUid"}));
    EXPECT_EQ(all.At(1)->handle, 1);

    TwPropertyNameList names;
    for (const char16_t* n : {u"ResourceUid", u"Bogus", u"Name"}) names.Append()->PropertyName = U(n);
    TwPropertyValueList unresolved;
    owner.GetPropertyValues(unresolved, &names);
    // The names are right but have no handles yet, so nothing is selected.
    // ResolvePropertyNameHandles has to run on the list first.
    EXPECT_EQ(unresolved.Count(), 0);
    ResolvePropertyNameHandles(OwnerClass(), names);
    TwPropertyValueList picked;
    owner.GetPropertyValues(picked, &names);
    // The list asks for ResourceUid before Name, yet Name comes out first: the names too are taken
    // from the end. Bogus is unknown to the class and is left out without an error.
    EXPECT_EQ(Names(picked), (std::vector<std::string>{"Name", "ResourceUid"}));
    EXPECT_EQ(Text(picked.At(1)->Value), "r");
}

// Two run-time classes that share names with other types.
struct PairOfClasses {
    TwGenericObjectClass a;
    TwGenericObjectClass b;
    // Handles follow the order of the AddProperty calls: Name is 0 in a but 2 in b, while Count is
    // 1 in both. Changing the order breaks the numeric handles used in the test below.
    PairOfClasses() {
        a.AddProperty(U(u"Name"), GetUStringType());
        a.AddProperty(U(u"Count"), GetInt32Type());
        b.AddProperty(U(u"Extra"), GetBoolType());
        b.AddProperty(U(u"Count"), GetUInt16Type());
        b.AddProperty(U(u"Name"), GetUStringType());
    }
};

TEST(TwObjectTest, AssignByNameCopiesOnlySameTypedCommonProperties) {
    // Declared before the holders and so destroyed after them, since their values belong to these
    // classes.
    PairOfClasses classes;
    TwValueHolder from;
    from.CreateDefault(&classes.a);
    TwValueHolder to;
    to.CreateDefault(&classes.b);
    TwObject& a = *classes.a.ObjectFromValue(from.GetMutableValue());
    TwObject& b = *classes.b.ObjectFromValue(to.GetMutableValue());
    a.SetPropertyValue(0, UStr(u"shared"));
    a.SetPropertyValue(1, Int32(7));
    // Differs from the 7 in a, so that a copy made in spite of the types would be noticed.
    b.SetPropertyValue(1, UInt16(3));
    b.AssignByName(a);
    TwValueHolder out;
    // Handle 2 of b received what a holds under handle 0, so properties are paired by name and not
    // by handle.
    b.GetPropertyValue(2, out);
    EXPECT_EQ(Text(out), "shared");
    uint16_t count = 0;
    b.GetPropertyValue(1, out);
    EXPECT_TRUE(ExtractUInt16(out, count));
    EXPECT_EQ(count, 3);  // INT32 and UINT16 differ: left alone
}

// Both calls take any TwObject but work only between objects of one class. A refused AssignMembers
// returns false and changes nothing; the event carries a Uid so that a copy by name would be seen
// in item.
TEST(TwObjectTest, MemberCopyAndEqualityRefuseAnotherClass) {
    TestItem item;
    TestEvent event;
    event.Uid = U(u"ev");
    EXPECT_FALSE(item.AssignMembers(event));
    EXPECT_FALSE(item.Equals(event));
    EXPECT_TRUE(item.Uid.IsEmpty());
    TestItem other;
    other.Uid = U(u"o");
    other.Tags.Insert(0, nullptr);
    EXPECT_TRUE(item.AssignMembers(other));
    EXPECT_TRUE(item.Equals(other));
}

// Stands in for the wrapper side of the link and notes which objects report their end. The
// addresses in gone are kept for comparison only, as the objects behind them no longer exist when
// the tests look.
class RecordingWrapper final : public TwObjectWrapperLink {
public:
    void ObjectDestroyed(TwObject* object) noexcept override {
        gone.push_back(object);
        // Reads the object as it goes: its members must still be alive.
        if (readUid) lastUid = Narrow(static_cast<TestItem*>(object)->Uid);
    }
    std::vector<TwObject*> gone;
    // Off by default, because the cast in ObjectDestroyed is valid only if the linked object is a
    // TestItem.
    bool readUid = false;
    std::string lastUid;
};

// The link belongs to one object and is not part of its value. Clone and the copy constructor
// start without a wrapper, assignment leaves the link of its target as it was, and Equals ignores
// the difference.
TEST(TwObjectTest, CopiesLeaveTheWrapperWithTheOriginal) {
    RecordingWrapper wrapper;
    TwObject* address = nullptr;
    {
        TestItem item;
        address = &item;
        item.SetWrapper(&wrapper);
        item.Uid = U(u"u");
        TwObject::Ptr clone = item.Clone();
        EXPECT_EQ(clone->GetWrapper(), nullptr);
        EXPECT_TRUE(clone->Equals(item));
        static_cast<TestItem&>(*clone).Uid = U(u"changed");
        EXPECT_EQ(item.Uid, U(u"u"));

        TestItem copy(item);
        EXPECT_EQ(copy.GetWrapper(), nullptr);
        item = copy;  // the destination keeps its own wrapper
        EXPECT_EQ(item.GetWrapper(), &wrapper);
        EXPECT_TRUE(wrapper.gone.empty());
    }
    // Three objects ended with the block, but the clone and the copy had no link, so a single
    // report arrives.
    EXPECT_EQ(wrapper.gone, std::vector<TwObject*>{address});
}

TEST(TwObjectTest, EachObjectKeepsItsOwnWrapperUntilUnlinked) {
    RecordingWrapper first;
    RecordingWrapper second;
    TwObject* kept = nullptr;
    {
        TestItem a;
        TestItem b;
        TestItem c;
        kept = &b;
        a.SetWrapper(&first);
        b.SetWrapper(&second);
        c.SetWrapper(nullptr);  // never linked: nothing to forget
        EXPECT_EQ(a.GetWrapper(), &first);
        EXPECT_EQ(b.GetWrapper(), &second);
        EXPECT_EQ(c.GetWrapper(), nullptr);
        // The replaced wrapper is not told about it: second.gone is still empty at the end,
        // although b was linked to second for a while.
        b.SetWrapper(&first);  // a new wrapper replaces the old one
        EXPECT_EQ(b.GetWrapper(), &first);
        a.SetWrapper(nullptr);
        EXPECT_EQ(a.GetWrapper(), nullptr);
        EXPECT_EQ(b.GetWrapper(), &first);
    }
    // Only b was still linked when the three went.
    EXPECT_EQ(first.gone, std::vector<TwObject*>{kept});
    EXPECT_TRUE(second.gone.empty());
    {
        // A link left behind under an old address would turn up here as a wrapper that nobody set.
        TestItem again;  // may well take an address of the three: it has no wrapper
        EXPECT_EQ(again.GetWrapper(), nullptr);
    }
    EXPECT_EQ(first.gone.size(), 1u);
}

// DeleteValue works on a raw value pointer, so the report to the wrapper has to come from the
// destruction of the object itself, and before its members go.
TEST(TwObjectTest, DestroyingThroughTheClassTellsTheWrapperFirst) {
    RecordingWrapper wrapper;
    wrapper.readUid = true;
    void* value = nullptr;
    // With no source value this makes a default item. The raw pointer has no owner that would free
    // it, hence the DeleteValue below.
    CreateValue(ItemClass(), nullptr, &value);
    TwObject* object = ItemClass()->ObjectFromValue(value);
    // A short text might still be readable in place after its destructor ran; one on the heap
    // makes a report that comes too late easier to notice.
    static_cast<TestItem*>(object)->Uid = U(u"a uid long enough to live on the heap");
    object->SetWrapper(&wrapper);
    DeleteValue(ItemClass(), value);
    EXPECT_EQ(wrapper.gone, std::vector<TwObject*>{object});
    EXPECT_EQ(wrapper.lastUid, "a uid long enough to live on the heap");
}

}  // namespace
