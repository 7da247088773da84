// The nine property-set struct classes: ready at load, their handles, types,
// versions and defaults, and copies of their non-property members.
#include <gtest/gtest.h>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwTypeRegistry.h"
#include "object_test_support.h"
#include "tests/core/values/schema_test_support.h"

using namespace object_test;
using values_test::UStr;

namespace {

// First in the file: nothing here has asked for a class by getter yet, yet
// each class already has its schema, built while the library loaded.
TEST(TwPropertySetStructsTest, ClassesAreBuiltWhileTheLibraryLoads) {
    struct Case {
        const char16_t* name;
        uint16_t count;
    };
    // A count includes the properties taken over from a parent class. TwPropertyValue has 2:
    // PropertyName, which comes from TwPropertyName, and its own Value. TwPropertyQuery reaches 3
    // the same way, with Operator and Value added.
    const Case cases[] = {
        {u"TwPropertyName", 1},     {u"TwPropertyInfx", 4},      {u"TwPropertyQuery", 3},
        {u"TwPropertySetQuery", 2}, {u"TwPropertyValue", 2},     {u"TwPropertySetUpdate", 3},
        {u"TwContainerObject", 2},  {u"TwSortInfx", 2},          {u"TwCursorDescriptor", 8},
    };
    for (const Case& c : cases) {
        TwNamedObject* found = FindNamedObject(U(c.name));
        // Stops the test on a missing class, since the checks below dereference the result.
        ASSERT_NE(found, nullptr) << Narrow(U(c.name));
        EXPECT_EQ(found->GetKind(), TwNamedObject::kKindObjectClass);
        EXPECT_EQ(static_cast<TwObjectClass*>(found)->GetPropertyCount(), c.count) << Narrow(U(c.name));
    }
}

TEST(TwPropertySetStructsTest, HandlesAndTypesMatchTheTables) {
    // Each row gives a class getter, a property name, the handle expected for it and the name of
    // its type. Handles run on from the parent, so PropertyName is 0 in TwPropertyValue and Value
    // follows as 1. In type names, "[]" marks a sequence and "?" an optional. The handles used as
    // bare numbers in the generic access test below come from this order.
    const SchemaRow cases[] = {
        {GetTwPropertyNameClass, u"PropertyName", 0, u"UString"},
        {GetTwPropertyValueClass, u"PropertyName", 0, u"UString"},
        {GetTwPropertyValueClass, u"Value", 1, u"TwAny"},
        {GetTwPropertyQueryClass, u"PropertyName", 0, u"UString"},
        {GetTwPropertyQueryClass, u"Operator", 1, u"UINT16"},
        {GetTwPropertyQueryClass, u"Value", 2, u"TwAny"},
        {GetTwPropertySetQueryClass, u"Type", 0, u"UINT16"},
        {GetTwPropertySetQueryClass, u"Query", 1, u"[]TwPropertyQuery"},
        {GetTwPropertySetUpdateClass, u"Uid", 0, u"UString"},
        {GetTwPropertySetUpdateClass, u"Values", 1, u"[]TwPropertyValue"},
        {GetTwPropertySetUpdateClass, u"Type", 2, u"UINT16"},
        {GetTwPropertyInfxClass, u"PropertyName", 0, u"UString"},
        {GetTwPropertyInfxClass, u"Type", 1, u"UString"},
        {GetTwPropertyInfxClass, u"Flags", 2, u"UINT16"},
        {GetTwPropertyInfxClass, u"Default", 3, u"TwAny"},
        {GetTwSortInfxClass, u"PropertyName", 0, u"UString"},
        {GetTwSortInfxClass, u"Ascending", 1, u"BOOL"},
        {GetTwCursorDescriptorClass, u"ContainerType", 0, u"UString"},
        {GetTwCursorDescriptorClass, u"ContainerName", 1, u"?UString"},
        {GetTwCursorDescriptorClass, u"ContainerUid", 2, u"?UString"},
        {GetTwCursorDescriptorClass, u"Sorting", 3, u"[]TwSortInfx"},
        {GetTwCursorDescriptorClass, u"Grouping", 4, u"[]TwSortInfx"},
        {GetTwCursorDescriptorClass, u"Filter", 5, u"[]TwPropertyQuery"},
        {GetTwCursorDescriptorClass, u"PropertyNames", 6, u"[]UString"},
        {GetTwCursorDescriptorClass, u"Flags", 7, u"UINT16"},
        {GetTwContainerObjectClass, u"Uid", 0, u"UString"},
        {GetTwContainerObjectClass, u"LastModified", 1, u"DateTime"},
    };
    ExpectSchemaRows(cases);
    for (const SchemaRow& c : cases) {
        // Runs once per row, so a class with eight properties is asked eight times; this keeps one
        // table for both checks.
        EXPECT_EQ(c.cls()->GetTitleProperty(), kTwNoProperty) << Narrow(c.cls()->GetName());
    }
}

TEST(TwPropertySetStructsTest, VersionsAndParents) {
    struct Case {
        TwObjectClass* (*cls)();
        uint32_t version;
        TwObjectClass* (*parent)();
    };
    const Case cases[] = {
        {GetTwPropertyValueClass, 0, GetTwPropertyNameClass},
        {GetTwPropertyQueryClass, 0, GetTwPropertyNameClass},
        {GetTwCursorDescriptorClass, 1, nullptr},
        {GetTwContainerObjectClass, 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cls()->GetVersion(), c.version);
        // A null getter in the table stands for a class without a parent, so it must be tested
        // before it is called.
        EXPECT_EQ(c.cls()->GetParent(), c.parent ? c.parent() : nullptr);
    }
}

TEST(TwPropertySetStructsTest, NewInstancesHoldTheTableDefaults) {
    const TwPropertyName name;
    // The handle is a plain struct member: the class has PropertyName as its one property, so no
    // schema row supplies this -1.
    EXPECT_EQ(name.handle, -1);
    const TwPropertySetQuery query;
    EXPECT_EQ(query.Type, 2);
    EXPECT_EQ(query.Query.Count(), 0);
    // An empty list already knows its element type, which generic code needs before it can add or
    // read an element.
    EXPECT_EQ(query.Query.GetElementType(), GetTwPropertyQueryClass());
    const TwSortInfx sort;
    EXPECT_EQ(sort.Ascending, 1);
    const TwCursorDescriptor cursor;
    EXPECT_EQ(cursor.Flags, 2);
    // Optional members start out unset, which is a different state from being set to an empty
    // text.
    EXPECT_FALSE(cursor.ContainerName.IsSet());
    EXPECT_FALSE(cursor.ContainerUid.IsSet());
    EXPECT_EQ(cursor.PropertyNames.GetElementType(), GetUStringType());
    const TwContainerObject stored;
    EXPECT_EQ(stored.objectNumber, -1);
    EXPECT_EQ(stored.objectLocked, 0);
    EXPECT_EQ(stored.removed, 0);
    const TwPropertyValue value;
    // A "TwAny" member that was given nothing holds the void type, so its type can be asked for
    // without a check for null.
    EXPECT_EQ(value.Value.GetType(), GetVoidType());
}

TEST(TwPropertySetStructsTest, ContainerObjectsAreStampedWhenMade) {
    // Two clock readings bracket the construction, so the test needs no fixed time. The bounds are
    // inclusive because the clock may not advance between the three steps.
    const tools::DateTime before = tools::DateTime::Now();
    const TwContainerObject object;
    const tools::DateTime after = tools::DateTime::Now();
    EXPECT_GE(object.LastModified, before);
    EXPECT_LE(object.LastModified, after);
}

TEST(TwPropertySetStructsTest, AssignCopiesMembersThatAreNoProperties) {
    TwPropertyValue source;
    source.handle = 4;
    source.PropertyName = U(u"Uid");
    source.Value = UStr(u"x");
    TwPropertyValue target;
    // Assign takes the source first and the target second. A copy made property by property would
    // miss the handle, as it has no row in the schema.
    GetTwPropertyValueClass()->Assign(&source, &target);
    EXPECT_EQ(target.handle, 4);
    EXPECT_EQ(target.PropertyName, U(u"Uid"));
    // Copying a holder shares the body of the value instead of cloning it, unlike the optional
    // text further down.
    EXPECT_TRUE(target.Value.SharesBodyWith(source.Value));

    TwContainerObject stored;
    // All three values differ from the defaults of -1, 0 and 0, so a member left out of the copy
    // would show.
    stored.objectNumber = 12;
    stored.objectLocked = 1;
    stored.removed = 1;
    TwContainerObject copy;
    GetTwContainerObjectClass()->Assign(&stored, &copy);
    EXPECT_EQ(copy.objectNumber, 12);
    EXPECT_EQ(copy.objectLocked, 1);
    EXPECT_EQ(copy.removed, 1);

    TwCursorDescriptor cursor;
    cursor.ContainerName.Set(U(u"Events"));
    cursor.Sorting.Append()->PropertyName = U(u"StartDate");
    TwCursorDescriptor cursorCopy;
    GetTwCursorDescriptorClass()->Assign(&cursor, &cursorCopy);
    ASSERT_TRUE(cursorCopy.ContainerName.IsSet());
    EXPECT_EQ(*cursorCopy.ContainerName.Get(), U(u"Events"));
    // The copied optional owns a text of its own: equal content at another address, so a later
    // change to one leaves the other alone.
    EXPECT_NE(cursorCopy.ContainerName.Get(), cursor.ContainerName.Get());
    EXPECT_EQ(cursorCopy.Sorting.At(0)->PropertyName, U(u"StartDate"));
    EXPECT_TRUE(cursorCopy.Equals(cursor));
}

TEST(TwPropertySetStructsTest, GenericAccessReachesTheStructMembers) {
    TwCursorDescriptor cursor;
    // Handle 1 is ContainerName, whose type is "?UString". A holder of the plain "UString" is
    // accepted and sets the optional.
    cursor.SetPropertyValue(1, UStr(u"Tasks"));
    ASSERT_TRUE(cursor.ContainerName.IsSet());
    EXPECT_EQ(*cursor.ContainerName.Get(), U(u"Tasks"));
    // The cast takes the address of the TwValueList base, because that is the pointer generic code
    // works with for a list member.
    EXPECT_EQ(cursor.GetMemberPointer(U(u"Filter")), static_cast<TwValueList*>(&cursor.Filter));

    TwPropertySetUpdate update;
    update.Values.Append()->PropertyName = U(u"Title");
    TwValueHolder values;
    update.GetPropertyValue(1, values);
    // The type must be certain before the next line casts the holder's untyped value to a list.
    ASSERT_EQ(values.GetType(), GetSequenceType(GetTwPropertyValueClass()));
    EXPECT_EQ(TwStructAt<TwPropertyValue>(*static_cast<const TwValueList*>(values.GetValue()), 0)->PropertyName,
              U(u"Title"));
}

}  // namespace
