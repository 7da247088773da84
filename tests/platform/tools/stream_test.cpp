// Typed values, keys, lines and errors of tools::Stream, run over each medium:
// what one stream writes another stream over the same bytes must read back.
#include "platform/tools/stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/tools/file_stream.h"
#include "platform/tools/memory_stream.h"
#include "tests/support/test_support.h"

namespace {

using tools::FileStream;
using tools::MemoryStream;
using tools::Stream;
using tools::StreamError;

// Writes the high nibble first, two digits for each byte, so 0x0f becomes "0f" and the text reads
// in stream order.
std::string Hex(const uint8_t* p, size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// A medium makes a fresh writable stream, and later a second stream that reads
// what the first wrote, as a reader opened elsewhere would.
class Medium {
public:
    virtual ~Medium() = default;
    virtual std::unique_ptr<Stream> Writer() = 0;
    // Finishes the writer and opens the bytes it wrote for reading.
    virtual std::unique_ptr<Stream> Reader(Stream& writer) = 0;
    // Everything the writer has written so far.
    virtual std::vector<uint8_t> Bytes(Stream& writer) = 0;
};

class MemoryMedium : public Medium {
public:
    std::unique_ptr<Stream> Writer() override { return std::make_unique<MemoryStream>(); }
    std::unique_ptr<Stream> Reader(Stream& writer) override {
        // Bytes returns a new vector, so the reader works on bytes taken at this moment and sees
        // nothing the writer does later.
        return std::make_unique<MemoryStream>(Bytes(writer));
    }
    std::vector<uint8_t> Bytes(Stream& writer) override {
        // The cast is unchecked: the writer must be a stream that this medium's own Writer() made.
        auto& m = static_cast<MemoryStream&>(writer);
        return {m.GetData(), m.GetData() + m.GetLength()};
    }
};

class FileMedium : public Medium {
public:
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void and a
    // constructor is not one. The same holds for the stream factories below.
    FileMedium() { EXPECT_TRUE(folder_.IsValid()); }
    std::unique_ptr<Stream> Writer() override {
        // Each writer opens the same path. A test that asks for several writers relies on the
        // earlier contents being gone, and must fetch the bytes of one writer before it asks for
        // the next.
        auto f = std::make_unique<FileStream>(Path(), FileStream::kModeWriteNew);
        EXPECT_TRUE(f->IsOpen());
        f->SetBufferSize(64);  // small, so values straddle buffer edges
        return f;
    }
    std::unique_ptr<Stream> Reader(Stream& writer) override {
        // The reader comes in through the path, so bytes still held in the writer's buffer would
        // be missing from it. The writer is finished after this call.
        EXPECT_TRUE(static_cast<FileStream&>(writer).Close());
        auto f = std::make_unique<FileStream>(Path(), FileStream::kModeRead);
        EXPECT_TRUE(f->IsOpen());
        f->SetBufferSize(64);
        return f;
    }
    std::vector<uint8_t> Bytes(Stream& writer) override {
        // Unlike Reader, this leaves the writer open, so a flush is what has to bring the buffered
        // bytes into the file before a second stream opens it.
        writer.Flush();
        EXPECT_TRUE(writer.Good());
        FileStream f(Path(), FileStream::kModeRead);
        // At position 0, Remaining() is the size of the whole file.
        std::vector<uint8_t> out(f.Remaining());
        f.ReadBytes(out.data(), static_cast<uint32_t>(out.size()));
        return out;
    }

private:
    std::string Path() const { return folder_.In("data"); }
    test_support::TempFolder folder_{"twstream"};
};

enum class MediumKind { Memory, File };

class StreamTest : public ::testing::TestWithParam<MediumKind> {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees bytes left in another one's
    // medium.
    void SetUp() override {
        if (GetParam() == MediumKind::Memory)
            medium_ = std::make_unique<MemoryMedium>();
        else
            medium_ = std::make_unique<FileMedium>();
    }
    std::unique_ptr<Medium> medium_;
};

// One value of any width, written and read by its own operators.
struct Value {
    enum Kind { Byte, I16, U16, I32, U32, Dbl, Str } kind;
    // Signed values are kept as the unsigned number of their own width: an I16 of -2 is 0xFFFE
    // here, without sign extension to 64 bits. ExpectValue compares against exactly this form.
    uint64_t bits = 0;  // the integer or the double's bit pattern
    std::string text;
    uint32_t width;     // bytes in the stream
};

// Doubles are compared as bit patterns because == calls 0.0 and -0.0 equal and finds a NaN unequal
// even to itself.
constexpr uint64_t DoubleBits(double d) { return std::bit_cast<uint64_t>(d); }

std::vector<Value> AllWidths() {
    constexpr uint64_t kQuietNan = 0x7FF8000000000001ull;   // payload must survive
    // The top mantissa bit is clear, which makes it signalling, and the low bits are not all zero,
    // which keeps it from being an infinity.
    constexpr uint64_t kNegNan = 0xFFF0000000000123ull;     // signalling, negative
    // 300 is 0x012C, so both bytes of the length prefix are in use, and the text is longer than
    // the 64-byte buffer of the file streams.
    constexpr uint32_t kLongText = 300;
    // A string's width is its 2-byte length plus its text. The text with the embedded null passes
    // its length of 4 explicitly, since it would otherwise end after "a", and takes 6 bytes. The
    // keyed test searches this list for the U32 0x01020304, so that entry has to stay.
    return {
        {Value::Byte, 0, {}, 1},
        {Value::Byte, 0xFF, {}, 1},
        {Value::I16, static_cast<uint16_t>(std::numeric_limits<int16_t>::min()), {}, 2},
        {Value::I16, static_cast<uint16_t>(int16_t{-2}), {}, 2},
        {Value::I16, 0x7FFF, {}, 2},
        {Value::U16, 0, {}, 2},
        {Value::U16, 0xFFFF, {}, 2},
        {Value::I32, static_cast<uint32_t>(std::numeric_limits<int32_t>::min()), {}, 4},
        {Value::I32, static_cast<uint32_t>(-123456789), {}, 4},
        {Value::I32, 0x7FFFFFFF, {}, 4},
        {Value::U32, 0, {}, 4},
        {Value::U32, 0xFFFFFFFFu, {}, 4},
        {Value::U32, 0x01020304u, {}, 4},
        {Value::Dbl, DoubleBits(0.0), {}, 8},
        {Value::Dbl, DoubleBits(-0.0), {}, 8},
        {Value::Dbl, DoubleBits(-1.5e300), {}, 8},
        {Value::Dbl, DoubleBits(std::numeric_limits<double>::denorm_min()), {}, 8},
        {Value::Dbl, DoubleBits(std::numeric_limits<double>::infinity()), {}, 8},
        {Value::Dbl, DoubleBits(-std::numeric_limits<double>::infinity()), {}, 8},
        {Value::Dbl, kQuietNan, {}, 8},
        {Value::Dbl, kNegNan, {}, 8},
        {Value::Str, 0, "", 2},
        {Value::Str, 0, std::string("a\0b\xff", 4), 6},
        {Value::Str, 0, std::string(kLongText, 'x'), 2 + kLongText},
    };
}

// Narrowing the stored bits gives the signed value back, so 0xFFFE goes out through WriteInt16 as
// -2. A new Kind needs a case here and in ExpectValue.
void WriteValue(Stream& s, const Value& v) {
    switch (v.kind) {
    case Value::Byte: s.WriteByte(static_cast<uint8_t>(v.bits)); break;
    case Value::I16: s.WriteInt16(static_cast<int16_t>(v.bits)); break;
    case Value::U16: s.WriteUInt16(static_cast<uint16_t>(v.bits)); break;
    case Value::I32: s.WriteInt32(static_cast<int32_t>(v.bits)); break;
    case Value::U32: s.WriteUInt32(static_cast<uint32_t>(v.bits)); break;
    case Value::Dbl: s.WriteDouble(std::bit_cast<double>(v.bits)); break;
    case Value::Str: s.WriteString(v.text); break;
    }
}

// Reads v's kind and checks it equals v bit for bit.
void ExpectValue(Stream& s, const Value& v, size_t index) {
    SCOPED_TRACE("value #" + std::to_string(index));
    bool ok = false;
    uint64_t got = 0;
    switch (v.kind) {
    case Value::Byte: { uint8_t x = 0; ok = s.ReadByte(x); got = x; break; }
    // The cast to uint16_t comes before the widening. Assigned directly, -2 would become
    // 0xFFFFFFFFFFFFFFFE and not match the stored 0xFFFE. I32 needs the same step.
    case Value::I16: { int16_t x = 0; ok = s.ReadInt16(x); got = static_cast<uint16_t>(x); break; }
    case Value::U16: { uint16_t x = 0; ok = s.ReadUInt16(x); got = x; break; }
    case Value::I32: { int32_t x = 0; ok = s.ReadInt32(x); got = static_cast<uint32_t>(x); break; }
    case Value::U32: { uint32_t x = 0; ok = s.ReadUInt32(x); got = x; break; }
    case Value::Dbl: { double x = 0; ok = s.ReadDouble(x); got = std::bit_cast<uint64_t>(x); break; }
    case Value::Str: {
        std::string x;
        ok = s.ReadString(x);
        ASSERT_TRUE(ok);
        EXPECT_EQ(x, v.text);
        // Text is compared on its own, so it must not reach the comparison of bits below.
        return;
    }
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(got, v.bits);
}

TEST_P(StreamTest, EveryWidthRoundTripsBitForBit) {
    const auto values = AllWidths();
    auto w = medium_->Writer();
    uint32_t expected_size = 0;
    for (const auto& v : values) {
        WriteValue(*w, v);
        expected_size += v.width;
        // Checking after each write pins a wrong width to the value that caused it. The widths add
        // up to 410 bytes, so the file medium fills its 64-byte buffer several times.
        ASSERT_EQ(w->Tell(), expected_size);
    }
    auto r = medium_->Reader(*w);
    EXPECT_EQ(r->Remaining(), expected_size);
    for (size_t i = 0; i < values.size(); ++i) ExpectValue(*r, values[i], i);
    EXPECT_EQ(r->Remaining(), 0u);
    EXPECT_TRUE(r->Good());
}

TEST_P(StreamTest, NumbersAreLittleEndian) {
    auto w = medium_->Writer();
    w->WriteUInt16(0x0102);
    w->WriteInt32(-2);
    w->WriteDouble(1.0);
    w->WriteString("ab");
    const auto bytes = medium_->Bytes(*w);
    // The literals are one string, split by value: 0x0102 gives 02 01, -2 gives fe ff ff ff, and
    // 1.0, whose bits are 0x3FF0000000000000, ends in f0 3f. The text has a 2-byte length in front
    // and no terminator behind.
    EXPECT_EQ(Hex(bytes.data(), bytes.size()), "0201" "feffffff" "000000000000f03f" "0200" "6162");
}

TEST_P(StreamTest, KeyedStreamKeepsCountScramblesAndReadsBack) {
    const auto values = AllWidths();
    auto plain = medium_->Writer();
    for (const auto& v : values) WriteValue(*plain, v);
    // Taken before the second Writer() call, which on the file medium opens the same path again.
    const auto plain_bytes = medium_->Bytes(*plain);

    const std::string key = "qwert";
    auto w = medium_->Writer();
    w->SetKey(key);
    for (const auto& v : values) WriteValue(*w, v);
    const auto keyed_bytes = medium_->Bytes(*w);
    ASSERT_EQ(keyed_bytes.size(), plain_bytes.size());
    size_t same = 0;
    for (size_t i = 0; i < plain_bytes.size(); ++i) same += keyed_bytes[i] == plain_bytes[i];
    // A scrambled byte may equal the plain one by chance, so some matches are allowed: with 410
    // bytes the limit is 410 / 8 = 51, and fewer than that must match.
    EXPECT_LT(same, plain_bytes.size() / 8) << "scrambling left most bytes as they were";

    auto r = medium_->Reader(*w);
    r->SetKey(key);
    for (size_t i = 0; i < values.size(); ++i) ExpectValue(*r, values[i], i);

    // Any position can be reread alone: seek to the 32-bit 0x01020304.
    uint32_t offset = 0;
    // The offset grows by the width of each value passed over. 32 bytes lie before the target: 2
    // of Byte, 6 of I16, 4 of U16, 12 of I32 and 8 of U32.
    size_t target = 0;
    for (; !(values[target].kind == Value::U32 && values[target].bits == 0x01020304u); ++target)
        offset += values[target].width;
    r->Seek(offset);
    ExpectValue(*r, values[target], target);
    // Starts inside the value: its bytes are 04 03 02 01, so the two from the second on are 03 02,
    // or 0x0203. Unscrambling must therefore follow the position in the stream and not where a
    // read began.
    r->Seek(offset + 1);
    uint16_t mid = 0;
    ASSERT_TRUE(r->ReadUInt16(mid));
    EXPECT_EQ(mid, 0x0203);
}

TEST_P(StreamTest, WrongKeyDoesNotReadBack) {
    // The wrong keys include near misses: another case, a prefix, and the key doubled, which a
    // scheme that merely repeats the key could not tell from the good one.
    const std::string good = "qwert", wrong[] = {"", "qwerT", "qwer", "qwertqwert"};
    auto w = medium_->Writer();
    w->SetKey(good);
    w->WriteUInt32(0xDEADBEEF);
    w->WriteDouble(3.25);
    w->WriteString("calendar entry");
    auto r = medium_->Reader(*w);
    for (const auto& key : wrong) {
        SCOPED_TRACE("key '" + key + "'");
        // One reader serves all the keys, so each round clears the error, goes back to the start
        // and only then sets its key.
        r->ResetError();
        r->Seek(0);
        r->SetKey(key);
        uint32_t u = 0;
        double d = 0;
        // The reads themselves succeed. The stream does not notice a wrong key, it just delivers
        // other values.
        ASSERT_TRUE(r->ReadUInt32(u));
        ASSERT_TRUE(r->ReadDouble(d));
        EXPECT_NE(u, 0xDEADBEEFu);
        EXPECT_NE(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(3.25));
    }
}

TEST_P(StreamTest, WriteLeavesCallerBufferAlone) {
    auto w = medium_->Writer();
    w->SetKey("qwert");
    std::vector<uint8_t> data(10000);
    // 7 is odd, so the pattern runs through all 256 byte values before it repeats.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const auto copy = data;
    EXPECT_EQ(w->WriteBytes(data.data(), static_cast<uint32_t>(data.size())), data.size());
    // Scrambling has to happen on a copy: if it were done in place, the caller's data would come
    // back changed.
    EXPECT_EQ(data, copy);
    auto r = medium_->Reader(*w);
    r->SetKey("qwert");
    std::vector<uint8_t> back(data.size());
    EXPECT_EQ(r->ReadBytes(back.data(), static_cast<uint32_t>(back.size())), back.size());
    EXPECT_EQ(back, data);
}

// Each read asks for more than is left: false, output untouched, EndOfData,
// and every read after it yields nothing even where the data would suffice.
TEST_P(StreamTest, ShortReadFailsAndTheErrorSticks) {
    struct Case {
        const char* name;
        uint32_t bytes_written;
        // Returns true if the read failed in the expected way. The lambdas capture nothing, so
        // they convert to plain function pointers and the table can be constexpr. The preset 7 or
        // "keep" shows that a failed read left its output alone, while ReadBytes still hands over
        // the 3 bytes there are.
        bool (*read)(Stream&);
    };
    static constexpr Case kCases[] = {
        {"byte", 0, [](Stream& s) { uint8_t v = 7; return !s.ReadByte(v) && v == 7; }},
        {"int16", 1, [](Stream& s) { int16_t v = 7; return !s.ReadInt16(v) && v == 7; }},
        {"uint16", 1, [](Stream& s) { uint16_t v = 7; return !s.ReadUInt16(v) && v == 7; }},
        {"int32", 3, [](Stream& s) { int32_t v = 7; return !s.ReadInt32(v) && v == 7; }},
        {"uint32", 3, [](Stream& s) { uint32_t v = 7; return !s.ReadUInt32(v) && v == 7; }},
        {"double", 7, [](Stream& s) { double v = 7; return !s.ReadDouble(v) && v == 7; }},
        // A length of 0x0101 with only 3 bytes behind it.
        {"string", 5, [](Stream& s) { std::string v = "keep"; return !s.ReadString(v) && v == "keep"; }},
        {"bytes", 3, [](Stream& s) { uint8_t b[4] = {}; return s.ReadBytes(b, 4) == 3; }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto w = medium_->Writer();
        for (uint32_t i = 0; i < c.bytes_written; ++i) w->WriteByte(1);
        auto r = medium_->Reader(*w);
        EXPECT_TRUE(c.read(*r));
        EXPECT_EQ(r->GetError(), StreamError::EndOfData);
        r->Seek(0);
        uint8_t b = 9;
        std::string line;
        EXPECT_FALSE(r->ReadByte(b));
        EXPECT_EQ(b, 9);
        EXPECT_FALSE(r->ReadLine(line));
        EXPECT_EQ(r->GetError(), StreamError::EndOfData);
        if (c.bytes_written > 0) {
            // With the error cleared the byte is readable at once. No second Seek is needed,
            // because the one above moved the position although the error was set.
            r->ResetError();
            EXPECT_TRUE(r->ReadByte(b));
            EXPECT_EQ(b, 1);
        }
    }
}

TEST_P(StreamTest, ReadLineSplitsOnLfAndDropsCr) {
    struct Case {
        const char* input;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not open another, so "one\n" is one line and an empty
    // input is none, while "\n\n\r\n" holds three empty ones.
    const Case kCases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"\n\n\r\n", {"", "", ""}},
        {"a\r\r\nb\rc\n", {"a\r", "b\rc"}},  // only the CR right before LF goes
        {"tail\r", {"tail\r"}},
    };
    // Each input also runs with a key, since line ends must be looked for in the unscrambled text.
    for (const std::string key : {"", "qwert"}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string("input '") + c.input + "' key '" + key + "'");
            auto w = medium_->Writer();
            w->SetKey(key);
            w->WriteBytes(c.input, static_cast<uint32_t>(std::strlen(c.input)));
            auto r = medium_->Reader(*w);
            r->SetKey(key);
            std::vector<std::string> got;
            // The loop takes at most one line more than expected: enough for a surplus line to
            // show up in the comparison, without running forever if ReadLine never reports the
            // end.
            std::string line;
            while (got.size() <= c.lines.size() && r->ReadLine(line)) got.push_back(line);
            EXPECT_EQ(got, c.lines);
            EXPECT_TRUE(r->Good()) << "the end of the text is not an error";
        }
    }
}

TEST_P(StreamTest, ReadLineCrossesChunksAndRefusesEndlessLines) {
    // Exactly at the cap, which counts the text alone: the line end after it does not make the
    // line too long.
    const std::string long_line(Stream::kMaxLineLength, 'x');
    auto w = medium_->Writer();
    w->WriteBytes(long_line.data(), static_cast<uint32_t>(long_line.size()));
    w->WriteBytes("\r\nnext\n", 7);
    w->WriteBytes(long_line.data(), static_cast<uint32_t>(long_line.size()));
    w->WriteBytes("y\n", 2);  // one byte over the cap
    w->WriteBytes("injected\n", 9);
    auto r = medium_->Reader(*w);
    std::string line;
    ASSERT_TRUE(r->ReadLine(line));
    EXPECT_EQ(line, long_line);
    ASSERT_TRUE(r->ReadLine(line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(r->ReadLine(line));
    EXPECT_EQ(r->GetError(), StreamError::ReadFailed);
    // The refused line leaves the output as the last good read set it.
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(r->ReadLine(line)) << "the tail of a long line must not pass as a line";
}

TEST_P(StreamTest, StringLengthIsCappedAt16Bits) {
    auto w = medium_->Writer();
    // 65535 is the largest length the 16-bit prefix can hold. 65536 would wrap to 0, so the write
    // must refuse it.
    const std::string max(65535, 'm');
    w->WriteString(max);
    EXPECT_TRUE(w->Good());
    const uint32_t after_max = w->Tell();
    EXPECT_EQ(after_max, 2u + 65535u);
    w->WriteString(std::string(65536, 'n'));
    EXPECT_EQ(w->GetError(), StreamError::WriteFailed);
    EXPECT_EQ(w->Tell(), after_max) << "a refused text writes nothing";
    w->WriteByte(1);
    EXPECT_EQ(w->Tell(), after_max) << "writes after a failure do nothing";
    // Clears the refused write before Reader runs, which on the file medium checks the result of
    // closing this writer.
    w->ResetError();
    auto r = medium_->Reader(*w);
    std::string back;
    ASSERT_TRUE(r->ReadString(back));
    EXPECT_EQ(back, max);
    // Nothing may follow the first text: neither a piece of the refused one nor the byte written
    // while the error stood.
    EXPECT_EQ(r->Remaining(), 0u);
}

TEST_P(StreamTest, SeekToEndAndBack) {
    auto w = medium_->Writer();
    w->WriteUInt32(0x11223344);
    w->WriteUInt32(0x55667788);
    EXPECT_EQ(w->Seek(0), 0u);
    EXPECT_EQ(w->Remaining(), 8u);
    EXPECT_EQ(w->Seek(Stream::kSeekToEnd), 8u);
    EXPECT_EQ(w->Remaining(), 0u);
    w->Seek(2);
    // The first value lies in the stream as 44 33 22 11. Bytes 2 and 3 become AA AA, so it reads
    // back as 0xAAAA3344, and the length stays 8.
    w->WriteUInt16(0xAAAA);  // overwrite in the middle
    EXPECT_EQ(w->Seek(Stream::kSeekToEnd), 8u);
    w->WriteByte(0x99);

    auto r = medium_->Reader(*w);
    EXPECT_EQ(r->Seek(Stream::kSeekToEnd), 9u);
    uint8_t b = 0;
    EXPECT_FALSE(r->ReadByte(b));
    // Without this, the EndOfData of the failed read would still be there and hide the SeekFailed
    // checked next.
    r->ResetError();
    EXPECT_EQ(r->Seek(10), 9u) << "a reader cannot seek beyond its end";
    EXPECT_EQ(r->GetError(), StreamError::SeekFailed);
    r->ResetError();
    r->Seek(0);
    uint32_t a = 0, c = 0;
    ASSERT_TRUE(r->ReadUInt32(a));
    ASSERT_TRUE(r->ReadUInt32(c));
    ASSERT_TRUE(r->ReadByte(b));
    EXPECT_EQ(a, 0xAAAA3344u);
    EXPECT_EQ(c, 0x55667788u);
    EXPECT_EQ(b, 0x99);
}

TEST_P(StreamTest, WriterMaySeekBeyondEndAndTheGapReadsAsZero) {
    auto w = medium_->Writer();
    w->WriteByte(1);
    EXPECT_EQ(w->Seek(100), 100u);
    EXPECT_TRUE(w->Good());
    w->WriteByte(2);
    auto r = medium_->Reader(*w);
    // Positions 0 to 100 make 101 bytes. Only the first and the last were written, and the 99
    // between them must read as zero.
    std::vector<uint8_t> all(101);
    ASSERT_EQ(r->ReadBytes(all.data(), 101), 101u);
    std::vector<uint8_t> expected(101, 0);
    expected[0] = 1;
    expected[100] = 2;
    EXPECT_EQ(all, expected);
}

// The generator makes the medium part of the test name, so a failure shows which one it came from.
// GoogleTest needs these names to be unique.
INSTANTIATE_TEST_SUITE_P(Media, StreamTest, ::testing::Values(MediumKind::Memory, MediumKind::File),
                         [](const auto& info) {
                             return info.param == MediumKind::Memory ? "Memory" : "File";
                         });

// A medium whose flush and writes can be made to fail.
class FlakyMedium : public test_support::PlainMedium {
public:
    // Counted from position 0 of the medium, not for each write.
    uint32_t room = 1000;
    bool flush_ok = true;

protected:
    uint32_t PutData(uint32_t pos, const void* buf, uint32_t n) override {
        // The test for pos >= room comes first because room - pos is unsigned and would wrap. With
        // room 6, a write of 4 bytes at position 4 is cut to 2.
        const uint32_t c = pos >= room ? 0 : std::min(n, room - pos);
        return PlainMedium::PutData(pos, buf, c);
    }
    // The qualified call takes Stream's own answer and goes past the one of the direct base class.
    bool CanSeekBeyondEnd() const override { return Stream::CanSeekBeyondEnd(); }
    bool FlushData() override { return flush_ok; }
};

TEST(StreamMediumTest, MediumFailuresBecomeWriteFailed) {
    FlakyMedium s;
    s.flush_ok = false;
    s.Flush();
    EXPECT_EQ(s.GetError(), StreamError::WriteFailed);

    FlakyMedium full;
    full.room = 6;
    full.SetKey("qwert");
    full.WriteUInt32(1);
    full.WriteUInt32(2);  // only 2 of 4 bytes fit
    EXPECT_EQ(full.GetError(), StreamError::WriteFailed);
    // The position moves by what the medium took, 4 + 2, and not by the 8 bytes asked for.
    EXPECT_EQ(full.Tell(), 6u);
    uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(full.WriteBytes(bytes, 3), 0u);
}

}  // namespace
