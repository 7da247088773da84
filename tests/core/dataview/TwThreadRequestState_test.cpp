// The per-thread record offered to request code.
#include "core/dataview/TwThreadRequestState.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(TwRequestTest, ThreadRequestStateStartsZeroOnEachThread) {
    TwThreadRequestState& mine = GetThreadRequestState();
    // Non-zero values are written before the other thread starts, so a record shared between the
    // threads would show 7 and 9 there instead of zeros.
    mine.flags = 7;
    mine.count = 9;
    EXPECT_EQ(&GetThreadRequestState(), &mine);
    std::thread other([] {
        const TwThreadRequestState& theirs = GetThreadRequestState();
        EXPECT_EQ(theirs.flags, 0);
        EXPECT_EQ(theirs.count, 0);
    });
    other.join();
}

}  // namespace
