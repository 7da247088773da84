/*
 * Checks how marshal streams share, grow and recycle their reference-counted blocks. Copies share
 * one block but keep separate positions, and when the last stream lets go, a 128-byte block
 * returns to the process pool while a 256-byte one is freed. The fixture drains the pool first, so
 * that a test can tell a recycled block from a new one by its address and by the pool's size.
 */
#include "rox/ORoxSystemException.h"
#include "rox/RoxMarshalStream.h"
#include "rox/RoxStreamBlockPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Empties the process pool for the test, so the next block taken is known.
class RoxMarshalStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool_ = RoxStreamBlockPool::Current();
        ASSERT_NE(pool_, nullptr);
        while (pool_->Size() > 0) held_.emplace_back();
    }
    RoxStreamBlockPool* pool_ = nullptr;
    // Holds the streams that took the pooled blocks; dropping one early would put its block back
    // and upset the sizes the tests expect.
    std::vector<RoxMarshalStream> held_;
};

TEST_F(RoxMarshalStreamTest, GrowsOnceFor129OneByteWrites) {
    RoxMarshalStream stream;
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_EQ(stream.GetLength(), 0);
    EXPECT_EQ(stream.GetCapacity(), 128);
    std::vector<int32_t> capacities;
    for (int i = 0; i < 129; ++i) {
        *stream.Reserve(1) = static_cast<uint8_t>(i);
        // Notes a capacity only when it changes: 128 lasts for the first 128 writes, and the 129th
        // moves it to 256.
        if (capacities.empty() || capacities.back() != stream.GetCapacity()) capacities.push_back(stream.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{128, 256}));
    EXPECT_EQ(stream.GetLength(), 129);
    EXPECT_EQ(stream.GetData()[128], 128);
}

TEST_F(RoxMarshalStreamTest, MadeFromBytesOrWithASize) {
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    RoxMarshalStream from = RoxMarshalStream::FromBytes(bytes, 10);
    EXPECT_EQ(from.GetLength(), 10);
    // A stream made from bytes stands at their end, while one made with a size stands at 0. Both
    // have a length of 10.
    EXPECT_EQ(from.GetPosition(), 10u);
    RoxMarshalStream sized = RoxMarshalStream::WithSize(10);
    EXPECT_EQ(sized.GetLength(), 10);
    EXPECT_EQ(sized.GetPosition(), 0u);
    EXPECT_EQ(sized.GetData()[9], 0);  // never an earlier message's bytes
    RoxMarshalStream large = RoxMarshalStream::WithSize(300);
    // A size above 128 is taken exactly, not doubled up to 512.
    EXPECT_EQ(large.GetCapacity(), 300);
}

TEST_F(RoxMarshalStreamTest, AssigningASharedBlockChangesNothing) {
    RoxMarshalStream stream;
    stream.Reserve(3);
    RoxMarshalStream copy(stream);
    EXPECT_EQ(copy.GetBlock(), stream.GetBlock());
    EXPECT_EQ(copy.GetPosition(), 3u);
    stream.Reserve(2);
    copy = stream;
    // The stream moved on to 5, but both already share the block, so the assignment leaves the
    // copy at its own position 3.
    EXPECT_EQ(copy.GetPosition(), 3u);
    stream = *&stream;
    EXPECT_EQ(stream.GetPosition(), 5u);
    // One reference each for the stream and its copy; neither assignment added or dropped one.
    EXPECT_EQ(stream.GetBlock()->references, 2);
}

TEST_F(RoxMarshalStreamTest, ADropped128BlockIsReusedAndA256BlockFreed) {
    const RoxStreamBlock* small;
    {
        RoxMarshalStream first;
        RoxMarshalStream second(first);
        small = first.GetBlock();
    }
    // Two streams shared the block, yet it is returned once, when the second of them ends.
    EXPECT_EQ(pool_->Size(), 1u);
    RoxMarshalStream next;
    EXPECT_EQ(next.GetBlock(), small);
    EXPECT_EQ(pool_->Size(), 0u);
    {
        RoxMarshalStream large;
        large.Reserve(200);
        EXPECT_EQ(large.GetCapacity(), 256);
    }
    EXPECT_EQ(pool_->Size(), 0u);  // the leak check sees that it was freed
}

TEST_F(RoxMarshalStreamTest, ReadsStopAtTheValidBytes) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    RoxMarshalStream stream = RoxMarshalStream::FromBytes(bytes, 4);
    // Shortens the valid part to 2 although 4 bytes were copied in, so the third read must fail on
    // the length. The failed read moves neither position nor length.
    stream.SetLength(2);
    stream.SetPosition(0);
    EXPECT_EQ(stream.Consume(2)[1], 2);
    EXPECT_THROW(stream.Consume(1), ORoxSystemException);
    EXPECT_EQ(stream.GetPosition(), 2u);
    EXPECT_EQ(stream.GetLength(), 2);
}

}  // namespace
