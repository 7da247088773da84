/*
 * Checks tools::String, a text with a fixed maximum length and 16-bit positions, and the free
 * function tools::EqualsIgnoreAsciiCase. Many tests run a table of inputs and expected results
 * through one method, and the failure message names the row. Positions out of range, null pointers
 * and malformed numbers must give an empty, zero or kNotFound result and not an error. Growth
 * beyond kMaxLen cuts the end off and keeps the front.
 */
#include "platform/tools/string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace tools {
// Readable failure messages.
void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.str() << '"'; }
}  // namespace tools

using tools::String;

namespace {

// Exactly at the cap, so one more character is already too many.
const std::string kFull(String::kMaxLen, 'x');

TEST(String, ConstructsFromTextAndNumbers) {
    EXPECT_EQ(String("abc").str(), "abc");
    // The cast picks the constructor for C strings. A null pointer gives an empty text.
    EXPECT_EQ(String(static_cast<const char*>(nullptr)).Len(), 0);
    EXPECT_EQ(String(std::string_view("ab\0c", 4)).Len(), 4);
    EXPECT_EQ(String(int32_t{-42}), "-42");
    EXPECT_EQ(String(std::numeric_limits<uint32_t>::max()), "4294967295");
    // The magnitude of this value does not fit in int64_t, so a conversion that negates first
    // would overflow.
    EXPECT_EQ(String(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    String s("n=");
    s.AppendNumber(7).Append(',').AppendNumber(uint32_t{8}).Append("!");
    EXPECT_EQ(s, "n=7,8!");
}

TEST(String, EqualityIsExact) {
    EXPECT_TRUE(String("abc") == "abc");
    EXPECT_FALSE(String("abc") == "ABC");
    EXPECT_FALSE(String("abc") == String("abc "));
    EXPECT_TRUE(String("abc") == std::string("abc"));
    EXPECT_TRUE("abc" == String("abc"));
}

TEST(String, CopyAndEraseTolerateAnyRange) {
    const String s("abcdef");
    EXPECT_EQ(s.Copy(2, 2), "cd");
    EXPECT_EQ(s.Copy(2), "cdef");
    // A count that runs past the end is cut to what is there, and a start at or past the end gives
    // an empty text.
    EXPECT_EQ(s.Copy(4, 100), "ef");
    EXPECT_EQ(s.Copy(6), "");
    EXPECT_EQ(s.Copy(String::kNotFound), "");

    String e("abcdef");
    e.Erase(1, 2);
    EXPECT_EQ(e, "adef");
    e.Erase(3);
    // Without a count the rest of the text goes: "adef" cut at 3 leaves "ade". With no arguments
    // at all, everything goes.
    EXPECT_EQ(e, "ade");
    e.Erase(10, 1);
    EXPECT_EQ(e, "ade");
    e.Erase();
    EXPECT_TRUE(e.IsEmpty());
}

TEST(String, FillAndToUpper) {
    String s("old");
    EXPECT_EQ(s.Fill(4, '-'), "----");
    EXPECT_EQ(s.Fill(0, '-'), "");

    EXPECT_EQ(String("abc xyz 09").ToUpper(), "ABC XYZ 09");
    EXPECT_EQ(String("grüße ÿ").ToUpper(), "GRÜßE Ÿ");  // simple mapping keeps ß
    // Ill-formed bytes pass through untouched around converted letters.
    EXPECT_EQ(String("a\xC3" "b\xFF").ToUpper(), "A\xC3" "B\xFF");
}

TEST(String, ReplaceFirst) {
    String s("one two one");
    EXPECT_EQ(s.ReplaceFirst("one", "1"), 0);
    EXPECT_EQ(s, "1 two one");
    // The result is the position of the match in the text before the change: in "1 two one" the
    // word starts at 6.
    EXPECT_EQ(s.ReplaceFirst("one", "three"), 6);
    EXPECT_EQ(s, "1 two three");
    EXPECT_EQ(s.ReplaceFirst("four", "x"), String::kNotFound);
    EXPECT_EQ(s.ReplaceFirst("", "x"), String::kNotFound);
    EXPECT_EQ(s, "1 two three");
    // The replacement may come from the text itself.
    String self("ab");
    // The view points into the text being changed, so the replacement must be read before its
    // bytes are overwritten or moved.
    self.ReplaceFirst("b", self.view());
    EXPECT_EQ(self, "aab");
}

TEST(String, SearchTable) {
    const String s("abcabc");
    struct Case {
        const char* needle;
        uint16_t from;
        uint16_t expected;
    };
    // A match may start at from itself, as "c" at 5 does. An empty needle is never found, and a
    // start at or past the end finds nothing.
    const Case cases[] = {
        {"abc", 0, 0},  {"abc", 1, 3}, {"abc", 4, String::kNotFound}, {"c", 5, 5},
        {"x", 0, String::kNotFound}, {"", 0, String::kNotFound}, {"abc", 6, String::kNotFound},
        {"abc", String::kNotFound, String::kNotFound}, {"abcabcd", 0, String::kNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.Search(c.needle, c.from), c.expected) << c.needle << " from " << c.from;
    EXPECT_EQ(s.Search('b', 2), 4);
    EXPECT_EQ(String().Search("a"), String::kNotFound);
}

TEST(String, TokensTable) {
    struct Case {
        const char* text;
        uint16_t count;
        const char* token0;
        const char* token1;
        const char* token2;
    };
    // A text with n separators has n + 1 tokens, so ";" has two empty ones. The empty text is the
    // exception and has none.
    const Case cases[] = {
        {"", 0, "", "", ""},       {"a", 1, "a", "", ""},       {"a;b", 2, "a", "b", ""},
        {"a;", 2, "a", "", ""},    {";", 2, "", "", ""},        {";b", 2, "", "b", ""},
        {"a;;c", 3, "a", "", "c"}, {"ab;cd;ef", 3, "ab", "cd", "ef"},
    };
    for (const Case& c : cases) {
        const String s(c.text);
        EXPECT_EQ(s.GetTokenCount(';'), c.count) << c.text;
        EXPECT_EQ(s.GetToken(0, ';'), c.token0) << c.text;
        EXPECT_EQ(s.GetToken(1, ';'), c.token1) << c.text;
        EXPECT_EQ(s.GetToken(2, ';'), c.token2) << c.text;
        // An index past the last token gives the same empty text as an empty token, so only the
        // count can tell them apart.
        EXPECT_EQ(s.GetToken(60000, ';'), "") << c.text;
    }
}

TEST(String, TokenCountSaturatesOnAllSeparators) {
    const String s(std::string(String::kMaxLen, ';'));
    // Nothing but separators gives the most tokens a text can hold. The count must stand at the
    // top of its 16 bits and not wrap round to a small number.
    EXPECT_EQ(s.GetTokenCount(';'), 0xFFFF);
    EXPECT_EQ(s.GetToken(0xFFFF, ';'), "");
}

TEST(String, CompareIgnoreCaseAscii) {
    struct Case {
        const char* self;
        const char* other;
        uint16_t n;
        int sign;
    };
    // n limits how many characters count: "Hello" and "help" agree in the first 3 and differ at
    // the fourth, 'l' before 'p'. '[' and '{' are 0x20 apart, just as the two cases of a letter
    // are, so folding by that bit alone would make them equal.
    const Case cases[] = {
        {"Hello", "hELLO", String::kNotFound, 0},
        {"Hello", "help", 3, 0},
        {"Hello", "help", 4, -1},
        {"abc", "abcd", String::kNotFound, -1},
        {"abcd", "abc", String::kNotFound, 1},
        {"abcd", "ABC", 3, 0},
        {"", "", String::kNotFound, 0},
        {"x", "", String::kNotFound, 1},
        {"anything", "other", 0, 0},
        {"[", "{", 1, -1},  // only letters fold: '[' and '{' stay apart
    };
    for (const Case& c : cases) {
        const int r = String(c.self).CompareIgnoreCaseAscii(c.other, c.n);
        // Reduces the result to -1, 0 or 1, because only its sign is checked.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.self << " vs " << c.other << " n=" << c.n;
    }
    EXPECT_EQ(String("").CompareIgnoreCaseAscii(nullptr), 0);
}

TEST(String, NumberReadsTable) {
    struct Case {
        const char* text;
        int16_t i16;
        uint32_t u32;
        int32_t i32;
    };
    // Reading skips leading spaces, takes one sign and stops at the first character that is no
    // digit. Each type clamps to its own range: "40000" gives 32767 as int16_t, and "-5" gives 0
    // as uint32_t. The 23-digit rows exceed even 64 bits, so the clamp must also hold while digits
    // are added up.
    const Case cases[] = {
        {"12ab", 12, 12, 12},
        {"ab", 0, 0, 0},
        {"", 0, 0, 0},
        {"-5", -5, 0, -5},
        {"+7", 7, 7, 7},
        {"  42", 42, 42, 42},
        {"-", 0, 0, 0},
        {"1 2", 1, 1, 1},
        {"40000", 32767, 40000, 40000},
        {"-40000", -32768, 0, -40000},
        {"4294967295", 32767, 4294967295u, 2147483647},
        {"4294967296", 32767, 4294967295u, 2147483647},
        {"-2147483648", -32768, 0, -2147483647 - 1},
        {"-99999999999999999999999", -32768, 0, -2147483647 - 1},
        {"99999999999999999999999", 32767, 4294967295u, 2147483647},
    };
    for (const Case& c : cases) {
        const String s(c.text);
        EXPECT_EQ(s.ToInt16(), c.i16) << c.text;
        EXPECT_EQ(s.ToUInt32(), c.u32) << c.text;
        EXPECT_EQ(s.ToInt32(), c.i32) << c.text;
    }
}

TEST(String, NeverGrowsBeyondTheCap) {
    String s(std::string(kFull) + "overflow");
    EXPECT_EQ(s.Len(), String::kMaxLen);
    s.Append("more").Append('c').AppendNumber(123);
    EXPECT_EQ(s.Len(), String::kMaxLen);
    EXPECT_EQ(s.str(), kFull);

    String near(std::string(String::kMaxLen - 2, 'y'));
    // Two characters are free, so "ab" is taken and "cd" is dropped.
    near.Append("abcd");
    EXPECT_EQ(near.Len(), String::kMaxLen);
    EXPECT_EQ(near.Copy(String::kMaxLen - 2), "ab");

    String r(kFull);
    // Puts three characters in place of one. The text would be 2 over the cap, so it loses its
    // end, not the replacement.
    EXPECT_EQ(r.ReplaceFirst("x", "ABC"), 0);
    EXPECT_EQ(r.Len(), String::kMaxLen);
    EXPECT_EQ(r.Copy(0, 4), "ABCx");

    String assigned;
    assigned.Assign(kFull + "z");
    EXPECT_EQ(assigned.Len(), String::kMaxLen);
    EXPECT_EQ(String(kFull.c_str()).Len(), String::kMaxLen);
    EXPECT_EQ(String(std::string_view(kFull + "zz")).Len(), String::kMaxLen);
}

TEST(String, UpperCaseGrowthIsCapped) {
    // U+0250 (2 bytes) upper-cases to U+2C6F (3 bytes).
    std::string text;
    while (text.size() + 2 <= String::kMaxLen) text += "\xC9\x90";
    String s(text);
    s.ToUpper();
    // Each character grows from 2 bytes to 3, so the full result would be half as long again as
    // the input.
    EXPECT_EQ(s.Len(), String::kMaxLen);
    EXPECT_EQ(s.Copy(0, 3), "\xE2\xB1\xAF");
}

}  // namespace

TEST(StringFree, EqualsIgnoreAsciiCaseFoldsOnlyAsciiLetters) {
    struct Case {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"Localhost", "localHOST", true}, {"", "", true},       {"abc", "abcd", false},
        {"[", "{", false},                {"\xC3\x84", "\xC3\xA4", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tools::EqualsIgnoreAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Each byte becomes one 16-bit unit, which runs the same rows through the wide overload.
        // Where char is signed, bytes from 0x80 up are sign-extended, but the two sides of the
        // non-ASCII row still differ.
        const std::u16string a(c.a.begin(), c.a.end()), b(c.b.begin(), c.b.end());
        EXPECT_EQ(tools::EqualsIgnoreAsciiCase(a, b), c.equal) << c.a;
    }
}
