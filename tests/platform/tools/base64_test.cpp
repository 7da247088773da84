/*
 * Checks Base64 in both directions against tables of known results and then by round trips.
 * Encoding is tried with different line widths, indents and line ends. Decoding is tried in a
 * strict reading, which allows blanks and line ends between groups but insists on correct padding,
 * and in a loose one, which forgives padding errors but no blanks. A refused text gives no value,
 * which is kept apart from an empty result.
 */
#include "platform/tools/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tools::Base64Lines;
using tools::Base64Reading;
using tools::DecodeBase64;
using tools::EncodeBase64;

// The text is taken by its length, so NUL bytes in it are kept.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesInTheLinesAskedFor) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Base64Lines lines;
        std::string text;
    };
    // Without a width there is one line and no line end. The width counts letters without the
    // indent and is rounded down to whole groups of four: 7 acts as 4, while 3 leaves no group and
    // so does not fold. A full last line is not followed by an empty one.
    const Case cases[] = {
        {"nothing", {}, {.width = 8, .indent = "  ", .end = "\r\n"}, ""},
        {"one byte", Bytes("f"), {}, "Zg=="},
        {"two bytes", Bytes("fo"), {}, "Zm8="},
        {"whole groups", Bytes("foobar"), {}, "Zm9vYmFy"},
        {"the last two letters", {0xFB, 0xFF}, {}, "+/8="},
        {"one line when unfolded", Bytes("abcdefghijklmnopqrstuvwxyz"), {},
         "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo="},
        {"folded", Bytes("abcdefg"), {.width = 8, .end = "\r\n"}, "YWJjZGVm\r\nZw==\r\n"},
        {"a full last line", Bytes("abcdef"), {.width = 8, .end = "\r\n"}, "YWJjZGVm\r\n"},
        {"indented", Bytes("ABCDE"), {.width = 4, .indent = "    ", .end = "\n"}, "    QUJD\n    REU=\n"},
        {"width in whole groups", Bytes("ABCDE"), {.width = 7, .end = "|"}, "QUJD|REU=|"},
        {"too narrow for a group", Bytes("ABCDE"), {.width = 3, .end = "|"}, "QUJDREU=|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeBase64(c.bytes, c.lines), c.text);
    }
}

TEST(Base64, ReadsTheStandardFormOrTheLooseOne) {
    struct Case {
        const char* name;
        std::string text;
        Base64Reading reading;
        std::optional<std::string> bytes;  // nothing: refused
    };
    using std::nullopt;
    constexpr auto kStrict = Base64Reading::kStrict;
    constexpr auto kLoose = Base64Reading::kLoose;
    // In "Zh==" the h is 33, binary 100001, and its low four bits belong to no byte; strict
    // refuses them unless they are zero. Loose counts the pads seen so far and takes that many
    // bytes off each group's three: "RA==QUJD" gives one byte from either group, "DA", and after
    // four pads nothing is left.
    const Case cases[] = {
        {"nothing", "", kStrict, ""},
        {"whole groups", "Zm9vYmFy", kStrict, "foobar"},
        {"padded", "Zm9vYg==", kStrict, "foob"},
        {"folded lines", "  Zm9v\r\n\tYmFy\r\n", kStrict, "foobar"},
        {"padding left out", "Zm9vYg", kStrict, nullopt},
        {"bits after the last byte", "Zh==", kStrict, nullopt},
        {"padding in the middle", "Zg==Zm9v", kStrict, nullopt},
        {"a character outside the alphabet", "Zm9*", kStrict, nullopt},
        {"the URL-safe alphabet", "-_8=", kStrict, nullopt},
        {"a NUL between groups", std::string("Zm9v\0YmFy", 9), kStrict, nullopt},
        {"a byte above ASCII", "Zm9v\xC3\xA9", kStrict, nullopt},
        {"a byte above ASCII ending a group", "QUJ\xFF", kStrict, nullopt},

        {"loose: nothing", "", kLoose, ""},
        {"loose: whole groups", "QUJD", kLoose, "ABC"},
        {"loose: padded", "QUJDRA==", kLoose, "ABCD"},
        {"loose: a last group cut short", "QUJDRA", kLoose, "ABC"},
        {"loose: only a group cut short", "QU", kLoose, ""},
        {"loose: bits after the last byte", "QUK=", kLoose, "AB"},
        {"loose: '=' in the middle reads as 'A'", "Q=JD", kLoose, std::string("\x40\x02", 2)},
        {"loose: pads cost every later group", "RA==QUJD", kLoose, "DA"},
        {"loose: four pads leave nothing more", "QUJD====QUJD", kLoose, "ABC"},
        {"loose: a character outside the alphabet", "QU*D", kLoose, nullopt},
        {"loose: a bad character in a group cut short", "QUJDR*", kLoose, nullopt},
        {"loose: a blank", "QUJD RA==", kLoose, nullopt},
        {"loose: a NUL", std::string("QUJD\0", 5), kLoose, nullopt},
        {"loose: a byte above ASCII", "QUJ\xC3", kLoose, nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::vector<uint8_t>> bytes = DecodeBase64(c.text, c.reading);
        // Stops at a mismatch, so below a value on one side means there is one on the other.
        ASSERT_EQ(bytes.has_value(), c.bytes.has_value());
        if (bytes) {
            EXPECT_EQ(*bytes, Bytes(*c.bytes));
        }
    }
}

TEST(Base64, EveryLengthComesBackBothWays) {
    std::vector<uint8_t> bytes;
    // Turn n works on n bytes, so every remainder of a division by three comes up many times. The
    // longest, 199 bytes, makes 268 letters and so four folded lines.
    for (size_t n = 0; n < 200; ++n) {
        SCOPED_TRACE(n);
        const std::optional<std::vector<uint8_t>> folded =
            DecodeBase64(EncodeBase64(bytes, {.width = 76, .indent = " ", .end = "\r\n"}));
        ASSERT_TRUE(folded.has_value());
        EXPECT_EQ(*folded, bytes);
        // Encoded without folding, since the loose reading refuses blanks.
        const std::optional<std::vector<uint8_t>> loose = DecodeBase64(EncodeBase64(bytes), Base64Reading::kLoose);
        ASSERT_TRUE(loose.has_value());
        EXPECT_EQ(*loose, bytes);
        // As 37 is odd, the values do not repeat within 256 turns: 11, 48, 85 and so on.
        bytes.push_back(static_cast<uint8_t>(n * 37 + 11));
    }
}

}  // namespace
