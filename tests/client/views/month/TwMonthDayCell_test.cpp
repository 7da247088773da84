// The entry lines of a day cell: taken lowest first, a new one at the end.
#include "client/views/month/TwMonthDayCell.h"

#include <gtest/gtest.h>

namespace {

TEST(TwMonthDayCell, FreeLinesAreTakenLowestFirst) {
    TwMonthDayCell cell;
    EXPECT_EQ(cell.GetLastUsedLine(), 0xFFFF);
    EXPECT_EQ(cell.TakeFreeLine(), 0);
    cell.MarkLineUsed(2);
    EXPECT_EQ(cell.TakeFreeLine(), 1);
    EXPECT_EQ(cell.TakeFreeLine(), 3);
    cell.FreeLine(1);
    EXPECT_EQ(cell.GetLastUsedLine(), 3);
    EXPECT_EQ(cell.TakeFreeLine(), 1);
    cell.MarkLineUsed(0xFFFF);  // no line: nothing grows
    EXPECT_EQ(cell.usedLines.size(), 4u);
}

}  // namespace
