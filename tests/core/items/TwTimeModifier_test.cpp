// Time entries: a new one is an empty span.
#include "core/items/TwTimeModifier.h"

#include <gtest/gtest.h>

namespace {

TEST(TwTimeModifierTest, ATimeEntryStartsAsAnEmptySpanAtTheTimeOfDay) {
    const TwTimeModifier entry;
    EXPECT_EQ(entry.StartTime, entry.EndTime);
    EXPECT_EQ(entry.Type, 0);
    EXPECT_EQ(entry.WeekDay, 1);
}

}  // namespace
