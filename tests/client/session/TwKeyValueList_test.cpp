// Key-value lists: parsing an address into its url and decoded pairs,
// writing it back, lookups where keys repeat, and the growth and shrinking
// of the pair array.
#include "client/session/TwKeyValueList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using binding::UString;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs PairsOf(const TwKeyValueList& list) {
    Pairs out;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        out.emplace_back(binding::Narrow(list.At(i).key), binding::Narrow(list.At(i).value));
    }
    return out;
}

TEST(TwKeyValueListTest, ParsesAndWritesBackAddresses) {
    struct Case {
        const char* address;
        const char* url;
        Pairs pairs;
        const char* written;
    };
    const Case cases[] = {
        {".component:tw/formular", ".component:tw/formular", {}, ".component:tw/formular"},
        {".component:tw/formular?a=1&b=2", ".component:tw/formular", {{"a", "1"}, {"b", "2"}},
         ".component:tw/formular?a=1&b=2"},
        {".component:tw/formular?flag", ".component:tw/formular", {{"flag", ""}}, ".component:tw/formular?flag="},
        {".component:tw/formular?a=b=c", ".component:tw/formular", {{"a", "b"}}, ".component:tw/formular?a=b"},
        {".component:tw/formular?a=1&&b=2", ".component:tw/formular", {{"a", "1"}, {"", ""}, {"b", "2"}},
         ".component:tw/formular?a=1&=&b=2"},
        {".component:tw/formular?", ".component:tw/formular", {}, ".component:tw/formular"},
        // Decoded when read, encoded when written; "+" is no blank.
        {".rox:tw/open?name=a%20b%26c%3Dd&x%41=1+2", ".rox:tw/open", {{"name", "a b&c=d"}, {"xA", "1+2"}},
         ".rox:tw/open?name=a%20b%26c%3Dd&xA=1%2B2"},
        // A "%" without two hexadecimal digits stays as written.
        {".rox:tw/open?p=100%&q=%zz", ".rox:tw/open", {{"p", "100%"}, {"q", "%zz"}}, ".rox:tw/open?p=100%25&q=%25zz"},
        {"rox://host:4243/cal?uid=7#top", "rox://host:4243/cal#top", {{"uid", "7"}}, "rox://host:4243/cal?uid=7#top"},
        // Not an address the URL object reads: still split at the first "?".
        {"plain text?k=v?w", "plain text", {{"k", "v?w"}}, "plain text?k=v%3Fw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        TwKeyValueList list(binding::Wide(c.address));
        EXPECT_EQ(binding::Narrow(list.GetBaseUrl()), c.url);
        EXPECT_EQ(PairsOf(list), c.pairs);
        const UString written = list.GetUrl();
        EXPECT_EQ(binding::Narrow(written), c.written);
        // What is written reads back as the same pairs.
        TwKeyValueList again(written);
        EXPECT_EQ(PairsOf(again), c.pairs);
    }
}

TEST(TwKeyValueListTest, NonAsciiTextSurvivesTheRoundTrip) {
    TwKeyValueList list(u".component:tw/formular");
    list.SetValue(u"title", u"Caf\u00e9 \u65e5\u672c & more");
    TwKeyValueList back(list.GetUrl());
    EXPECT_EQ(back.GetValue(u"title"), UString(u"Caf\u00e9 \u65e5\u672c & more"));
}

TEST(TwKeyValueListTest, TheLastOfRepeatedKeysWins) {
    TwKeyValueList list(u".component:tw/formular?a=1&a=2&e=");
    EXPECT_EQ(list.Find(u"a"), 1);
    EXPECT_EQ(list.Find(u"A"), TwKeyValueList::kNoIndex);
    EXPECT_EQ(binding::Narrow(list.GetValue(u"a")), "2");
    EXPECT_EQ(binding::Narrow(list.GetValue(u"missing", u"standard")), "standard");
    // Present with an empty value: the empty value, not the default.
    EXPECT_EQ(binding::Narrow(list.GetValue(u"e", u"standard")), "");

    list.SetValue(u"a", u"3");
    list.SetValue(u"b", u"4");
    EXPECT_EQ(PairsOf(list), (Pairs{{"a", "1"}, {"a", "3"}, {"e", ""}, {"b", "4"}}));

    // A second parse replaces everything.
    list.Parse(u".rox:tw/other?z=9");
    EXPECT_EQ(binding::Narrow(list.GetBaseUrl()), ".rox:tw/other");
    EXPECT_EQ(PairsOf(list), (Pairs{{"z", "9"}}));
}

TEST(TwKeyValueListTest, TheArrayGrowsAndShrinksByTheStep) {
    TwKeyValueList list;
    EXPECT_EQ(list.Capacity(), 0u);
    list.SetValue(u"k0", u"v");
    EXPECT_EQ(list.Capacity(), 4u);
    EXPECT_EQ(list.Free(), 3);
    for (int i = 1; i < 5; ++i) list.SetValue(binding::Wide("k" + std::to_string(i)), u"v");
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Capacity(), 8u);
    for (int i = 5; i < 9; ++i) list.SetValue(binding::Wide("k" + std::to_string(i)), u"v");
    EXPECT_EQ(list.Capacity(), 12u);

    // Four more free slots than the step allows: down to the next multiple
    // of 4 above the count.
    list.Remove(1, 6);
    EXPECT_EQ(PairsOf(list), (Pairs{{"k0", "v"}, {"k7", "v"}, {"k8", "v"}}));
    EXPECT_EQ(list.Capacity(), 4u);
    // Emptied, it keeps one step of slots.
    list.Remove(0, list.Count());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 4u);
}

TEST(TwKeyValueListTest, InsertAndRemoveKeepTheOrderAndStayInBounds) {
    TwKeyValueList list(u".x:y?a=1&d=4");
    const TwKeyValue middle[] = {{u"b", u"2"}, {u"c", u"3"}};
    ASSERT_TRUE(list.InsertArray(middle, 2, 1));
    ASSERT_TRUE(list.Insert({u"z", u"0"}, 0));
    EXPECT_EQ(PairsOf(list), (Pairs{{"z", "0"}, {"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
    // A pair of the list itself can be inserted into it.
    ASSERT_TRUE(list.Insert(list.At(4), 0));
    EXPECT_EQ(PairsOf(list).front(), (std::pair<std::string, std::string>{"d", "4"}));
    EXPECT_FALSE(list.Insert({u"far", u""}, static_cast<uint16_t>(list.Count() + 1)));

    // Removing past the end removes what is there.
    list.Remove(4, 100);
    EXPECT_EQ(PairsOf(list), (Pairs{{"d", "4"}, {"z", "0"}, {"a", "1"}, {"b", "2"}}));
    list.Remove(9, 1);
    list.Remove(0, 0);
    EXPECT_EQ(list.Count(), 4);
}

TEST(TwKeyValueListTest, ForEachVisitsTheRangeAndStopsOnFalse) {
    TwKeyValueList list(u".x:y?a=1&b=2&c=3");
    struct Seen {
        std::string keys;
        char stopAt = 0;
    };
    const auto visit = [](const TwKeyValue& pair, void* user) -> uint8_t {
        auto* seen = static_cast<Seen*>(user);
        seen->keys += binding::Narrow(pair.key);
        return binding::Narrow(pair.key) != std::string(1, seen->stopAt);
    };
    struct Case {
        uint16_t first, end;
        char stopAt;
        const char* keys;
    };
    const Case cases[] = {
        {0, 3, 0, "abc"}, {1, 3, 0, "bc"}, {0, 3, 'b', "ab"}, {0, 4, 0, ""}, {2, 2, 0, ""}, {3, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end));
        Seen seen{"", c.stopAt};
        list.ForEach(c.first, c.end, visit, &seen);
        EXPECT_EQ(seen.keys, c.keys);
    }
}

TEST(TwKeyValueListTest, AQueryWithTooManyPartsIsCut) {
    std::string address = ".x:y?";
    for (int i = 0; i < TwKeyValueList::kMaxCount + 10; ++i) address += "k&";
    TwKeyValueList list(binding::Wide(address));
    EXPECT_EQ(list.Count(), TwKeyValueList::kMaxCount);
    list.SetValue(u"new", u"1");
    EXPECT_EQ(list.Find(u"new"), TwKeyValueList::kNoIndex);
    EXPECT_LE(list.Capacity(), 0xFFFFu);
}

TEST(TwKeyValueListTest, AdoptAndInitReplaceThePairs) {
    TwKeyValueList list(u".x:y?a=1");
    auto pairs = std::make_unique<TwKeyValue[]>(2);
    pairs[0] = {u"p", u"1"};
    pairs[1] = {u"q", u"2"};
    list.Adopt(std::move(pairs), 2);
    EXPECT_EQ(PairsOf(list), (Pairs{{"p", "1"}, {"q", "2"}}));
    EXPECT_EQ(list.Free(), 0);
    // Full: the next pair grows the array to the next multiple of 4.
    list.SetValue(u"r", u"3");
    EXPECT_EQ(list.Capacity(), 4u);

    list.Init(0, 0);
    EXPECT_EQ(list.Count(), 0);
    list.SetValue(u"s", u"4");
    list.SetValue(u"t", u"5");
    EXPECT_EQ(PairsOf(list), (Pairs{{"s", "4"}, {"t", "5"}}));

    // Destroyed, the list is empty and still usable.
    list.destroy();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0u);
    EXPECT_EQ(list.Find(u"s"), TwKeyValueList::kNoIndex);
    list.SetValue(u"u", u"6");
    EXPECT_EQ(PairsOf(list), (Pairs{{"u", "6"}}));
}

}  // namespace
