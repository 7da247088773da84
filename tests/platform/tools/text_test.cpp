/*
 * Pins down the small text helpers: trimming, comparing without regard to case, and reading a
 * boolean word. The trimmers run on narrow and on UTF-16 text from the same table, so both forms
 * must agree on what a blank is. Bytes outside ASCII count as plain text throughout, with no case
 * and no blanks among them.
 */
#include "platform/tools/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Widens char by char without decoding UTF-8. What a byte above 0x7F turns into depends on whether
// char is signed, but input and expected text both pass through here, so the comparison holds
// either way.
std::u16string Wide(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Text, TrimsSpacesAndTabsOnly) {
    struct Case {
        std::string text, leading, trailing, both;
    };
    // The row with NUL bytes gives the length 5 explicitly, because a plain literal would end at
    // the first NUL. Its blanks sit inside the NULs and therefore stay.
    const Case cases[] = {
        {" \t a b \t ", "a b \t ", " \t a b", "a b"},
        {"a", "a", "a", "a"},
        {" \t ", "", "", ""},
        {"", "", "", ""},
        // Other white space is text.
        {"\r\nx\v\f", "\r\nx\v\f", "\r\nx\v\f", "\r\nx\v\f"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
        {std::string("\0 x \0", 5), std::string("\0 x \0", 5), std::string("\0 x \0", 5),
         std::string("\0 x \0", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(tools::TrimLeading(c.text), c.leading);
        EXPECT_EQ(tools::TrimTrailing(c.text), c.trailing);
        EXPECT_EQ(tools::Trim(c.text), c.both);
        const std::u16string wide = Wide(c.text);
        EXPECT_EQ(tools::TrimLeading(std::u16string_view(wide)), Wide(c.leading));
        EXPECT_EQ(tools::TrimTrailing(std::u16string_view(wide)), Wide(c.trailing));
        EXPECT_EQ(tools::Trim(std::u16string_view(wide)), Wide(c.both));
    }
    // A trimmed text is a view into what was trimmed.
    const std::string text = "  x ";
    // Two leading spaces are skipped, so the result begins at offset 2 of the same buffer and is
    // valid just as long as that buffer.
    EXPECT_EQ(tools::Trim(text).data(), text.data() + 2);
    // Wide blanks outside ASCII are text.
    EXPECT_EQ(tools::Trim(std::u16string_view(u"\u3000x\u00A0")), u"\u3000x\u00A0");
}

TEST(Text, ComparesAsciiLettersInEitherCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal, startsWith;
    };
    // "[" and "{" are 0x5B and 0x7B, "@" and "`" are 0x40 and 0x60. They differ by 0x20 just as
    // "A" and "a" do, so folding by that bit alone would wrongly call them equal.
    const Case cases[] = {
        {"Sections", "sECTIONS", true, true},
        {"multipart/Mixed", "MULTIPART/", false, true},
        {"ab", "abc", false, false},
        {"", "", true, true},
        {"x", "", false, true},
        {"[", "{", false, false},        // no case beyond the letters
        {"@", "`", false, false},
        {"\xC3\x84", "\xC3\xA4", false, false},  // nor outside ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(tools::EqualsNoCase(c.a, c.b), c.equal);
        // Equality must hold in both orders; a prefix has a direction, so that check runs once.
        EXPECT_EQ(tools::EqualsNoCase(c.b, c.a), c.equal);
        EXPECT_EQ(tools::StartsWithNoCase(c.a, c.b), c.startsWith);
    }
}

// Unlike Trim, which keeps "\r" as text, TrimLine also drops it at both ends; a line feed stays in
// either case.
TEST(Text, TrimLineTakesCarriageReturnsAsBlanks) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\r key = value \t\r", "key = value"},
        {"\r\r", ""},
        {"a\rb", "a\rb"},  // inside the text it is text
        {"\nx\n", "\nx\n"},
    };
    for (const auto& [text, trimmed] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(tools::TrimLine(text), trimmed);
    }
}

TEST(Text, ParseBoolKnowsFourWordsEachWayInAnyCase) {
    const std::pair<std::string_view, std::optional<bool>> cases[] = {
        {"true", true},   {"YES", true},    {"On", true},     {"1", true},
        {"FALSE", false}, {"no", false},    {"oFF", false},   {"0", false},
        {"", std::nullopt}, {" true", std::nullopt}, {"yes ", std::nullopt},
        {"2", std::nullopt}, {"t", std::nullopt},    {"enabled", std::nullopt},
        {"01", std::nullopt}, {"n\xC3\xB6", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        // Comparing optionals keeps nullopt apart from false, so an unknown word must not pass as
        // "no".
        EXPECT_EQ(tools::ParseBool(text), value);
    }
}

}  // namespace
