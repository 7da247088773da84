/*
 * Checks how text is read one code point at a time from UTF-16 and UTF-8, and how code points are
 * written back. The first two tests feed NextCodePoint awkward input and compare the list it
 * yields; the last one sends the whole Unicode range through the writers and readers. The two
 * forms treat bad input differently: a lone UTF-16 surrogate comes out unchanged, while ill-formed
 * UTF-8 comes out as the replacement character.
 */
#include "platform/tools/code_point.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tools::NextCodePoint;

// Reads a whole view, for either unit width. NextCodePoint moves the position itself, so the loop
// ends only if each call takes at least one unit.
template <class View>
std::vector<uint32_t> CodePoints(View text) {
    std::vector<uint32_t> out;
    for (size_t at = 0; at < text.size();) out.push_back(NextCodePoint(text, at));
    return out;
}

// A high surrogate joins only a low one directly after it. In D83D D83D DE00 the first unit stands
// alone and the other two make 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
TEST(CodePoint, ReadsUtf16PairsAndLeavesLoneSurrogates) {
    struct Case {
        const char* name;
        std::u16string units;
        std::vector<uint32_t> points;
    };
    const Case cases[] = {
        {"plain", u"a\u00FC\uFFFF", {0x61, 0xFC, 0xFFFF}},
        {"a pair", u"x\U0001F600y", {0x78, 0x1F600, 0x79}},
        {"the last pair", u"\U0010FFFF", {0x10FFFF}},
        {"a lone high surrogate", {u'a', char16_t(0xD800), u'b'}, {0x61, 0xD800, 0x62}},
        {"a high surrogate at the end", {u'a', char16_t(0xDBFF)}, {0x61, 0xDBFF}},
        {"a lone low surrogate", {char16_t(0xDC00), u'b'}, {0xDC00, 0x62}},
        {"a pair the wrong way round", {char16_t(0xDE00), char16_t(0xD83D)}, {0xDE00, 0xD83D}},
        {"two highs then a low", {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, {0xD83D, 0x1F600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePoints(std::u16string_view(c.units)), c.points);
    }
}

// A sequence that starts well and is cut off gives one replacement, as F0 9F 98 does. Where the
// second byte can't follow the first, each byte counts alone: 80 is not allowed after E0, so E0 80
// AF gives three.
TEST(CodePoint, ReadsEachIllFormedUtf8SubpartAsOneReplacement) {
    constexpr uint32_t r = tools::kReplacementCharacter;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> points;
    };
    // The NUL row passes its length, since a plain literal would end at the first byte.
    const Case cases[] = {
        {"well formed", "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", {0x61, 0xFC, 0x20AC, 0x1F600}},
        {"a NUL", std::string("\0a", 2), {0, 0x61}},
        {"a sequence cut off", "\xE2\x82" "x", {r, 0x78}},
        {"cut off at the end", "\xF0\x9F\x98", {r}},
        {"an overlong form", "\xC0\xAF", {r, r}},
        {"an overlong three-byte form", "\xE0\x80\xAF", {r, r, r}},
        {"an encoded surrogate", "\xED\xA0\x80", {r, r, r}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {r, r, r, r}},
        {"stray continuation bytes", "\x80\xBF", {r, r}},
        {"bytes no sequence starts with", "\xF5\xFF", {r, r}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePoints(std::string_view(c.bytes)), c.points);
    }
}

// Every code point but the surrogates, written in both forms, reads back
// alone; UTF-8 takes the bytes Utf8Length says and UTF-16 two units from
// U+10000 on.
TEST(CodePoint, EveryCharacterComesBackFromBothForms) {
    std::u16string all;
    std::string allUtf8;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are no characters and have no UTF-8 form, hence length 0.
        if (tools::IsSurrogate(c)) {
            EXPECT_EQ(tools::Utf8Length(c), 0u);
            continue;
        }
        // Two units are the most a code point needs. PutUtf16 moves the end pointer past what it
        // wrote.
        char16_t units[2];
        char16_t* end = units;
        tools::PutUtf16(end, c);
        const std::u16string_view wide(units, static_cast<size_t>(end - units));
        ASSERT_EQ(wide.size(), c < 0x10000 ? 1u : 2u) << std::hex << uint32_t{c};
        size_t at = 0;
        ASSERT_EQ(uint32_t{NextCodePoint(wide, at)}, uint32_t{c}) << std::hex << uint32_t{c};
        EXPECT_EQ(at, wide.size());

        std::string bytes;
        tools::AppendUtf8(bytes, c);
        ASSERT_EQ(bytes.size(), tools::Utf8Length(c)) << std::hex << uint32_t{c};
        at = 0;
        ASSERT_EQ(uint32_t{NextCodePoint(std::string_view(bytes), at)}, uint32_t{c}) << std::hex << uint32_t{c};
        EXPECT_EQ(at, bytes.size());
        all += wide;
        allUtf8 += bytes;
    }
    // The same as whole texts.
    EXPECT_EQ(tools::Utf16ToUtf8(all), allUtf8);
    // One unit per byte is always enough: sequences of one to three bytes give one unit and those
    // of four give two. The returned count then trims the buffer.
    std::u16string back(allUtf8.size(), u'\0');
    back.resize(tools::Utf8ToUtf16(allUtf8, back.data()));
    EXPECT_EQ(back, all);
    // The last one-byte value, the first value of each longer form, and the first value past
    // Unicode, which has no length.
    EXPECT_EQ(tools::Utf8Length(0x7F), 1u);
    EXPECT_EQ(tools::Utf8Length(0x80), 2u);
    EXPECT_EQ(tools::Utf8Length(0x800), 3u);
    EXPECT_EQ(tools::Utf8Length(0x10000), 4u);
    EXPECT_EQ(tools::Utf8Length(0x110000), 0u);
}

}  // namespace
