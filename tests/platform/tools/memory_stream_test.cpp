// Growth, hand-over, read-only views and the size cap of tools::MemoryStream.
#include "platform/tools/memory_stream.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::PlainMedium;

using tools::MemoryStream;
using tools::Stream;
using tools::StreamError;

// Steps of 31 wrap within a byte and run through 256 different values before they repeat, so
// shifted or lost bytes show up. Pattern(40, 3) starts 3, 34, 65.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 31);
    return v;
}

TEST(MemoryStreamTest, GrowsAcrossManyWritesAndHandsTheBytesOver) {
    MemoryStream s;
    EXPECT_EQ(s.GetLength(), 0u);
    std::vector<uint8_t> expected;
    // Sizes that land below, on and across the first allocation and the steps.
    for (uint32_t n : {1u, 63u, 448u, 1u, 64u, 65u, 5000u, 100000u}) {
        // The running totals are 1, 64, 512, 513, 577, 642, 5642 and 105642. Seeding by n makes
        // parts of different sizes differ, so a part copied to the wrong place is noticed.
        const auto part = Pattern(n, static_cast<uint8_t>(n));
        ASSERT_EQ(s.WriteBytes(part.data(), n), n);
        expected.insert(expected.end(), part.begin(), part.end());
        ASSERT_EQ(s.GetLength(), expected.size());
        ASSERT_EQ(std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetLength()), expected);
    }
    EXPECT_TRUE(s.Good());

    s.SetVersion(5170);
    // Length and position go back to 0 with the bytes, but the version set above stays.
    const auto taken = s.TakeBuffer();
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s.Tell(), 0u);
    EXPECT_EQ(s.GetVersion(), 5170u);
    s.WriteUInt16(7);
    EXPECT_EQ(s.GetLength(), 2u) << "the stream stays usable after TakeBuffer";
}

// A scratch stream reused for a shorter value: the caller takes the first
// Tell() bytes, and the tail of the earlier value stays behind them.
TEST(MemoryStreamTest, RewritingFromStartKeepsTheLongerLength) {
    MemoryStream s;
    s.SetKey("qwert");
    s.WriteString("a longer first value");
    const uint32_t first = s.Tell();
    s.Seek(0);
    s.WriteString("short");
    // Two length bytes and five characters make 7, against 22 for the first value.
    EXPECT_EQ(s.Tell(), 7u);
    EXPECT_EQ(s.GetLength(), first);

    // The view ends at Tell(), so the 15 bytes left over from the earlier value are outside it and
    // Remaining() can reach 0.
    MemoryStream r(s.GetData(), s.Tell());
    r.SetKey("qwert");
    std::string back;
    ASSERT_TRUE(r.ReadString(back));
    EXPECT_EQ(back, "short");
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(MemoryStreamTest, ReadOnlyViewsReadButRefuseWritesAndSeeksBeyondEnd) {
    const auto source = Pattern(40, 3);
    struct Case {
        const char* name;
        std::unique_ptr<MemoryStream> (*make)(const std::vector<uint8_t>&);
    };
    const Case kCases[] = {
        {"borrowed",
         [](const std::vector<uint8_t>& v) {
             return std::make_unique<MemoryStream>(v.data(), static_cast<uint32_t>(v.size()));
         }},
        {"owned", [](const std::vector<uint8_t>& v) { return std::make_unique<MemoryStream>(v); }},
        {"re-pointed scratch",
         [](const std::vector<uint8_t>& v) {
             auto s = std::make_unique<MemoryStream>();
             s->WriteUInt32(1);
             uint8_t b;
             s->ReadByte(b);  // at the end: leaves EndOfData behind
             s->SetReadBuffer(v.data(), static_cast<uint32_t>(v.size()));
             return s;
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto s = c.make(source);
        EXPECT_TRUE(s->IsReadOnly());
        // For the re-pointed scratch this shows that SetReadBuffer clears the old EndOfData.
        EXPECT_TRUE(s->Good());
        ASSERT_EQ(s->GetLength(), source.size());
        std::vector<uint8_t> back(source.size());
        EXPECT_EQ(s->ReadBytes(back.data(), 40), 40u);
        EXPECT_EQ(back, source);

        // Reading 40 bytes left the position at 40, and the refused seek returns that unchanged
        // position.
        EXPECT_EQ(s->Seek(41), 40u);
        EXPECT_EQ(s->GetError(), StreamError::SeekFailed);
        s->ResetError();
        s->Seek(0);
        s->WriteUInt32(0xFFFFFFFF);
        EXPECT_EQ(s->GetError(), StreamError::WriteFailed);
        EXPECT_EQ(std::vector<uint8_t>(s->GetData(), s->GetData() + s->GetLength()), source);
    }
}

TEST(MemoryStreamTest, NullViewIsEmpty) {
    // The stated 100 bytes must be ignored when the pointer is null, or the first read would
    // follow it.
    MemoryStream s(nullptr, 100);
    EXPECT_EQ(s.GetLength(), 0u);
    uint8_t b = 0;
    EXPECT_FALSE(s.ReadByte(b));
    EXPECT_EQ(s.GetError(), StreamError::EndOfData);
}

TEST(MemoryStreamTest, SizeLimitRefusesGrowth) {
    struct Case {
        const char* name;
        uint32_t seek;   // where the write starts
        uint32_t count;  // bytes written there
        bool fits;
    };
    // A write that does not fit is refused whole, not cut to 1000 bytes. In the last case
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would pass a limit check that adds without
    // care for overflow.
    static constexpr Case kCases[] = {
        {"up to the limit", 0, 1000, true},
        {"one past", 0, 1001, false},
        {"far seek", 5000, 1, false},
        {"seek to the edge", 999, 1, true},
        {"wrapping position", 0xFFFFFFF0u, 0x20, false},
    };
    const auto data = Pattern(2000, 1);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MemoryStream s;
        s.SetSizeLimit(1000);
        s.Seek(c.seek);
        const uint32_t n = std::min<uint32_t>(c.count, static_cast<uint32_t>(data.size()));
        const uint32_t written = s.WriteBytes(data.data(), n);
        if (c.fits) {
            EXPECT_EQ(written, n);
            EXPECT_TRUE(s.Good());
            EXPECT_EQ(s.GetLength(), c.seek + n);
        } else {
            EXPECT_EQ(written, 0u);
            EXPECT_EQ(s.GetError(), StreamError::WriteFailed);
            EXPECT_EQ(s.GetLength(), 0u);
        }
    }
}

// Reads and writes that the memory stream does in its own memory must give
// what the same calls give through a medium: bytes, positions and errors,
// across the growth of the buffer, seeks beyond the end, spans and a key.
TEST(MemoryStreamTest, DirectAccessAgreesWithTheMedium) {
    const auto data = Pattern(700, 9);
    // One step of a script run on both streams. What it reads goes into seen as text, so that the
    // two runs can be compared. The steps share the streams, so positions and bytes carry over and
    // their order matters.
    struct Step {
        const char* what;
        void (*run)(Stream& s, const std::vector<uint8_t>& data, std::string& seen);
    };
    const Step kSteps[] = {
        {"first small write", [](Stream& s, const auto&, std::string&) { s.WriteUInt16(0x1234); }},
        {"across the first allocation",
         [](Stream& s, const auto& d, std::string&) {
             // Starting at 2, the two writes end at 302 and 602, so the second one crosses 512.
             s.WriteBytes(d.data(), 300);
             s.WriteBytes(d.data(), 300);
             s.WriteUInt32(0xA1B2C3D4);
         }},
        {"a span",
         [](Stream& s, const auto&, std::string&) {
             // A stream may hand out no span and return null; the same three bytes then go through
             // WriteBytes, at 606 to 608.
             if (uint8_t* at = s.WriteSpan(3)) {
                 at[0] = 7, at[1] = 8, at[2] = 9;
             } else {
                 const uint8_t b[3] = {7, 8, 9};
                 s.WriteBytes(b, 3);
             }
         }},
        {"overwrite inside",
         [](Stream& s, const auto&, std::string&) {
             // The integer takes 10 to 13 and the double 14 to 21, inside the 609 bytes there, so
             // the length must not change.
             s.Seek(10);
             s.WriteInt32(-5);
             s.WriteDouble(2.5);
         }},
        {"write after a seek beyond the end",
         [](Stream& s, const auto&, std::string&) {
             // Writing at 800 makes the length 801 and leaves a gap from 609 to 799, which a later
             // step reads.
             s.Seek(800);
             s.WriteByte(0xEE);
         }},
        {"typed reads",
         [](Stream& s, const auto&, std::string& seen) {
             s.Seek(0);
             uint16_t a = 0;
             uint32_t b = 0;
             int32_t c = 0;
             double d = 0;
             s.ReadUInt16(a);
             s.Seek(10);
             s.ReadInt32(c);
             s.ReadDouble(d);
             s.Seek(602);
             s.ReadUInt32(b);
             seen += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d);
         }},
        {"read spans and the gap",
         [](Stream& s, const auto&, std::string& seen) {
             // Reading starts at the three span bytes and goes on through the gap. 606 + 200 is
             // 806, beyond the length of 801, so the streams must also agree on a short read.
             s.Seek(606);
             std::vector<uint8_t> got(200);
             if (const uint8_t* at = s.ReadSpan(200)) {
                 std::memcpy(got.data(), at, 200);
             } else {
                 s.ReadBytes(got.data(), 200);
             }
             for (uint8_t b : got) seen += std::to_string(b) + ",";
         }},
        {"keyed writes and reads",
         [](Stream& s, const auto& d, std::string& seen) {
             s.SetKey("qwert");
             s.Seek(20);
             s.WriteBytes(d.data(), 40);
             s.Seek(20);
             std::vector<uint8_t> back(40);
             s.ReadBytes(back.data(), 40);
             seen += back == std::vector<uint8_t>(d.begin(), d.begin() + 40) ? "same" : "differs";
             s.SetKey({});
         }},
        {"short read at the end",
         [](Stream& s, const auto&, std::string& seen) {
             // From 799 two bytes are left, too few for a 32-bit value. The starting 0xFFFF tells
             // whether a failed read touches v.
             s.Seek(799);
             uint32_t v = 0xFFFF;
             seen += s.ReadUInt32(v) ? "read" : "not read";
             seen += " " + std::to_string(v);
         }},
        {"nothing after an error",
         [](Stream& s, const auto& d, std::string&) {
             // The error of the step before is still set when this write is tried; the reset comes
             // last, after the streams had to treat it alike.
             s.Seek(0);
             s.WriteBytes(d.data(), 50);
             s.ResetError();
         }},
    };
    MemoryStream direct;
    PlainMedium medium;
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        std::string seenDirect;
        std::string seenMedium;
        step.run(direct, data, seenDirect);
        step.run(medium, data, seenMedium);
        EXPECT_EQ(seenDirect, seenMedium);
        EXPECT_EQ(direct.Tell(), medium.Tell());
        EXPECT_EQ(direct.GetError(), medium.GetError());
        // ASSERT, since later steps build on these bytes and would fail for the same reason.
        ASSERT_EQ(std::vector<uint8_t>(direct.GetData(), direct.GetData() + direct.GetLength()), medium.data);
    }
}

// A lowered limit takes back room the buffer already has.
TEST(MemoryStreamTest, LoweredSizeLimitAppliesToDirectWrites) {
    MemoryStream s;
    s.WriteUInt32(1);  // the buffer now has room for 512 bytes
    s.SetSizeLimit(6);
    s.WriteUInt16(2);
    EXPECT_TRUE(s.Good());
    // The seventh byte is over the limit of 6 although the allocated room would hold it.
    s.WriteByte(3);
    EXPECT_EQ(s.GetError(), StreamError::WriteFailed);
    EXPECT_EQ(s.GetLength(), 6u);
}

}  // namespace
