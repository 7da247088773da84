// The mapping list grows and shrinks in steps and keeps its entries whole.
#include "core/vcal/TwNameMappingList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The index picks the letter: 0 gives FieldA and FieldAColumn, 20 gives FieldU. Column keeps the
// index itself, so an entry can be told apart after it has moved.
TwNameMapping Entry(int i) {
    const std::u16string name = u"Field" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    return TwNameMapping{binding::UString(name), binding::UString(name + u"Column"), i};
}

TEST(TwNameMappingListTest, GrowsInStepsAndKeepsEntriesWhole) {
    TwNameMappingList list;
    list.Init(4, 4);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(list.Insert(Entry(i), static_cast<uint16_t>(i)));
    EXPECT_EQ(list.Count(), 9);
    EXPECT_EQ(list.Capacity() % 4, 0u);
    // Inserting at 0 shifts the nine entries up by one, so FieldI goes from index 8 to 9.
    ASSERT_TRUE(list.Insert(Entry(20), 0));
    EXPECT_EQ(list[0].FieldName, binding::UString(u"FieldU"));
    EXPECT_EQ(list[9].ColumnName, binding::UString(u"FieldIColumn"));

    list.RemoveRange(1, 8);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_LE(list.Capacity() - list.Count(), 4u);
    EXPECT_EQ(list[1].FieldName, binding::UString(u"FieldI"));
    EXPECT_EQ(list[1].Column, 8);

    int visited = 0;
    // The callback returns false on its first call, which must end the walk.
    list.ForEach(0, 2, [&](TwNameMapping&) { return ++visited < 1; });
    EXPECT_EQ(visited, 1);
    // Only two entries are left, so a range of three is refused whole and the callback never runs.
    list.ForEach(0, 3, [&](TwNameMapping&) { return ++visited, true; });
    EXPECT_EQ(visited, 1);
}

}  // namespace
