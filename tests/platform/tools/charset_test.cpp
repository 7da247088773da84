/*
 * Checks the conversion between UTF-16 text and the bytes of a numbered character set, in both
 * directions. Fixed pairs of text and bytes pin the tables, and round trips over whole byte ranges
 * catch entries where the two directions disagree. The remaining tests settle what happens to
 * input that has no counterpart: bytes without a meaning decode to U+FFFD, and characters a
 * single-byte set lacks encode to '?'. One test writes through the pointer form of ToU16 and
 * compares it with the form that returns a string.
 */
#include "platform/tools/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tools::FromU16;
using tools::ToU16;

namespace {

// The unit ToU16 gives for bytes it cannot read. Written back as UTF-8 it is EF BF BD, which the
// surrogate tests below expect.
constexpr char16_t kFffd = 0xFFFD;

// One text and its bytes in one set; both directions must agree.
struct Known {
    uint16_t charset;
    std::u16string text;
    std::string bytes;
};

TEST(Charset, KnownTextsConvertBothWays) {
    // Some byte strings are split before an "e" because a hex escape takes as many hex digits as
    // follow: "\x9Fe" would be read as one escape, not as 9F and the letter.
    const Known cases[] = {
        {tools::kCharsetUtf8, u"Grüße €", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
        {tools::kCharsetUtf8, u"\U0001F600", "\xF0\x9F\x98\x80"},
        {tools::kCharsetWindows1252, u"Grüße €", "Gr\xFC\xDF" "e \x80"},
        {tools::kCharsetWindows1252, u"“Œ” ™ Ÿ", "\x93\x8C\x94 \x99 \x9F"},
        {tools::kCharsetMacintosh, u"éãøüß", "\x8E\x8B\xBF\x9F\xA7"},
        {tools::kCharsetIbm437, u"Grüße é", "Gr\x81\xE1" "e \x82"},
        {tools::kCharsetIbm850, u"Grüße ãðÀø", "Gr\x81\xE1" "e \xC6\xD0\xB7\x9B"},
        {tools::kCharsetIbm860, u"ãÀ", "\x84\x91"},
        {tools::kCharsetIbm861, u"ðø", "\x8C\x9B"},
        {tools::kCharsetIbm863, u"À", "\x8E"},
        {tools::kCharsetIbm865, u"ø", "\x9B"},
    };
    for (const Known& c : cases) {
        EXPECT_EQ(FromU16(c.text, c.charset), c.bytes) << "code " << c.charset;
        EXPECT_EQ(ToU16(c.bytes, c.charset), c.text) << "code " << c.charset;
    }
}

// Codes 1 to 9 are the supported range, and 0 and 10 are its neighbours on either side. ASCII must
// survive in each set.
TEST(Charset, EveryCodeIsSupportedAndKeepsAscii) {
    const std::string ascii = "Hello, World 0123 ~!";
    for (uint16_t code = 1; code <= 9; ++code) {
        EXPECT_TRUE(tools::IsSupportedCharset(code)) << code;
        EXPECT_EQ(FromU16(ToU16(ascii, code), code), ascii) << code;
    }
    EXPECT_FALSE(tools::IsSupportedCharset(0));
    EXPECT_FALSE(tools::IsSupportedCharset(10));
}

TEST(Charset, SingleByteSetsRoundTripEveryDefinedByte) {
    for (uint16_t code = 1; code <= 8; ++code) {
        for (int b = 0; b < 256; ++b) {
            // Built by count, so byte 0 gives a string of length one and not an empty one.
            const std::string byte(1, static_cast<char>(b));
            const std::u16string text = ToU16(byte, code);
            ASSERT_FALSE(text.empty());
            // A byte that decodes to U+FFFD alone has no character in this set and cannot come
            // back. Windows-1252 byte 81 is one: U+FFFD would encode as '?'.
            if (text == std::u16string(1, kFffd)) continue;
            EXPECT_EQ(FromU16(text, code), byte) << "code " << code << " byte " << b;
        }
    }
}

TEST(Charset, UnmappableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(FromU16(u"a日b", tools::kCharsetWindows1252), "a?b");
    EXPECT_EQ(FromU16(u"€", tools::kCharsetIbm437), "?");
    EXPECT_EQ(FromU16(u"Grüße €", tools::kCharsetIbm850), "Gr\x81\xE1" "e ?");
    // A pair is one character, so one '?'.
    EXPECT_EQ(FromU16(u"x\U0001F600y", tools::kCharsetWindows1252), "x?y");
    // Byte 81 is undefined in Windows-1252, so the control character U+0081 must not pass through
    // as the byte of equal value.
    EXPECT_EQ(FromU16(u"\u0081", tools::kCharsetWindows1252), "?");
}

// Each undefined byte gives its own replacement, so six bytes in make six units out.
TEST(Charset, UndefinedWindows1252BytesBecomeReplacement) {
    EXPECT_EQ(ToU16("a\x81\x8D\x8F\x90\x9D", tools::kCharsetWindows1252),
              (std::u16string{u'a', kFffd, kFffd, kFffd, kFffd, kFffd}));
}

TEST(Charset, IllFormedUtf8BecomesReplacement) {
    struct Case {
        const char* bytes;
        std::u16string text;
    };
    const std::u16string r(1, kFffd);
    const Case cases[] = {
        {"\xFF", r},
        {"a\xC3", u"a" + r},
        {"\xC3" "a", r + u"a"},
        {"\xE2\x82", r},                           // cut-off sequence: one replacement
        {"\xE2\x82" "x", r + u"x"},
        {"\xC0\xAF", r + r},                       // overlong
        {"\xED\xA0\x80", r + r + r},               // encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},       // above U+10FFFF
        {"\x80\x80", r + r},                       // stray continuation bytes
        {"\xF0\x9F\x98", r},
    };
    // PrintToString escapes the bytes, so a failure shows ill-formed input in readable form.
    for (const Case& c : cases)
        EXPECT_EQ(ToU16(c.bytes, tools::kCharsetUtf8), c.text) << testing::PrintToString(std::string(c.bytes));
}

TEST(Charset, UnpairedSurrogatesAreReplaced) {
    const std::u16string loneHigh{u'a', char16_t(0xD800), u'b'};
    const std::u16string loneLow{u'a', char16_t(0xDC00)};
    const std::u16string reversed{char16_t(0xDE00), char16_t(0xD83D)};
    EXPECT_EQ(FromU16(loneHigh, tools::kCharsetUtf8), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(FromU16(loneLow, tools::kCharsetUtf8), "a\xEF\xBF\xBD");
    EXPECT_EQ(FromU16(reversed, tools::kCharsetUtf8), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(FromU16(loneHigh, tools::kCharsetWindows1252), "a?b");
    EXPECT_EQ(FromU16(loneLow, tools::kCharsetIbm437), "a?");
    EXPECT_EQ(FromU16(std::u16string(1, char16_t(0xD800)), tools::kCharsetMacintosh), "?");
}

// Codes 42 and 0 lie outside 1 to 9, one tried in each direction.
TEST(Charset, UnknownCodeConvertsAsUtf8) {
    EXPECT_EQ(ToU16("Gr\xC3\xBC\xC3\x9F" "e", 42), u"Grüße");
    EXPECT_EQ(FromU16(u"Grüße", 0), "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST(Charset, EmptyTexts) {
    for (uint16_t code = 1; code <= 9; ++code) {
        EXPECT_EQ(ToU16("", code), u"");
        EXPECT_EQ(FromU16(u"", code), "");
    }
}

// Callers size their buffer by MaxU16Length and convert straight into it;
// the buffer is exactly that long, so the checker sees any unit past it.
TEST(Charset, ConvertsIntoABufferOfTheAnnouncedSize) {
    // Read as UTF-8, these bytes are a worst case for length: 128 ASCII bytes and 128 ill-formed
    // ones give 256 units, one for each byte.
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    const std::string inputs[] = {every, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "\xF0\x9F\x98", "a\xC3", ""};
    for (uint16_t code : {uint16_t{1}, uint16_t{2}, uint16_t{3}, uint16_t{8}, uint16_t{9}, uint16_t{42}}) {
        for (const std::string& bytes : inputs) {
            std::vector<char16_t> out(tools::MaxU16Length(bytes, code));
            const size_t n = tools::ToU16(bytes, code, out.data());
            // Must stop the test on failure, since the next line reads n units from the buffer.
            ASSERT_LE(n, out.size());
            EXPECT_EQ(std::u16string(out.data(), n), ToU16(bytes, code)) << code;
        }
    }
}

}  // namespace
