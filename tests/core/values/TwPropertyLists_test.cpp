// Operations on lists of property values and names: look-ups by name and
// handle, resolving handles, sorting, and the remote records of a list.
#include "core/values/TwPropertyLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueList.h"
#include "object_test_support.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"

using namespace object_test;
using values_test::UInt16;
using values_test::UStr;
using values_test::Void;

namespace {

// With Name at index 0 and again at index 2, the search by name and the one by handle both give
// the entry at 2. Removing by name takes that one entry only, after which the value "1" at index 0
// is found.
TEST(TwPropertyListsTest, NameLookupsFindTheLaterEntry) {
    TwPropertyValueList list = Values(OwnerClass(), {{u"Name", UStr(u"1")}, {u"ResourceUid", UStr(u"2")},
                                                     {u"Name", UStr(u"3")}});
    EXPECT_EQ(Text(*FindPropertyValueByName(list, U(u"Name"))), "3");
    EXPECT_EQ(Text(*FindPropertyValueByHandle(list, 1)), "3");
    // A missing entry gives null, so a result must be checked before it is dereferenced.
    EXPECT_EQ(FindPropertyValueByName(list, U(u"Nope")), nullptr);
    EXPECT_EQ(FindPropertyValueByHandle(list, 7), nullptr);
    EXPECT_TRUE(ListContainsName(list, U(u"ResourceUid")));
    RemovePropertyValueByName(list, U(u"Name"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Name", "ResourceUid"}));
    EXPECT_EQ(Text(*FindPropertyValueByName(list, U(u"Name"))), "1");
    RemovePropertyValueByName(list, U(u"Nope"));
    EXPECT_EQ(list.Count(), 2);
}

// Only entries whose handle is still -1 are looked up. ResourceUid is 0 in this class but keeps
// its 5, so a list used with one class must be reset before it is resolved against another.
TEST(TwPropertyListsTest, ResolvingKeepsResolvedHandles) {
    TwPropertyValueList list = Values(nullptr, {{u"Name", Void()}, {u"Bogus", Void()}, {u"ResourceUid", Void()}});
    list.At(2)->handle = 5;  // resolved against some other class
    ResolvePropertyValueHandles(OwnerClass(), list);
    EXPECT_EQ(list.At(0)->handle, 1);
    // An unknown name is no error; its entry just stays unresolved.
    EXPECT_EQ(list.At(1)->handle, -1);
    EXPECT_EQ(list.At(2)->handle, 5);
    ResetPropertyValueHandles(list);
    for (uint16_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.At(i)->handle, -1);

    // A list of anything else is left alone.
    TwValueList texts(GetUStringType());
    // Gives the list an entry, so that code taking it for a property value would have something to
    // misread.
    texts.Insert(0, nullptr);
    ResolvePropertyValueHandles(OwnerClass(), texts);
    EXPECT_FALSE(ListContainsName(texts, U(u"")));
    EXPECT_EQ(FindPropertyValueByName(texts, U(u"")), nullptr);
}

TEST(TwPropertyListsTest, SortByPropertyNameKeepsValuesWithTheirNames) {
    TwPropertyValueList list = Values(nullptr, {{u"c", UStr(u"3")}, {u"a", UStr(u"1")}, {u"b", UStr(u"2")}});
    // Marks the entry "c", which moves from index 0 to 2; the handle has to travel with the name
    // and the value.
    list.At(0)->handle = 9;
    SortByPropertyName(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Text(list.At(0)->Value), "1");
    EXPECT_EQ(Text(list.At(2)->Value), "3");
    EXPECT_EQ(list.At(2)->handle, 9);
}

// The class argument decides what is left out. Without it the four entries go through, Password
// included, so code that sends a list to peers has to pass the class.
TEST(TwPropertyListsTest, PropertyValuesToRoxKeepsOrderAndFiltersForPeers) {
    const TwPropertyValueList list = Values(nullptr, {{u"Uid", UStr(u"u")},
                                                      {u"Password", UStr(u"secret")},
                                                      {u"Priority", UInt16(2)},
                                                      {u"Hidden", UStr(u"h")}});
    binding::Sequence all;
    PropertyValuesToRox(list, all);
    ASSERT_EQ(all.Length(), 4u);
    const auto& first = all.Element<binding::PropertyValue>(0);
    EXPECT_EQ(first.name, U(u"Uid"));
    // The list was built without a class, and the record carries that unresolved handle over.
    EXPECT_EQ(first.handle, -1);
    EXPECT_EQ(first.type, binding::StringType());
    binding::UString text;
    EXPECT_TRUE(first.value.GetString(text));
    EXPECT_EQ(text, U(u"u"));

    binding::Sequence forPeers;
    // Password and Hidden are dropped and the others keep their order. The entries have no handles
    // here, so the filter can't depend on the list having been resolved.
    PropertyValuesToRox(list, forPeers, ItemClass());
    ASSERT_EQ(forPeers.Length(), 2u);
    EXPECT_EQ(forPeers.Element<binding::PropertyValue>(0).name, U(u"Uid"));
    EXPECT_EQ(forPeers.Element<binding::PropertyValue>(1).name, U(u"Priority"));
}

}  // namespace
