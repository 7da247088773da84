// The Java stream without a VM: its queue of chunks, its end, its handle
// table and the wake-up of a blocked reader, with a stand-in output.
#include "rox/RoxJavaStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

// Appends to a vector owned by the test, because the stream takes ownership of the output itself
// and may destroy it before the test looks at what was written. It reports each write as complete.
class RecordingOutput : public RoxJavaOutput {
public:
    explicit RecordingOutput(std::vector<uint8_t>* written) : written_(written) {}
    long Write(const void* data, size_t n) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        written_->insert(written_->end(), bytes, bytes + n);
        return static_cast<long>(n);
    }
    void Release(JNIEnv*) override {}

private:
    std::vector<uint8_t>* written_;
};

// Consecutive values make a lost, repeated or misplaced byte visible: Bytes(104, 96) runs from 104
// to 199.
std::vector<uint8_t> Bytes(uint8_t first, size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

class RoxJavaStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        stream_.SetOutput(nullptr, std::make_unique<RecordingOutput>(&written_));
        stream_.SetState(RoxStream::kReady);
    }

    void Append(const std::vector<uint8_t>& bytes) { stream_.Append(bytes.data(), bytes.size()); }

    // Declared before the stream, so it is destroyed after it and the output's pointer stays valid
    // throughout.
    std::vector<uint8_t> written_;
    RoxJavaStream stream_;
};

// The queue holds 6 + 100 bytes in two chunks. Reading 10 uses up the first chunk and takes 4
// bytes of the second, leaving 96 in a single chunk that starts at value 104.
TEST_F(RoxJavaStreamTest, AReadTakesAcrossChunksAndLeavesTheRestAtTheFront) {
    Append(Bytes(0, 6));
    Append(Bytes(100, 100));
    std::vector<uint8_t> read(10);
    ASSERT_EQ(stream_.Read(read.data(), read.size(), RoxStream::kNoLimit), 10u);
    EXPECT_EQ(read, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 100, 101, 102, 103}));
    EXPECT_EQ(stream_.GetQueuedBytes(), 96u);
    EXPECT_EQ(stream_.GetQueuedChunks(), 1u);
    std::vector<uint8_t> rest(96);
    ASSERT_EQ(stream_.Read(rest.data(), rest.size(), RoxStream::kNoLimit), 96u);
    EXPECT_EQ(rest, Bytes(104, 96));
    EXPECT_EQ(stream_.GetQueuedChunks(), 0u);
}

TEST_F(RoxJavaStreamTest, ReadsAndWritesAtTheEndGiveNothing) {
    Append(Bytes(0, 4));
    uint8_t buffer[4];
    EXPECT_EQ(stream_.Read(buffer, 0, RoxStream::kNoLimit), 0u);
    EXPECT_EQ(stream_.Write("abc", 3), 3u);
    EXPECT_EQ(written_, (std::vector<uint8_t>{'a', 'b', 'c'}));
    // Without an output, and once closed, the stream is at its end.
    stream_.ReleaseJavaResources(nullptr);
    EXPECT_TRUE(stream_.IsAtEnd());
    // The four bytes appended at the start were never read, yet releasing the resources makes the
    // read return 0 rather than deliver them.
    EXPECT_EQ(stream_.Read(buffer, 4, RoxStream::kNoLimit), 0u);
    EXPECT_EQ(stream_.Write("abc", 3), 0u);
    RoxJavaStream closed;
    closed.SetOutput(nullptr, std::make_unique<RecordingOutput>(&written_));
    closed.Close();
    EXPECT_TRUE(closed.IsAtEnd());
}

TEST_F(RoxJavaStreamTest, ASilentPeerEndsTheReadWithWhatCame) {
    Append(Bytes(0, 3));
    uint8_t buffer[8];
    // With a limit of 0 the read returns the 3 bytes it has instead of waiting for the other 5.
    EXPECT_EQ(stream_.Read(buffer, sizeof buffer, 0), 3u);
}

TEST_F(RoxJavaStreamTest, CloseWakesABlockedReader) {
    // Starts at 1 so that the 0 expected at the end must come from the reader.
    size_t got = 1;
    std::thread reader([&] {
        uint8_t buffer[12];
        got = stream_.Read(buffer, sizeof buffer, RoxStream::kNoLimit);
    });
    while (stream_.GetWaitingReaders() == 0) std::this_thread::yield();
    // Closing only after a reader is counted as waiting makes this a test of the wake-up; an
    // earlier close could let Read return without ever blocking. The join then makes the plain
    // variable got readable here.
    stream_.Close();
    reader.join();
    EXPECT_EQ(got, 0u);
}

TEST_F(RoxJavaStreamTest, TheDriverRunsForEveryChunkUntilClose) {
    std::vector<size_t> driven;
    EXPECT_EQ(stream_.SetReceiveDriver([&](size_t n) { driven.push_back(n); }), 1);
    stream_.Drive(6);
    stream_.Drive(100);
    stream_.Close();
    // Comes after the close, so its size must be missing from the recorded list.
    stream_.Drive(1);
    EXPECT_EQ(driven, (std::vector<size_t>{6, 100}));
}

TEST(RoxJavaStreamHandles, AStaleOrForgedHandleFindsNothing) {
    uint64_t stale = 0;
    {
        RoxJavaStream stream;
        stale = stream.GetHandle();
        // Declared after the stream and therefore ended before it, so the stream's destructor does
        // not meet a use that is still open.
        RoxJavaStream::Use live(stale);
        EXPECT_EQ(live.Get(), &stream);
    }
    EXPECT_FALSE(RoxJavaStream::Use(stale));
    EXPECT_FALSE(RoxJavaStream::Use(0));
    EXPECT_FALSE(RoxJavaStream::Use(stale + 1000));
    // Handles are not reused.
    RoxJavaStream next;
    EXPECT_NE(next.GetHandle(), stale);
}

// A use pins the stream. The owner thread's reset first takes the handle out of the table, then
// blocks in the destructor until the use ends.
TEST(RoxJavaStreamHandles, DestructionWaitsForAnotherThreadsUse) {
    auto stream = std::make_unique<RoxJavaStream>();
    const uint64_t handle = stream->GetHandle();
    // Kept on the heap so that the test can end it at a chosen moment.
    auto use = std::make_unique<RoxJavaStream::Use>(handle);
    std::atomic<bool> destroyed{false};
    std::thread owner([&] {
        stream.reset();
        destroyed = true;
    });
    // The stream has left the table but is not freed while the use lasts.
    while (RoxJavaStream::Use(handle)) std::this_thread::yield();
    // The loop ended because new look-ups fail, so destruction has begun; the flag must still be
    // false because the first use is open.
    EXPECT_FALSE(destroyed);
    use.reset();
    owner.join();
    EXPECT_TRUE(destroyed);
}

// Letters, digits, underscores, hyphens and inner dots pass. An empty name, a leading dot, a
// space, a colon or either kind of slash is refused, so a name cannot lead to another folder.
TEST(RoxJavaModuleNames, OnlyPlainNamesAreTaken) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"rox_test_server", true}, {"tww517tx", true},  {"lib-x.so", true}, {"", false},
        {"../x", false},           {"..", false},       {"a/b", false},     {"/tmp/x", false},
        {".hidden", false},        {"a b", false},      {"dll:x", false},   {"x\\y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoxJavaIsPlainModuleName(c.name), c.plain);
    }
    // Each character is acceptable here, so it is the length of 300 that is refused.
    EXPECT_FALSE(RoxJavaIsPlainModuleName(std::string(300, 'a')));
}

}  // namespace
