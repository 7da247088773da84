/*
 * Checks how a TextSearcher is built from a pattern, a kind and a case flag, reports through
 * IsValid whether it can be used, and then finds the first match between a start and an end in a
 * text. Positions are byte offsets with an exclusive end and come back through two reference
 * arguments, which a searcher with an invalid pattern leaves untouched. The pattern length limit
 * lives outside the searchers, so the test that lowers it has to put it back for the tests that
 * follow.
 */
#include "platform/tools/text_search.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tools/string.h"

using tools::TextSearcher;

namespace {

constexpr uint16_t kRegex = TextSearcher::kKindRegex;

// Rows with found == false carry 0, 0 as fillers, since the loop compares positions just when a
// match was both expected and found.
struct Case {
    const char* pattern;
    bool caseSensitive;
    const char* text;
    size_t start, end;
    bool found;
    size_t matchStart, matchEnd;
};

TEST(TextSearch, MatchPositionsTable) {
    const size_t all = std::string::npos;
    // In "at the tent" the "t" at 1 is followed by a space, so "t[a-z]+" first matches "the" at 3
    // to 6. "GRÜÜN" has two bytes for each "Ü", which puts the run at 2 to 6.
    const Case cases[] = {
        {"eet", true, "Meeting", 0, all, true, 1, 4},
        {"EET", true, "Meeting", 0, all, false, 0, 0},
        {"EET", false, "Meeting", 0, all, true, 1, 4},
        {"^Meeting$", true, "Meeting", 0, all, true, 0, 7},
        {"^Meet$", true, "Meeting", 0, all, false, 0, 0},
        {"t[a-z]+", true, "at the tent", 0, all, true, 3, 6},
        {"t[a-z]+", true, "at the tent", 4, all, true, 7, 11},   // first match from start
        {"t[a-z]+", true, "at the tent", 0, 5, true, 3, 5},      // cut at end
        {"tent", true, "at the tent", 0, 10, false, 0, 0},       // does not fit before end
        {"^the", true, "at the tent", 3, all, false, 0, 0},      // '^' only at the text's start
        {"x*", true, "abc", 1, all, true, 1, 1},                 // empty match at start
        {"c", true, "abc", 3, all, false, 0, 0},
        {"a", true, "abc", 2, 1, false, 0, 0},                   // start > end
        {"ü+", false, "GRÜÜN", 0, all, true, 2, 6},              // UTF-8, case folded
        {"a.c", true, "a\xE2\x82\xAC" "c", 0, all, true, 0, 5},  // '.' is one character
    };
    for (const Case& c : cases) {
        TextSearcher s(c.pattern, kRegex, c.caseSensitive);
        ASSERT_TRUE(s.IsValid()) << c.pattern;
        size_t ms = 99, me = 99;
        const bool found = s.Search(c.text, c.start, c.end, ms, me);
        EXPECT_EQ(found, c.found) << c.pattern << " in " << c.text << " from " << c.start;
        if (found && c.found) {
            EXPECT_EQ(ms, c.matchStart) << c.pattern << " in " << c.text;
            EXPECT_EQ(me, c.matchEnd) << c.pattern << " in " << c.text;
        }
    }
}

// "Weekly " takes positions 0 to 6, so "meet" lies at 7 to 11. Starting at 8 skips its "m", and
// nothing later matches.
TEST(TextSearch, StringOverloadUsesSixteenBitPositions) {
    const tools::String text("Weekly meeting");
    TextSearcher s("MEET", kRegex, false);
    uint16_t ms = 0, me = 0;
    ASSERT_TRUE(s.Search(text, 0, tools::String::kNotFound, ms, me));
    EXPECT_EQ(ms, 7);
    EXPECT_EQ(me, 11);
    EXPECT_FALSE(s.Search(text, 8, tools::String::kNotFound, ms, me));
}

TEST(TextSearch, InvalidPatternsFindNothingQuietly) {
    const char* bad[] = {"(", "[a-", "a{2,1}", "\\", "a**", "\xFF"};
    for (const char* p : bad) {
        TextSearcher s(p, kRegex, true);
        EXPECT_FALSE(s.IsValid()) << p;
        // The value 7 is a marker: finding it again shows that the failed search wrote no
        // position.
        size_t ms = 7, me = 7;
        EXPECT_FALSE(s.Search("any text (", 0, std::string::npos, ms, me)) << p;
        EXPECT_EQ(ms, 7u);
        EXPECT_EQ(me, 7u);
    }
    // Backreferences need backtracking, which RE2 refuses.
    EXPECT_FALSE(TextSearcher("(a)\\1", kRegex, true).IsValid());
}

TEST(TextSearch, UnknownKindIsInvalid) {
    EXPECT_FALSE(TextSearcher("a", 0, true).IsValid());
    EXPECT_FALSE(TextSearcher("a", 2, true).IsValid());
}

TEST(TextSearch, PatternOverTheLimitIsInvalid) {
    const size_t before = tools::GetSearchPatternLimit();
    EXPECT_EQ(before, 1000u);
    const std::string atLimit(before, 'a');
    EXPECT_TRUE(TextSearcher(atLimit, kRegex, true).IsValid());
    EXPECT_FALSE(TextSearcher(atLimit + "a", kRegex, true).IsValid());

    // The limit counts the last accepted length, so with 4 "abcd" passes and "abcde" does not.
    tools::SetSearchPatternLimit(4);
    EXPECT_TRUE(TextSearcher("abcd", kRegex, true).IsValid());
    EXPECT_FALSE(TextSearcher("abcde", kRegex, true).IsValid());
    // The checks above are EXPECT, not ASSERT, so this line runs even after one fails and the low
    // limit does not leak into other tests.
    tools::SetSearchPatternLimit(before);
}

// Four nested repeats ask for 100 * 100 * 100 * 100 = 100,000,000 copies of "a", although the
// pattern has just 29 characters and passes the length limit.
TEST(TextSearch, PatternNeedingTooMuchMemoryIsInvalid) {
    // Short, but its compiled program would be far beyond the memory bound.
    EXPECT_FALSE(TextSearcher("((((a{100}){100}){100}){100})", kRegex, true).IsValid());
}

TEST(TextSearch, MovedSearcherKeepsWorking) {
    TextSearcher a("b+", kRegex, true);
    TextSearcher b = std::move(a);
    size_t ms = 0, me = 0;
    ASSERT_TRUE(b.Search("abbbc", 0, 5, ms, me));
    EXPECT_EQ(ms, 1u);
    EXPECT_EQ(me, 4u);
}

}  // namespace
