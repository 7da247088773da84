// The owned text array: finding the last equal entry, and deleting ranges
// with empty slots and ends past the count.
#include "core/values/TwStringList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using binding::UString;

std::string Texts(const TwStringList& list) {
    std::string out;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        // At gives null for an empty slot, shown here as "-" so that it stays visible in the
        // comparisons.
        const UString* text = list.At(i);
        out += text != nullptr ? binding::Narrow(*text) : "-";
        out += ' ';
    }
    return out;
}

TEST(TwStringListTest, FindAnswersTheLastEqualEntry) {
    TwStringList list;
    for (const char16_t* text : {u"a", u"b", u"a", u"c"}) ASSERT_TRUE(list.Append(UString(text)));
    EXPECT_EQ(list.Find(UString(u"a")), 2);
    EXPECT_EQ(list.Find(UString(u"c")), 3);
    // The comparison is case-sensitive, so "A" does not match "a".
    EXPECT_EQ(list.Find(UString(u"A")), TwStringList::kNotFound);
    ASSERT_TRUE(list.AppendEmpty());
    EXPECT_EQ(list.Find(UString()), TwStringList::kNotFound);  // an empty slot holds no text
}

TEST(TwStringListTest, DeleteRangeRemovesTheSlots) {
    TwStringList list;
    list.Append(UString(u"a"));
    list.AppendEmpty();
    for (const char16_t* text : {u"b", u"c", u"d"}) list.Append(UString(text));
    // A count of zero removes nothing.
    list.DeleteRange(1, 0);
    EXPECT_EQ(Texts(list), "a - b c d ");
    // The arguments are a start and a count: slots 1 and 2 go, the empty one and "b", and the
    // later entries move up.
    list.DeleteRange(1, 2);
    EXPECT_EQ(Texts(list), "a c d ");
    EXPECT_EQ(list.Find(UString(u"d")), 2);
    // Ten slots from 2 on are asked for and one exists, so the range is cut at the end.
    list.DeleteRange(2, 10);
    EXPECT_EQ(Texts(list), "a c ");
    // A start beyond the two remaining entries changes nothing.
    list.DeleteRange(5, 1);
    EXPECT_EQ(Texts(list), "a c ");
    list.DeleteRange(0, list.Count());
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
