// tools::ReleasableBuffer: the front handed back, the rest kept.
#include "platform/tools/releasable_buffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

namespace {

TEST(ReleasableBufferTest, WholePagesBeforeTheOffsetGoTheRestStays) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    tools::ReleasableBuffer buffer(4 * page + 10);
    ASSERT_NE(buffer.Data(), nullptr);
    ASSERT_EQ(buffer.Size(), 4 * page + 10);
    EXPECT_EQ(buffer.Data()[4 * page + 9], 0);
    std::memset(buffer.Data(), 'x', buffer.Size());

    // Part of a page keeps the page; a later call with a smaller offset
    // hands back nothing more.
    buffer.ReleaseBefore(2 * page + page / 2);
    buffer.ReleaseBefore(page);
    EXPECT_EQ(buffer.Data()[0], 0);
    EXPECT_EQ(buffer.Data()[2 * page - 1], 0);
    for (size_t i = 2 * page; i < buffer.Size(); ++i) ASSERT_EQ(buffer.Data()[i], 'x') << i;

    // Beyond the end: every whole page, never the bytes of the last part.
    buffer.ReleaseBefore(100 * page);
    EXPECT_EQ(buffer.Data()[4 * page - 1], 0);
    EXPECT_EQ(buffer.Data()[4 * page], 'x');
    EXPECT_EQ(buffer.Data()[4 * page + 9], 'x');
}

TEST(ReleasableBufferTest, NoSizeGivesNoPages) {
    tools::ReleasableBuffer buffer(0);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
    buffer.ReleaseBefore(1);
}

}  // namespace
