// Generic classes: run-time layout, instances, copies of other classes and
// the default object across changes of layout.
#include <gtest/gtest.h>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwGenericObject.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "object_test_support.h"

using namespace object_test;
using values_test::UInt16;
using values_test::UStr;

namespace {

// Builds classes at run time with TwGenericObjectClass and checks the memory layout, the objects
// made from it and the copies taken of existing classes. AddProperty places each member behind the
// object header and the ones before it, and the class then builds, copies, compares and releases
// members through their types. Instances come from a TwValueHolder by CreateDefault, and
// ObjectFromValue turns the holder's value into the object. They start from the class's default
// object, which therefore has to follow later changes of layout. Handles are positions in the
// order of adding, starting at 0.
static_assert(sizeof(TwGenericObject) == 24, "the offsets below assume a 64-bit header");
// The table below counts on this size as well: Text runs from 40 to 56 and Text2 from 64 to 80.
static_assert(sizeof(binding::UString) == 16);

TEST(TwGenericObjectClassTest, AddPropertyAlignsEachMemberBehindTheHeader) {
    struct Case {
        const char16_t* name;
        TwNamedObject* type;
        uint32_t offset;
        uint32_t sizeAfter;
    };
    const Case cases[] = {
        {u"Flag", GetBoolType(), 24, 25},      // right behind the header
        {u"Small", GetUInt16Type(), 26, 28},   // next even position
        {u"Real", GetDoubleType(), 32, 40},    // next multiple of 8
        {u"Text", GetUStringType(), 40, 56},   // 16 bytes: multiple of 8
        {u"Flag2", GetBoolType(), 56, 57},
        {u"Text2", GetUStringType(), 64, 80},
    };
    TwGenericObjectClass cls;
    EXPECT_EQ(cls.GetName(), U(u"TwGenericObjectClass"));
    EXPECT_EQ(cls.GetKind(), TwNamedObject::kKindGenericObjectClass);
    EXPECT_EQ(cls.GetSize(), 24u);
    uint16_t count = 0;
    for (const Case& c : cases) {
        // AddProperty returns the new number of properties, not a handle; the handle of the added
        // property is one less.
        EXPECT_EQ(cls.AddProperty(U(c.name), c.type), ++count);
        const TwPropertyDescriptor& d = *cls.GetPropertyDescriptor(count - 1);
        EXPECT_EQ(d.GetMemberOffset(), c.offset) << Narrow(U(c.name));
        EXPECT_EQ(d.GetFlags(), 0u);
        // The size ends with the last member and is not rounded up. After Flag it is 24 + 1 = 25,
        // and the gap before Small appears when Small is added.
        EXPECT_EQ(cls.GetSize(), c.sizeAfter) << Narrow(U(c.name));
    }
    // Nothing to place: refused, the class unchanged.
    EXPECT_EQ(cls.AddProperty(U(u"Void"), GetVoidType()), TwGenericObjectClass::kRefused);
    EXPECT_EQ(cls.AddProperty(U(u"Missing"), nullptr), TwGenericObjectClass::kRefused);
    EXPECT_EQ(cls.GetPropertyCount(), 6);
    EXPECT_EQ(cls.GetSize(), 80u);
    // Constructing a class does not register it, so its name cannot be found.
    EXPECT_EQ(FindNamedObject(U(u"TwGenericObjectClass")), nullptr);
}

TEST(TwGenericObjectClassTest, InstancesBuildCopyCompareAndReleaseTheirMembers) {
    // Declared first so that it is destroyed last: the holder's object and the clone refer to this
    // class and need its layout to release their members.
    TwGenericObjectClass cls;
    cls.AddProperty(U(u"Text"), GetUStringType());
    cls.AddProperty(U(u"Tags"), GetSequenceType(GetUStringType()));
    cls.AddProperty(U(u"Note"), GetOptionalType(GetUStringType()));
    cls.AddProperty(U(u"Owner"), OwnerClass());
    cls.AddProperty(U(u"Count"), GetUInt16Type());

    TwValueHolder holder;
    holder.CreateDefault(&cls);
    TwObject& object = *cls.ObjectFromValue(holder.GetMutableValue());
    EXPECT_EQ(object.GetClass(), &cls);
    object.SetPropertyValue(0, UStr(u"a text that needs the heap to hold it"));
    object.SetPropertyValue(2, UStr(u"note"));
    object.SetPropertyValueByPath(U(u"Owner.Name"), UStr(u"Ann"));
    // GetMemberPointer gives the address of the member inside the object, so the insert below
    // changes the list in place without going through SetPropertyValue.
    auto* tags = static_cast<TwValueList*>(object.GetMemberPointer(U(u"Tags")));
    const binding::UString tag(u"t");
    tags->Insert(0, &tag);

    TwObject::Ptr clone = object.Clone();
    EXPECT_TRUE(clone->Equals(object));
    // Changes the clone alone. The objects must then differ, which shows that the clone has its
    // own storage and that comparing reaches the last property.
    clone->SetPropertyValue(4, UInt16(1));
    EXPECT_FALSE(clone->Equals(object));
    TwValueHolder out;
    // The path goes through the nested Owner object, so this shows that Clone copied its content
    // too.
    clone->GetPropertyValueByPath(U(u"Owner.Name"), out);
    binding::UString name;
    EXPECT_TRUE(ExtractUString(out, name));
    EXPECT_EQ(name, U(u"Ann"));
}

TEST(TwGenericObjectClassTest, CopyClassReadsAndWritesAsItsSource) {
    const auto copy = TwGenericObjectClass::CopyClass(*ItemClass());
    EXPECT_EQ(copy->GetName(), U(u"TestItem"));
    EXPECT_EQ(copy->GetKind(), TwNamedObject::kKindGenericObjectClass);
    EXPECT_EQ(copy->GetVersion(), ItemClass()->GetVersion());
    EXPECT_EQ(FindNamedObject(U(u"TestItem")), ItemClass());  // the copy is not registered
    ASSERT_EQ(copy->GetPropertyCount(), ItemClass()->GetPropertyCount());
    EXPECT_EQ(copy->GetStoredCount(), ItemClass()->GetStoredCount());
    // Value lists address properties by handle, so the copy must keep the order as well as the
    // name, type and flags of each one.
    for (uint16_t h = 0; h < copy->GetPropertyCount(); ++h) {
        const TwPropertyDescriptor& a = *ItemClass()->GetPropertyDescriptor(h);
        const TwPropertyDescriptor& b = *copy->GetPropertyDescriptor(h);
        EXPECT_EQ(a.GetName(), b.GetName());
        EXPECT_EQ(a.GetType(), b.GetType());
        EXPECT_EQ(a.GetFlags(), b.GetFlags());
        EXPECT_EQ(b.GetHandle(), h);
    }

    // Values travel by handle between the two classes unchanged.
    TestItem item;
    item.Uid = U(u"u");
    item.Owner.Name = U(u"o");
    item.Note.Set(U(u"n"));
    TwPropertyValueList values;
    item.GetPropertyValues(values);
    TwValueHolder holder;
    holder.CreateDefault(copy.get());
    TwObject& generic = *copy->ObjectFromValue(holder.GetMutableValue());
    generic.SetPropertyValues(values);
    TwPropertyValueList back;
    generic.GetPropertyValues(back);
    TestItem again;
    again.SetPropertyValues(back);
    // The values went from item to the generic object and back into a new TestItem; anything lost
    // on either way would show here.
    EXPECT_TRUE(again.Equals(item));

    // No title property, even when the source has one.
    EXPECT_NE(OwnerClass()->GetTitleProperty(), kTwNoProperty);
    EXPECT_EQ(TwGenericObjectClass::CopyClass(*OwnerClass())->GetTitleProperty(), kTwNoProperty);
}

TEST(TwGenericObjectClassTest, CopiedClassesStartFromTheSourcesDefaults) {
    const auto copy = TwGenericObjectClass::CopyClass(*GetTwCursorDescriptorClass());
    EXPECT_EQ(copy->GetVersion(), 1u);
    TwValueHolder holder;
    holder.CreateDefault(copy.get());
    const TwObject& object = *copy->ObjectFromValue(holder.GetValue());
    TwValueHolder flags;
    object.GetPropertyValue(copy->FindProperty(U(u"Flags")), flags);
    uint16_t value = 0;
    EXPECT_TRUE(ExtractUInt16(flags, value));
    // The 2 is the default set by the source class; a member that was merely zeroed would give 0.
    EXPECT_EQ(value, 2);
    TwValueHolder name;
    object.GetPropertyValue(copy->FindProperty(U(u"ContainerName")), name);
    // A property without a value in the source's default object has none in the copy either.
    EXPECT_FALSE(name.HasValue());
}

TEST(TwGenericObjectClassTest, DefaultsSurviveALaterProperty) {
    TwGenericObjectClass cls;
    cls.AddProperty(U(u"Count"), GetUInt16Type());
    // Asking for the default object here creates it with Count as the sole member. The two
    // properties added next enlarge the layout, so the 7 has to be carried over into the new one.
    cls.GetDefaultObject()->SetPropertyValue(0, UInt16(7));
    cls.AddProperty(U(u"Text"), GetUStringType());
    cls.AddProperty(U(u"More"), GetSequenceType(GetUStringType()));

    TwValueHolder holder;
    holder.CreateDefault(&cls);
    const TwObject& object = *cls.ObjectFromValue(holder.GetValue());
    TwValueHolder out;
    uint16_t count = 0;
    object.GetPropertyValue(0, out);
    EXPECT_TRUE(ExtractUInt16(out, count));
    EXPECT_EQ(count, 7);
    // Text was added after the default object existed. Getting a UString back shows that the new
    // member was built and not left as raw memory.
    object.GetPropertyValue(1, out);
    EXPECT_EQ(out.GetType(), GetUStringType());
}

TEST(TwGenericObjectClassTest, FlagsKeepTheStoredCountAndClearEmptiesTheClass) {
    TwGenericObjectClass cls;
    for (const char16_t* n : {u"A", u"B", u"C"}) cls.AddProperty(U(n), GetUStringType());
    struct Step {
        uint16_t handle;
        uint32_t flags;
        uint16_t stored;
    };
    // The steps run in order on one class. Marking handle 2 as not stored twice must lower the
    // count once, from 3 to 2, and clearing its flags brings it back to 3. Hidden and per-user
    // flags do not affect the count, and an unknown handle changes nothing.
    const Step steps[] = {
        {2, TwPropertyFlags::kNotStored, 2},
        {2, TwPropertyFlags::kNotStored | TwPropertyFlags::kProtected, 2},
        {1, TwPropertyFlags::kHidden | TwPropertyFlags::kPerUser, 2},
        {2, 0, 3},
        {9, TwPropertyFlags::kNotStored, 3},  // no such handle
    };
    for (const Step& s : steps) {
        cls.SetPropertyFlags(s.handle, s.flags);
        EXPECT_EQ(cls.GetStoredCount(), s.stored);
    }
    // Creates the default object first, so that Clear also has to deal with one built for the old
    // layout.
    cls.GetDefaultObject();
    cls.Clear();
    EXPECT_EQ(cls.GetPropertyCount(), 0);
    EXPECT_EQ(cls.GetStoredCount(), 0);
    EXPECT_EQ(cls.GetSize(), 24u);
    // The count starts again at 1 and the member sits right behind the header, so nothing of the
    // three earlier properties affects the new layout.
    EXPECT_EQ(cls.AddProperty(U(u"Again"), GetInt32Type()), 1);
    EXPECT_EQ(cls.GetPropertyDescriptor(0)->GetMemberOffset(), 24u);
}

}  // namespace
