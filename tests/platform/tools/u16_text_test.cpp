/*
 * Checks the UTF-16 helpers that append, erase, trim a chosen character and measure a common
 * prefix, mostly by comparing what they return.
 */
#include "platform/tools/u16_text.h"

#include <gtest/gtest.h>

namespace u16 = tools::u16;

namespace {

TEST(U16Text, AppendAndErase) {
    std::u16string t = u"ab";
    // The inner call has to return t itself, not a copy, or the "e" would miss t.
    u16::Append(u16::Append(t, u"cd"), u'e');
    EXPECT_EQ(t, u"abcde");
    EXPECT_EQ(u16::Erase(t, 1, 2), u"ade");
    EXPECT_EQ(u16::Erase(t, 2), u"ad");
    EXPECT_EQ(u16::Erase(t, 5, 1), u"ad");  // past the end: no throw, no change
    // The count 100 is cut to the two characters left.
    EXPECT_EQ(u16::Erase(t, 0, 100), u"");
}

TEST(U16Text, TrimTable) {
    struct Case {
        std::u16string text, leading, trailing, both;
    };
    const Case cases[] = {
        {u"  a b  ", u"a b  ", u"  a b", u"a b"},
        {u"a", u"a", u"a", u"a"},
        {u"    ", u"", u"", u""},
        {u"", u"", u"", u""},
        {u" x", u"x", u" x", u"x"},
    };
    for (const Case& c : cases) {
        // Separate copies keep one trimmer's edits out of the next one's input.
        std::u16string a = c.text, b = c.text, d = c.text;
        EXPECT_EQ(u16::TrimLeading(a, u' '), c.leading);
        EXPECT_EQ(u16::TrimTrailing(b, u' '), c.trailing);
        EXPECT_EQ(u16::Trim(d, u' '), c.both);
    }
    std::u16string other = u"--x-";
    EXPECT_EQ(u16::Trim(other, u'-'), u"x");
}

TEST(U16Text, CommonPrefixLength) {
    // The shorter text bounds the count, whichever side it is on.
    EXPECT_EQ(u16::CommonPrefixLength(u"Meeting", u"Meet"), 4u);
    EXPECT_EQ(u16::CommonPrefixLength(u"Meet", u"Meeting"), 4u);
    EXPECT_EQ(u16::CommonPrefixLength(u"abc", u"abc"), 3u);
    EXPECT_EQ(u16::CommonPrefixLength(u"abc", u"xbc"), 0u);
    EXPECT_EQ(u16::CommonPrefixLength(u"", u"abc"), 0u);
    EXPECT_EQ(u16::CommonPrefixLength(u"Äb", u"äb"), 0u);  // case counts
}

}  // namespace
