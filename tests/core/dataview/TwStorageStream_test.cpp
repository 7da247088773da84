// The storage stream: typed values through a storage stream, the open mode,
// a rewrite that leaves no tail, and failures that are reported and never
// store a partial content.
#include "core/dataview/TwStorageStream.h"

#include "dataview_test_support.h"

namespace dataview_test {
namespace {

class StorageStreamTest : public StorageFixture {
protected:
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used here. A
    // failed open is recorded and the test goes on with whatever s holds.
    tools::Ref<tools::StorageStream> OpenRaw(tools::Storage& storage, const std::string& name, uint32_t mode) {
        tools::Ref<tools::StorageStream> s;
        EXPECT_EQ(storage.OpenStream(name, mode, s), tools::kStorageOk);
        return s;
    }
};

TEST_F(StorageStreamTest, TypedValuesRoundTrip) {
    {
        TwStorageStream out(OpenRaw(*root_, "s", tools::kStorageWrite), tools::kStorageWrite);
        out.SetVersion(5170);
        out.WriteUInt32(0xDEADBEEF);
        out.WriteString("text");
        out.WriteInt16(-2);
        ASSERT_TRUE(out.Close()) << out.GetFailureText();
    }
    TwStorageStream in(OpenRaw(*root_, "s", tools::kStorageRead), tools::kStorageRead);
    uint32_t word = 0;
    std::string text;
    int16_t small = 0;
    // The reads repeat the order and types of the writes.
    EXPECT_TRUE(in.ReadUInt32(word));
    EXPECT_TRUE(in.ReadString(text));
    EXPECT_TRUE(in.ReadInt16(small));
    EXPECT_EQ(word, 0xDEADBEEF);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(small, -2);
    // The three reads must have used up exactly what was written, so a single further byte already
    // hits the end.
    uint8_t past = 0;
    EXPECT_FALSE(in.ReadByte(past));
    EXPECT_EQ(in.GetError(), tools::StreamError::EndOfData);
}

TEST_F(StorageStreamTest, SetSizeZeroLeavesNoTail) {
    ASSERT_TRUE(WriteBytes(*root_, "s", "abcdefgh"));
    TwStorageStream out(OpenRaw(*root_, "s", tools::kStorageWrite), tools::kStorageWrite);
    // Eight bytes are stored and two follow; overwriting in place without this cut would give
    // "xycdefgh".
    ASSERT_TRUE(out.SetSize(0));
    out.WriteBytes("xy", 2);
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(StreamBytes(*root_, "s"), "xy");
}

TEST_F(StorageStreamTest, ReadingPastTheEndDoesNotBlockALaterWrite) {
    ASSERT_TRUE(WriteBytes(*root_, "s", "ab"));
    TwStorageStream s(OpenRaw(*root_, "s", tools::kStorageReadWrite), tools::kStorageReadWrite);
    uint32_t word = 0;
    EXPECT_FALSE(s.ReadUInt32(word));
    // The 4-byte read from 2 bytes leaves an error behind, which is cleared before writing. The
    // seek then makes the write append, wherever the failed read left the position.
    s.ResetError();
    s.Seek(tools::Stream::kSeekToEnd);
    s.WriteBytes("cd", 2);
    ASSERT_TRUE(s.Close()) << s.GetFailureText();
    EXPECT_EQ(StreamBytes(*root_, "s"), "abcd");
}

TEST_F(StorageStreamTest, FailuresAreReportedAndNothingIsStored) {
    ASSERT_TRUE(WriteBytes(*root_, "s", "old"));
    struct Case {
        const char* name;
        uint32_t mode;  // of the wrapper; the storage stream is writable
        bool close;     // Close, or just let the wrapper go
        void (*act)(TwStorageStream&);
    };
    const Case cases[] = {
        {"write in read mode", tools::kStorageRead, true,
         [](TwStorageStream& s) { s.WriteBytes("new", 3); }},
        {"cut in read mode", tools::kStorageRead, true, [](TwStorageStream& s) { s.SetSize(0); }},
        // A text too long for its 16-bit length fails after earlier bytes went in.
        {"failed after a partial write", tools::kStorageWrite, true,
         [](TwStorageStream& s) {
             s.WriteBytes("new", 3);
             // 70000 exceeds 65535, the largest 16-bit length. By then "new" has been written, so
             // a partial store would show up in place of "old".
             s.WriteString(std::string(70000, 'x'));
         }},
        {"failed, then released", tools::kStorageWrite, false,
         [](TwStorageStream& s) {
             // Cutting first means that even an emptied stream must not replace the stored bytes.
             s.SetSize(0);
             s.WriteBytes("new", 3);
             s.WriteString(std::string(70000, 'x'));
         }},
    };
    // The cases share one stream that is not refilled between them, so each also relies on the one
    // before having left "old" intact.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        {
            TwStorageStream s(OpenRaw(*root_, "s", tools::kStorageWrite), tc.mode);
            tc.act(s);
            EXPECT_FALSE(s.Good());
            if (tc.close) {
                EXPECT_FALSE(s.Close());
                EXPECT_FALSE(s.GetFailureText().empty());
            }
        }
        // Checked after the inner block, when the wrapper is gone, so a store made during its
        // destruction would be caught too.
        EXPECT_EQ(StreamBytes(*root_, "s"), "old");
    }
}

TEST_F(StorageStreamTest, StorageFailureOnCommitIsReported) {
    tools::Ref<tools::Storage> sub = root_->OpenSubStorage("sub");
    ASSERT_TRUE(sub);
    TwStorageStream s(OpenRaw(*sub, "s", tools::kStorageWrite), tools::kStorageWrite);
    s.WriteBytes("data", 4);
    // Removing the parent while the stream is open makes the commit fail, although the wrapper's
    // mode allows writing. The later Close must report failure as well.
    ASSERT_EQ(root_->Remove("sub"), tools::kStorageOk);
    EXPECT_FALSE(s.Commit());
    EXPECT_FALSE(s.GetFailureText().empty());
    EXPECT_FALSE(s.Close());
}

TEST_F(StorageStreamTest, WithoutAStreamEverythingFails) {
    // The mode allows both reading and writing, so the failures come from the null stream and not
    // from a mode check.
    TwStorageStream s(tools::Ref<tools::StorageStream>(), tools::kStorageReadWrite);
    uint8_t b = 0;
    EXPECT_FALSE(s.ReadByte(b));
    EXPECT_EQ(s.GetError(), tools::StreamError::NotOpen);
    EXPECT_FALSE(s.SetSize(0));
    EXPECT_FALSE(s.Commit());
    EXPECT_FALSE(s.Close());
}

}  // namespace
}  // namespace dataview_test
