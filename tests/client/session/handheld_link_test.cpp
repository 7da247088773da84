// The handheld link's frame decoder, which reads bytes from the handheld.
#include "client/session/handheld/handheld_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using handheld::DecodeStatus;

// Builds frames as a kind byte, a four-byte length with the high byte first, and a payload
// counting up from 0. Length and payload size are separate arguments, so a header can claim more
// or less than follows. The test runs a table of such frames through the decoder and compares the
// status.
std::vector<uint8_t> Frame(uint8_t kind, uint32_t length, size_t payload) {
    std::vector<uint8_t> bytes = {kind, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                  static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    for (size_t i = 0; i < payload; ++i) bytes.push_back(static_cast<uint8_t>(i));
    return bytes;
}

TEST(HandheldLinkTest, UserRecordFrameIsCheckedBeforeItIsRead) {
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        DecodeStatus expected;
    };
    // A whole record takes 161 bytes, 5 of header and 156 of payload; the last case has 162.
    const Case cases[] = {
        {"whole record", Frame('U', 156, 156), DecodeStatus::kOk},
        {"no header", {'U', 0, 0}, DecodeStatus::kShort},
        {"length past the cap", Frame('U', 0xFFFFFFFF, 0), DecodeStatus::kTooLong},
        {"another kind", Frame('W', 156, 156), DecodeStatus::kWrongKind},
        {"record too small", Frame('U', 155, 155), DecodeStatus::kWrongSize},
        {"payload cut off", Frame('U', 156, 100), DecodeStatus::kShort},
        {"bytes beyond the frame", Frame('U', 156, 157), DecodeStatus::kWrongSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t record[handheld::kUserRecordSize] = {};
        EXPECT_EQ(handheld::DecodeUserRecordFrame(c.bytes.data(), c.bytes.size(), record), c.expected);
        if (c.expected == DecodeStatus::kOk) {
            EXPECT_EQ(record[0], 0);
            // Payload byte i holds i, so a copy shifted by one byte would not end in 155.
            EXPECT_EQ(record[155], 155);
        }
    }
}

}  // namespace
