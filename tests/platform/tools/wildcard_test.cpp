/*
 * Checks a matcher in which "*" stands for a run of bytes, possibly empty, and the pattern has to
 * cover the whole text. A table settles the small cases, and a long text guards the running time.
 */
#include "platform/tools/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Wildcard, MatchesStarsAsAnyRun) {
    // "ab*ba" needs at least four bytes, so "aba" fails although it begins with "ab" and ends with
    // "ba". In "abcb" the first "bc" is used up and no second one follows.
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } kCases[] = {
        {"BusyType", "BusyType", true},
        {"BusyType", "BusyTypes", false},
        {"BusyType", "busytype", false},  // case counts
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
        {"*", "anything", true},
        {"*AccessLevel", "DefaultAccessLevel", true},
        {"*AccessLevel", "AccessLevel", true},
        {"*AccessLevel", "AccessLevels", false},
        {".component:tw/frameset*", ".component:tw/frameset?cfg=1", true},
        {".component:tw/frameset*", ".component:tw/users", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false},
        {"a*bc*bc", "abcbc", true},
        {"a*bc*bc", "abcb", false},
        {"ab*ba", "aba", false},  // head and tail may not share a byte
        {"**", "x", true},
        {"a*aab", "aaaaaab", true},
        {"?", "?", true},  // only "*" is special
        {"?", "x", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(tools::WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
    }
}

TEST(Wildcard, LongTextsWithManyNearMissesStayFast) {
    // Backtracking matchers take quadratic time here; the run must stay linear.
    const std::string text(200000, 'a');
    // The text has no "b", yet 1000 matching bytes precede that mismatch at 199,001 starting
    // positions.
    const std::string pattern = "*" + std::string(1000, 'a') + "b*" + std::string(1000, 'a') + "*";
    EXPECT_FALSE(tools::WildcardMatch(pattern, text));
    EXPECT_TRUE(tools::WildcardMatch("*" + std::string(1000, 'a') + "*" + std::string(1000, 'a'), text));
}

}  // namespace
