// The text ranks a row model sorts by, over the rounds of its rebuilds.
#include "client/session/TwBrowserTextRanks.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

// Ranks order as the texts collate, across rounds, while each round's end
// forgets the texts it did not meet: the store holds one rebuild's texts, not
// every text a long-lived list ever showed.
TEST(BrowserTextRanks, RanksOrderTextsAndEachRoundKeepsOnlyTheTextsItMet) {
    TwBrowserTextRanks ranks;
    ranks.Begin();
    std::vector<uint32_t> got = ranks.Rank({"b", "a", "b", "c"});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_LT(got[1], got[0]);
    EXPECT_EQ(got[0], got[2]);
    EXPECT_LT(got[2], got[3]);
    ranks.End();
    EXPECT_EQ(ranks.Count(), 3u);

    ranks.Begin();  // a new text between known ones, a known text twice
    got = ranks.Rank({"c", "bb", "c"});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_LT(got[1], got[0]);
    EXPECT_EQ(got[0], got[2]);
    ranks.End();
    EXPECT_EQ(ranks.Count(), 2u);

    ranks.Begin();
    ranks.End();
    EXPECT_EQ(ranks.Count(), 0u);
}
