// The day view's keyboard: cell moves over a week of 30-minute rows (48
// inner rows, day columns 1-7) and the keys on a shown week view.
#include "client/views/day/TwDayKeys.h"

#include <gtest/gtest.h>

#include "platform/gui/event.h"

namespace {

using KeyCell = TwDayGrid::Cell;
using KeyMove = TwDayKeys::Move;

// Checks the cell and day moves behind the arrow keys on a grid that has only its row and column
// counts set, as no dates or pixel sizes are needed. Up and down treat the week as one run of 7 *
// 48 = 336 cells, while left and right keep the row and change the column. A move that would leave
// the week stops at its end and reports this in the edge flag.
void WeekOfHalfHours(TwDayGrid& grid) {
    grid.columnCount = 8;
    grid.rowCount = 49;
}

enum class KeyOp { kDown, kUp, kLeft, kRight };

// The flag in the wanted move is true only if the full count could not be carried out; arriving
// exactly on the last cell leaves it false.
struct KeyCellCase {
    KeyOp op;
    KeyCell from;
    int32_t n;
    KeyMove want;
};

TEST(TwDayKeys, CellMovesRunIntoNeighbourDaysAndStopAtTheEnds) {
    TwDayGrid grid;
    WeekOfHalfHours(grid);
    // Example: from row 40 of column 2, 57 rows down make 97 = 2 * 48 + 1, hence row 1 two columns
    // on. From row 47 of column 6, 50 rows also make 97, but column 8 does not exist, so the move
    // stops at {7, 48}.
    const KeyCellCase cases[] = {
        {KeyOp::kDown, {2, 10}, 5, {{2, 15}, false}},
        {KeyOp::kDown, {2, 48}, 1, {{3, 1}, false}},
        {KeyOp::kDown, {2, 40}, 57, {{4, 1}, false}},  // one whole day and more
        {KeyOp::kDown, {7, 48}, 1, {{7, 48}, true}},
        {KeyOp::kDown, {6, 47}, 50, {{7, 48}, true}},
        {KeyOp::kDown, {3, 4}, 0, {{3, 5}, false}},  // a count of 0 is one
        {KeyOp::kUp, {2, 10}, 9, {{2, 1}, false}},
        {KeyOp::kUp, {2, 1}, 1, {{1, 48}, false}},
        {KeyOp::kUp, {3, 2}, 50, {{1, 48}, false}},
        {KeyOp::kUp, {1, 1}, 1, {{1, 1}, true}},
        {KeyOp::kUp, {2, 3}, 51, {{1, 1}, true}},
        {KeyOp::kRight, {6, 5}, 3, {{7, 5}, true}},
        {KeyOp::kRight, {6, 5}, 1, {{7, 5}, false}},
        {KeyOp::kRight, {2, 5}, 2, {{4, 5}, false}},
        {KeyOp::kLeft, {4, 5}, 3, {{1, 5}, false}},
        {KeyOp::kLeft, {3, 5}, 3, {{1, 5}, true}},
    };
    for (const KeyCellCase& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.op) << " (" << c.from.column << ", " << c.from.row
                                        << ") n " << c.n);
        KeyMove got;
        switch (c.op) {
            case KeyOp::kDown: got = TwDayKeys::CellDown(grid, c.from, c.n); break;
            case KeyOp::kUp: got = TwDayKeys::CellUp(grid, c.from, c.n); break;
            case KeyOp::kLeft: got = TwDayKeys::MoveCell(grid, c.from, gui::kKeyLeft, c.n); break;
            case KeyOp::kRight: got = TwDayKeys::MoveCell(grid, c.from, gui::kKeyRight, c.n); break;
        }
        EXPECT_EQ(got.cell, c.want.cell);
        EXPECT_EQ(got.edge, c.want.edge);
        // Up and down through MoveCell are the same moves.
        if (c.op == KeyOp::kDown) {
            EXPECT_EQ(TwDayKeys::MoveCell(grid, c.from, gui::kKeyDown, c.n), got);
        }
        if (c.op == KeyOp::kUp) {
            EXPECT_EQ(TwDayKeys::MoveCell(grid, c.from, gui::kKeyUp, c.n), got);
        }
    }
    // A key that is no arrow leaves the cell alone, whatever the count, and does not report an
    // edge.
    EXPECT_EQ(TwDayKeys::MoveCell(grid, {3, 7}, gui::kKeyHome, 2), (KeyMove{{3, 7}, false}));
}

// A day move goes one column at a time. Reaching column 1 or 7 is no edge; trying to go beyond is.
// A vertical key keeps the column.
TEST(TwDayKeys, DayMovesStopAtTheFirstAndLastColumn) {
    TwDayGrid grid;
    WeekOfHalfHours(grid);
    using Day = TwDayKeys::DayMove;
    EXPECT_EQ(TwDayKeys::MoveDay(grid, 1, gui::kKeyLeft), (Day{1, true}));
    EXPECT_EQ(TwDayKeys::MoveDay(grid, 2, gui::kKeyLeft), (Day{1, false}));
    EXPECT_EQ(TwDayKeys::MoveDay(grid, 6, gui::kKeyRight), (Day{7, false}));
    EXPECT_EQ(TwDayKeys::MoveDay(grid, 7, gui::kKeyRight), (Day{7, true}));
    EXPECT_EQ(TwDayKeys::MoveDay(grid, 4, gui::kKeyDown), (Day{4, false}));
}

// The inner row count, 48 in the other tests, is 0 here, so there is nothing to carry a count over
// into. The move must still end, give back the cell it got and report the edge.
TEST(TwDayKeys, AGridWithoutRowsOrDaysStays) {
    TwDayGrid grid;  // one column, one row: no inner cell
    EXPECT_EQ(TwDayKeys::CellDown(grid, {1, 1}, 3), (KeyMove{{1, 1}, true}));
    EXPECT_EQ(TwDayKeys::CellUp(grid, {1, 1}, 3), (KeyMove{{1, 1}, true}));
}

}  // namespace
