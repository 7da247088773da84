// Opening, buffering and failure reporting of tools::FileStream.
#include "platform/tools/file_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tools/memory_stream.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tools::FileStream;
using tools::MemoryStream;
using tools::Stream;
using tools::StreamError;

// Gives a test a scratch folder of its own and two helpers that reach the files through the
// standard library, so that what FileStream wrote or was meant to read is checked by other means
// than FileStream itself.
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.IsValid()); }
    std::string PathOf(const char* name) const { return (dir_ / name).string(); }
    static std::vector<uint8_t> Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The temporary stream dies at the end of the statement, which flushes and closes the file
    // before the caller opens it.
    static void Spill(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    test_support::TempFolder folder_{"twfile"};
    // Has to stay below folder_: members are initialised in the order of declaration, and this one
    // reads the path from it.
    const fs::path dir_ = folder_.Path();
};

TEST_F(FileStreamTest, OpenFailuresGiveNotOpen) {
    Spill(PathOf("plain"), "data");
    struct Case {
        const char* name;
        std::string path;
        uint32_t mode;
    };
    const Case kCases[] = {
        {"missing file", PathOf("absent"), FileStream::kModeRead},
        {"folder read", dir_.string(), FileStream::kModeRead},
        {"folder written", dir_.string(), FileStream::kModeWriteNew},
        {"missing folder", PathOf("absent/file"), FileStream::kModeWriteNew},
        {"empty path", "", FileStream::kModeRead},
        {"no mode bits", PathOf("plain"), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FileStream f(c.path, c.mode);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.GetError(), StreamError::NotOpen);
        // A failed read must leave its output as it was; 5 shows whether it did.
        uint8_t b = 5;
        EXPECT_FALSE(f.ReadByte(b));
        EXPECT_EQ(b, 5);
        f.WriteByte(1);
        EXPECT_EQ(f.GetError(), StreamError::NotOpen);
    }
    // The refused opens must have no side effects: mode 0 did not truncate the file, and reading a
    // missing name did not create it.
    EXPECT_EQ(Slurp(PathOf("plain")), std::vector<uint8_t>({'d', 'a', 't', 'a'}));
    EXPECT_FALSE(fs::exists(PathOf("absent")));
}

TEST_F(FileStreamTest, UnreadableFileGivesNotOpen) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    Spill(PathOf("locked"), "secret");
    fs::permissions(PathOf("locked"), fs::perms::none);
    FileStream f(PathOf("locked"), FileStream::kModeRead);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetError(), StreamError::NotOpen);
}

// The same pseudo-random mix of writes, seeks and reads against a memory
// stream and a file stream must give the same reads and the same bytes, for
// buffers smaller than, near and larger than the pieces.
TEST_F(FileStreamTest, BufferedIoMatchesMemory) {
    for (uint32_t buffer : {64u, 1024u, FileStream::kDefaultBufferSize}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        const std::string path = PathOf("mixed");
        FileStream f(path, FileStream::kModeWriteNew);
        ASSERT_TRUE(f.IsOpen());
        f.SetBufferSize(buffer);
        MemoryStream m;
        uint32_t seed = 12345;
        // A linear congruential generator whose unsigned overflow wraps; the low eight bits are
        // dropped because their pattern repeats soonest. The bound must not be zero. The seed
        // restarts for each buffer size, so a failure can be repeated.
        auto next = [&seed](uint32_t bound) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % bound;
        };
        std::vector<uint8_t> src(3000);
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 13 + 1);
        for (int step = 0; step < 400; ++step) {
            Stream* both[] = {&m, &f};
            switch (next(4)) {
            case 0: {  // write a piece of up to 3000 bytes
                // off is set before n draws, so off + n stays within src: with off 999, n is 1 to
                // 2001 and the piece ends at 3000 at most.
                const uint32_t off = next(1000), n = 1 + next(static_cast<uint32_t>(src.size()) - off);
                for (Stream* s : both) ASSERT_EQ(s->WriteBytes(src.data() + off, n), n);
                break;
            }
            case 1: {  // seek, sometimes past the end
                // The 200 extra bytes allow targets beyond the end and keep the bound above zero
                // while the stream is empty.
                const uint32_t to = next(m.GetLength() + 200);
                for (Stream* s : both) ASSERT_EQ(s->Seek(to), to);
                break;
            }
            case 2: {  // read what is there
                // With the 64 byte buffer n runs from 0 to 137, which covers reads inside one
                // buffer and reads longer than two.
                const uint32_t n = next(2 * buffer + 10);
                std::vector<uint8_t> a(n), b(n);
                ASSERT_EQ(m.ReadBytes(a.data(), n), f.ReadBytes(b.data(), n));
                ASSERT_EQ(a, b);
                ASSERT_EQ(m.GetError(), f.GetError());
                // A read past the end leaves an error in both streams; it is cleared so that the
                // following steps start from a good state.
                m.ResetError();
                f.ResetError();
                break;
            }
            default:
                for (Stream* s : both) s->WriteUInt32(step);
            }
            ASSERT_EQ(m.Tell(), f.Tell());
            ASSERT_EQ(m.Remaining(), f.Remaining());
        }
        ASSERT_TRUE(f.Close());
        EXPECT_EQ(Slurp(path), std::vector<uint8_t>(m.GetData(), m.GetData() + m.GetLength()));
    }
}

TEST_F(FileStreamTest, WriteNewTruncatesAndCreatesPrivateFile) {
    const std::string path = PathOf("again");
    Spill(path, std::string(100, 'z'));
    ::chmod(path.c_str(), 0644);
    {
        FileStream f(path, FileStream::kModeWriteNew);
        ASSERT_TRUE(f.IsOpen());
        EXPECT_EQ(f.Seek(Stream::kSeekToEnd), 0u);
        f.WriteString("ok");
        EXPECT_TRUE(f.Close());
        EXPECT_TRUE(f.Close()) << "a second close has nothing to report";
    }
    // A string is stored as a 16-bit length, low byte first, and then its characters: 2, 0, o, k.
    EXPECT_EQ(Slurp(path), std::vector<uint8_t>({2, 0, 'o', 'k'}));

    const std::string fresh = PathOf("fresh");
    FileStream g(fresh, FileStream::kModeWriteNew);
    ASSERT_TRUE(g.Close());
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileStreamTest, ReadModeRefusesWrites) {
    const std::string path = PathOf("ro");
    Spill(path, "abcd");
    FileStream f(path, FileStream::kModeRead);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_FALSE(f.IsWritable());
    f.WriteByte('X');
    EXPECT_EQ(f.GetError(), StreamError::WriteFailed);
    f.ResetError();
    // A reader cannot go beyond its 4 bytes, while the writable stream in the mixed test can. The
    // return value is the position, still 0.
    EXPECT_EQ(f.Seek(5), 0u);
    EXPECT_EQ(f.GetError(), StreamError::SeekFailed);
    // SeekFailed is still set here, and Close succeeds all the same.
    EXPECT_TRUE(f.Close()) << "closing a reader has nothing to report";
    EXPECT_EQ(Slurp(path), std::vector<uint8_t>({'a', 'b', 'c', 'd'}));
}

// Buffered and unbuffered writes to a full device must both reach the caller,
// at the latest through Flush and Close.
TEST_F(FileStreamTest, FullDeviceIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (uint32_t n : {10u, 100000u}) {
        SCOPED_TRACE(n);
        FileStream f("/dev/full", FileStream::kModeWriteNew);
        ASSERT_TRUE(f.IsOpen());
        std::vector<uint8_t> data(n, 1);
        // The count is not checked, since a small write may succeed into the buffer and fail
        // later, in Flush.
        f.WriteBytes(data.data(), n);
        f.Flush();
        EXPECT_EQ(f.GetError(), StreamError::WriteFailed);
        EXPECT_FALSE(f.Close());
    }
    FileStream g("/dev/full", FileStream::kModeWriteNew);
    g.WriteUInt32(1);
    EXPECT_FALSE(g.Close()) << "Close alone must report the lost write";
}

}  // namespace
