#include "platform/binding/ustring.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

using binding::UString;

namespace {

TEST(UString, EmptyNullAndLiteral) {
    EXPECT_TRUE(UString().IsEmpty());
    EXPECT_TRUE(UString(static_cast<const char16_t*>(nullptr)).IsEmpty());
    EXPECT_EQ(UString().Data()[0], u'\0');
    const UString s(u"abc");
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s.At(2), u'c');
    EXPECT_EQ(s.At(3), u'\0');
    EXPECT_EQ(s.At(-1), u'\0');
    UString copy = s;
    copy += u"d";
    EXPECT_EQ(s, UString(u"abc"));  // the copy's change does not reach the original
    EXPECT_EQ(copy, UString(u"abcd"));
    EXPECT_EQ(UString(u"ab") + UString() + UString(u"c"), s);
}

TEST(UString, CompareIsExactAndOrdered) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t expected;
    };
    constexpr Case kCases[] = {
        {u"abc", u"abc", 0}, {u"abc", u"ABC", 1},  {u"ABC", u"abc", -1}, {u"ab", u"abc", -1},
        {u"", u"", 0},       {u"", u"a", -1},      {u"b", u"abc", 1},    {u"\u00e9", u"e", 1},
    };
    for (const Case& c : kCases) {
        const UString a(c.a), b(c.b);
        SCOPED_TRACE(binding::Narrow(a) + " / " + binding::Narrow(b));
        EXPECT_EQ(a.Compare(b), c.expected);
        EXPECT_EQ(a == b, c.expected == 0);
        EXPECT_EQ(a < b, c.expected < 0);
        if (c.expected == 0) {
            EXPECT_EQ(a.Hash(), b.Hash());
        }
    }
    // Hashes spread: case variants and near neighbours land apart.
    std::unordered_set<uint32_t> hashes;
    for (const char16_t* t : {u"abc", u"ABC", u"abd", u"ab", u"bac", u""}) hashes.insert(UString(t).Hash());
    EXPECT_EQ(hashes.size(), 6u);
}

TEST(UString, FindTextAndCharacter) {
    struct Case {
        const char16_t* text;
        const char16_t* needle;
        int32_t from;
        int32_t expected;
    };
    constexpr Case kCases[] = {
        {u"abcabc", u"bc", 0, 1},  {u"abcabc", u"bc", 2, 4},  {u"abcabc", u"bc", 5, -1},
        {u"abcabc", u"x", 0, -1},  {u"abcabc", u"abc", -7, 0}, {u"abcabc", u"c", 100, -1},
        {u"abc", u"abcd", 0, -1},  {u"", u"a", 0, -1},         {u"abc", u"", 1, 1},
    };
    for (const Case& c : kCases) {
        const UString text(c.text);
        EXPECT_EQ(text.Find(UString(c.needle), c.from), c.expected) << "needle at " << c.from;
        if (std::u16string_view(c.needle).size() == 1) {
            EXPECT_EQ(text.Find(c.needle[0], c.from), c.expected) << "char at " << c.from;
        }
    }
}

TEST(UString, CopyIsClampedToTheText) {
    struct Case {
        int32_t start;
        int32_t length;
        const char16_t* expected;
    };
    constexpr Case kCases[] = {
        {0, -1, u"abcdef"}, {2, 2, u"cd"}, {4, 100, u"ef"}, {6, 1, u""},
        {100, 5, u""},      {-3, 2, u"ab"}, {1, 0, u""},     {0, 0x7FFFFFFF, u"abcdef"},
    };
    const UString s(u"abcdef");
    for (const Case& c : kCases)
        EXPECT_EQ(s.Copy(c.start, c.length), UString(c.expected)) << c.start << "," << c.length;
}

TEST(UString, TokensAtASeparator) {
    struct Case {
        const char16_t* text;
        int32_t count;
        int32_t n;
        const char16_t* token;
    };
    constexpr Case kCases[] = {
        {u"a,b,c", 3, 1, u"b"}, {u"a,b,c", 3, 2, u"c"},   {u"a,b,c", 3, 3, u""},  {u"a,b,c", 3, -1, u""},
        {u"", 0, 0, u""},       {u"abc", 1, 0, u"abc"},   {u",", 2, 1, u""},      {u"a,,b", 3, 2, u"b"},
        {u"a,,b", 3, 1, u""},   {u"x, y ,z", 3, 1, u" y "}, {u"a,", 2, 0, u"a"},
    };
    for (const Case& c : kCases) {
        const UString text(c.text);
        EXPECT_EQ(text.TokenCount(u','), c.count) << binding::Narrow(text);
        EXPECT_EQ(text.Token(c.n, u','), UString(c.token)) << binding::Narrow(text) << " #" << c.n;
    }
}

TEST(UString, ConvertsThroughCharacterSets) {
    struct Case {
        uint16_t charset;
        std::string bytes;
        std::u16string text;
    };
    const Case kCases[] = {
        {UString::kCharsetUtf8, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", u"Gr\u00fc\u00dfe \u20ac"},
        {UString::kCharsetWindows1252, "Gr\xFC\xDF" "e \x80", u"Gr\u00fc\u00dfe \u20ac"},
        {UString::kCharsetUtf8, "", u""},
        {UString::kCharsetUtf8, "\xF0\x9F\x93\x85", u"\U0001F4C5"},  // a surrogate pair
    };
    for (const Case& c : kCases) {
        const UString s = UString::FromBytes(c.bytes, c.charset);
        EXPECT_EQ(s.View(), c.text) << "charset " << c.charset;
        EXPECT_EQ(s.ToBytes(c.charset), c.bytes) << "charset " << c.charset;
    }
    // A character the single-byte set lacks does not vanish silently.
    EXPECT_EQ(UString(u"\u4e2d").ToBytes(UString::kCharsetWindows1252), "?");
}

// The one UTF-8 pair: round trips, and broken input becomes U+FFFD both ways.
TEST(UString, NarrowAndWideAreUtf8) {
    struct Case {
        std::string bytes;
        std::u16string text;
        bool roundTrip;
    };
    const Case kCases[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", u"Gr\u00fc\u00dfe \u20ac", true},
        {"\xF0\x9F\x93\x85", u"\U0001F4C5", true},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        {"", u"", true},
        {"a\xFF", u"a\uFFFD", false},
        {"\xC3", u"\uFFFD", false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(binding::Wide(c.bytes).View(), c.text) << testing::PrintToString(c.bytes);
        if (c.roundTrip) {
            EXPECT_EQ(binding::Narrow(binding::Wide(c.bytes)), c.bytes);
        }
    }
    EXPECT_EQ(binding::Narrow(UString(std::u16string(1, char16_t(0xD800)))), "\xEF\xBF\xBD");
}

}  // namespace
