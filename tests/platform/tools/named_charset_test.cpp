// Character sets by name: names a file gives decode through the system's
// converters, names that could steer the converter library are refused, and
// the feed tells a byte inside a character from one that ends it.
#include "platform/tools/named_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NamedCharset, KnownNamesDecodeAndOthersAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;  // empty: the name is refused
    } const cases[] = {
        {"Shift_JIS", "\x95\x5C\x91\xBE", u"\u8868\u592A"},
        {"iso-8859-2", "\xB3", u"\u0142"},
        {"KOI8-R", "\xE9", u"\u0418"},
        {"ISO-2022-JP", "\x1B$B6H\x1B(Bx", u"\u696Dx"},
        {"x-nope", "a", u""},
        {"", "a", u""},
        // Options and paths are not names.
        {"ibm-1047,swaplfnl", "a", u""},
        {"../../tmp/x", "a", u""},
        {"UTF-8\n", "a", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::NamedCharset charset(c.name);
        EXPECT_EQ(charset.IsKnown(), !c.text.empty());
        EXPECT_EQ(charset.Decode(c.bytes), c.text);
    }
    EXPECT_FALSE(tools::NamedCharset(std::string(tools::NamedCharset::kMaxNameLength + 1, 'a')).IsKnown());
}

TEST(NamedCharset, TheFeedTellsWhereACharacterEnds) {
    tools::NamedCharset sjis("SHIFT_JIS");
    ASSERT_TRUE(sjis.IsMultiByte());
    sjis.Feed("\x95");
    EXPECT_TRUE(sjis.InsideCharacter());
    sjis.Feed("\x5C");
    EXPECT_FALSE(sjis.InsideCharacter());
    sjis.Feed("\x5C");  // a backslash of its own
    EXPECT_FALSE(sjis.InsideCharacter());
    sjis.Feed("\x91");
    sjis.Restart();
    EXPECT_FALSE(sjis.InsideCharacter());

    // In the two-byte mode of a stateful set every first byte opens one.
    tools::NamedCharset jis("ISO-2022-JP");
    jis.Feed("\x1B$B");
    jis.Feed(";");
    EXPECT_TRUE(jis.InsideCharacter());
    jis.Feed("!");
    EXPECT_FALSE(jis.InsideCharacter());

    EXPECT_FALSE(tools::NamedCharset("ISO-8859-2").IsMultiByte());
}

}  // namespace
