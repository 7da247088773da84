/*
 * Checks the stream form of UTF-16 texts. The current form is a two-byte count of encoded bytes,
 * high byte first, followed by one to three bytes for each UTF-16 unit; older streams hold a count
 * with the low byte first and Windows-1252 text. The version set on the stream decides which form
 * is read. The tests also cover what remains after malformed input, the in-place and buffered
 * paths, and the limit set by the 16-bit count.
 */
#include "core/values/TwUStringStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/tools/memory_stream.h"
#include "values_test_support.h"
#include "tests/support/test_support.h"

using values_test::Bytes;
using values_test::Hex;

namespace {

using test_support::PlainMedium;

struct Golden {
    const char* what;
    // A string object and not a plain pointer, because a text may contain NUL, which would end a
    // plain string early.
    std::u16string text;
    const char* hex;
};

TEST(TwUStringStreamTest, WritesGoldenBytesAndReadsThemBack) {
    // Each UTF-16 unit is encoded by itself: U+1F600 is the units D83D and DE00, which give ED A0
    // BD and ED B8 80, so the count is 6. NUL takes the two bytes C0 80. The last two rows sit on
    // the width limits: U+007F takes one byte, U+0080 and U+07FF two, U+0800 three.
    const Golden cases[] = {
        {"ascii", u"abc", "00 03 61 62 63"},
        {"e acute", u"\u00e9", "00 02 C3 A9"},
        {"NUL", std::u16string(1, u'\0'), "00 02 C0 80"},
        {"surrogate pair", u"\U0001F600", "00 06 ED A0 BD ED B8 80"},
        {"empty", u"", "00 00"},
        {"DEL and U+0080", u"\u007f\u0080", "00 03 7F C2 80"},
        {"U+07FF U+0800 U+FFFF", u"\u07ff\u0800\uffff", "00 08 DF BF E0 A0 80 EF BF BF"},
    };
    for (const Golden& c : cases) {
        tools::MemoryStream out;
        EXPECT_TRUE(WriteUString(out, binding::UString(c.text))) << c.what;
        EXPECT_EQ(Hex(out), c.hex) << c.what;

        const std::vector<uint8_t> bytes = Bytes(c.hex);
        tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        in.SetVersion(kTwStreamVersionCurrent);
        // Starts with other text to show that a read replaces it, even when the count is 0.
        binding::UString back(u"junk");
        EXPECT_TRUE(ReadUString(in, back)) << c.what;
        EXPECT_EQ(back.View(), c.text) << c.what;
        EXPECT_TRUE(in.Good()) << c.what;
        // The read must end right behind the text, or whatever follows in the stream would be
        // misread.
        EXPECT_EQ(in.Tell(), bytes.size()) << c.what;
    }
}

TEST(TwUStringStreamTest, OldStreamsHoldWindows1252Text) {
    struct Case {
        uint32_t version;
        const char* hex;
        std::u16string expected;
    };
    // In the first row 04 00 is the count 4 and E9 alone is the e acute; in the second, byte 80 is
    // the euro sign in Windows-1252. Version 0 and kTwStreamVersionOld both take the old form, and
    // one version higher already takes the current one.
    const Case cases[] = {
        {kTwStreamVersionOld, "04 00 63 61 66 E9", u"caf\u00e9"},
        {0, "01 00 80", u"\u20ac"},
        {kTwStreamVersionOld + 1, "00 03 61 62 63", u"abc"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Bytes(c.hex);
        tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        in.SetVersion(c.version);
        binding::UString text;
        EXPECT_TRUE(ReadUString(in, text)) << c.hex;
        EXPECT_EQ(text.View(), c.expected) << c.hex;
    }
}

TEST(TwUStringStreamTest, MalformedBytesStopWithAnError) {
    struct Case {
        const char* what;
        const char* hex;
        // Units decoded before the fault stay in the output, while its former content is gone.
        std::u16string readSoFar;
        tools::StreamError error;
    };
    // Bytes that break the encoding or overrun the count give ReadFailed; data that ends too soon
    // gives EndOfData. In "00 02 41 C3 A9" the count covers only 41 and C3, so the character is
    // cut although A9 is there. In "00 03 41 C3" the count allows a second byte but the data has
    // none.
    const Case cases[] = {
        {"continuation byte as lead", "00 02 41 80", u"A", tools::StreamError::ReadFailed},
        {"four-byte lead", "00 05 41 F0 9F 98 80", u"A", tools::StreamError::ReadFailed},
        {"lead 0xFF", "00 01 FF", u"", tools::StreamError::ReadFailed},
        {"character cut by the count", "00 02 41 C3 A9", u"A", tools::StreamError::ReadFailed},
        {"three-byte character cut by the count", "00 03 41 E2 82 AC", u"A", tools::StreamError::ReadFailed},
        {"count past the data", "00 05 41 42", u"AB", tools::StreamError::EndOfData},
        {"character cut by the data", "00 03 41 C3", u"A", tools::StreamError::EndOfData},
        {"no count", "00", u"", tools::StreamError::EndOfData},
        {"nothing", "", u"", tools::StreamError::EndOfData},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Bytes(c.hex);
        tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        in.SetVersion(kTwStreamVersionCurrent);
        binding::UString text(u"junk");
        EXPECT_FALSE(ReadUString(in, text)) << c.what;
        EXPECT_EQ(text.View(), c.readSoFar) << c.what;
        EXPECT_EQ(in.GetError(), c.error) << c.what;
        EXPECT_LE(in.Tell(), bytes.size()) << c.what;
    }
}

// Texts are decoded inside their own buffer; one-byte units are the closest
// case (each unit lands just below the next byte to read).
TEST(TwUStringStreamTest, RoundTripsEveryWidthAroundTheInlineLimit) {
    const std::u16string pieces[] = {u"a", std::u16string(1, u'\0'), u"\u00e9", u"\u20ac", u"a\u07ff\uffff"};
    // Lengths on both sides of the inline limit, plus the shortest text and one far beyond the
    // limit.
    for (size_t length : {size_t{1}, binding::UString::kInlineUnits, binding::UString::kInlineUnits + 1, size_t{300}}) {
        for (const std::u16string& piece : pieces) {
            // Adds one unit at a time, cycling through the piece, so the text has exactly the
            // wanted length even if that cuts the last repeat short.
            std::u16string text;
            while (text.size() < length) text += piece[text.size() % piece.size()];
            tools::MemoryStream stream;
            stream.SetVersion(kTwStreamVersionCurrent);
            ASSERT_TRUE(WriteUString(stream, binding::UString(text)));
            stream.Seek(0);
            binding::UString back;
            EXPECT_TRUE(ReadUString(stream, back)) << length;
            EXPECT_EQ(back, binding::UString(text)) << length;
            // Decoding inside the text's own buffer must still leave a terminator right behind the
            // last unit.
            EXPECT_EQ(back.Data()[length], u'\0');
        }
    }
}

// Texts are written in place when the stream lends its memory and through a
// buffer otherwise, and read in place or through the text's own buffer: every
// way gives the same bytes and the same text.
TEST(TwUStringStreamTest, InPlaceAndBufferedFormsAgree) {
    // Mixes all three widths: 100 groups of three units make 300 units, and at 1 + 2 + 3 bytes a
    // group they encode to 600 bytes.
    std::u16string mixed;
    while (mixed.size() < 300) mixed += u"a\u00e9\u20ac";
    const std::u16string texts[] = {u"", u"abc", u"Storage sync, week 1", std::u16string(300, u'x'),
                                    mixed, std::u16string(3, u'\0')};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(text.size());
        const binding::UString value(text);
        tools::MemoryStream fresh;  // no room yet: the first write goes through the medium
        ASSERT_TRUE(WriteUString(fresh, value));
        // These bytes are the yardstick for the other two ways of writing.
        const std::vector<uint8_t> expected(fresh.GetData(), fresh.GetData() + fresh.GetLength());

        tools::MemoryStream roomy;  // room already there: written in place
        roomy.WriteByte(0);
        ASSERT_TRUE(WriteUString(roomy, value));
        // Skips the single byte written beforehand to make the stream get its room.
        EXPECT_EQ(std::vector<uint8_t>(roomy.GetData() + 1, roomy.GetData() + roomy.GetLength()), expected);

        PlainMedium plain;
        ASSERT_TRUE(WriteUString(plain, value));
        EXPECT_EQ(plain.data, expected);

        tools::MemoryStream view(expected.data(), static_cast<uint32_t>(expected.size()));
        view.SetVersion(kTwStreamVersionCurrent);
        plain.SetVersion(kTwStreamVersionCurrent);
        plain.Seek(0);
        // The casts give both pointers one type, which the braced list needs.
        for (tools::Stream* in : {static_cast<tools::Stream*>(&view), static_cast<tools::Stream*>(&plain)}) {
            binding::UString back(u"junk");
            EXPECT_TRUE(ReadUString(*in, back));
            EXPECT_EQ(back, value);
            EXPECT_EQ(in->Tell(), expected.size());
        }
    }
}

TEST(TwUStringStreamTest, RefusesTextsOver65535EncodedBytes) {
    const std::u16string fits(21845, u'\u0800');  // 3 bytes each: 65,535
    tools::MemoryStream out;
    out.SetVersion(kTwStreamVersionCurrent);
    ASSERT_TRUE(WriteUString(out, binding::UString(fits)));
    // 21,845 units of 3 bytes are 65,535, the largest value the count can hold, plus 2 bytes for
    // the count itself.
    EXPECT_EQ(out.GetLength(), 65537u);
    out.Seek(0);
    binding::UString back;
    EXPECT_TRUE(ReadUString(out, back));
    EXPECT_EQ(back.View(), fits);

    tools::MemoryStream tooLong;
    // One more byte makes 65,536, which no longer fits the count.
    EXPECT_FALSE(WriteUString(tooLong, binding::UString(fits + u"a")));
    EXPECT_EQ(tooLong.GetError(), tools::StreamError::WriteFailed);
    // The length is checked before anything is written, so a refused text leaves no count or
    // partial text in the stream.
    EXPECT_EQ(tooLong.GetLength(), 0u);
}

}  // namespace
