// The scrambled form peers send: known vectors under the key text
// "12345678", round trips, the escapes, and damaged forms.
#include "daemons/qadmind/PasswordScrambler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the scrambler both ways under a fixed key text: Encrypt must give the known bytes and
// Decrypt must lead back to the plain text. Both return an optional, which is empty when the input
// is damaged. Bytes builds texts from numbers, so values above 0x7F can be written without sign
// trouble.
constexpr std::string_view kKey = "12345678";

std::string Bytes(std::initializer_list<unsigned> bytes) {
    std::string text;
    for (unsigned byte : bytes) text += static_cast<char>(byte);
    return text;
}

TEST(PasswordScramblerTest, KnownTextsScrambleToTheirVectors) {
    struct Case {
        const char* plain;
        std::string scrambled;
    } cases[] = {
        {"a", Bytes({0x35, 0xF6, 0x89, 0x20, 0x3F, 0xCC, 0x51, 0x11, 0x10})},
        {"l", Bytes({0xC7, 0x5C, 0x6C, 0x95, 0x11, 0x11, 0xF9, 0x3D, 0x54})},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(PasswordScrambler::Encrypt(c.plain, kKey), c.scrambled);
        EXPECT_EQ(PasswordScrambler::Decrypt(c.scrambled, kKey), c.plain);
    }
}

TEST(PasswordScramblerTest, DecryptUndoesEncrypt) {
    // The lengths 7, 8, 9 and 16 lie around and on multiples of eight, where padding or a block
    // boundary would go wrong first.
    for (const std::string plain : {"", "x", "seven77", "eight888", "nine99999", "sixteen-chars-16"}) {
        SCOPED_TRACE(plain);
        const std::optional<std::string> scrambled = PasswordScrambler::Encrypt(plain, kKey);
        ASSERT_TRUE(scrambled);
        // Without a null byte inside, a null-ended string can carry the whole form.
        EXPECT_EQ(scrambled->find('\0'), std::string::npos);
        EXPECT_EQ(PasswordScrambler::Decrypt(*scrambled, kKey), plain);
        // Another key gives another form.
        if (!plain.empty()) {
            EXPECT_NE(PasswordScrambler::Encrypt(plain, PasswordScrambler::kDefaultKeyText), scrambled);
        }
    }
}

TEST(PasswordScramblerTest, ALoneEscapeAtTheEndIsDamage) {
    const std::string scrambled = *PasswordScrambler::Encrypt("a", kKey);
    // The form of "a" ends in 0x11 0x10, so cutting the last byte leaves the escape 0x11 with
    // nothing after it.
    EXPECT_FALSE(PasswordScrambler::Decrypt(scrambled.substr(0, scrambled.size() - 1), kKey));
    EXPECT_FALSE(PasswordScrambler::Decrypt(Bytes({0x11}), kKey));
    // Any other bytes decode to something: a wrong password, not a crash.
    EXPECT_TRUE(PasswordScrambler::Decrypt(Bytes({0x01, 0x02, 0x03}), kKey));
}

TEST(PasswordScramblerTest, KeyTextsAreEightPrintableCharacters) {
    EXPECT_TRUE(PasswordScrambler::IsValidKeyText(kKey));
    EXPECT_TRUE(PasswordScrambler::IsValidKeyText(PasswordScrambler::kDefaultKeyText));
    EXPECT_FALSE(PasswordScrambler::IsValidKeyText("1234567"));
    EXPECT_FALSE(PasswordScrambler::IsValidKeyText("123456789"));
    // Eight characters long, so only the newline can be the reason for the refusal.
    EXPECT_FALSE(PasswordScrambler::IsValidKeyText(std::string_view("1234\n678")));
}

}  // namespace
