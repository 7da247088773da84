// The stored cell range of a week grid (30-minute raster): normalising it
// to the current columns and rows, and ranges made from times and events.
#include "client/views/day/TwDayCellSelection.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/views/common/TwVEvent.h"

namespace {

using Cell = TwDayGrid::Cell;
using tools::Date;
using tools::DateTime;
using tools::Time;

// Sets up a day grid and lets the functions of TwDayCellSelection write its selectionStart,
// selectionEnd and cursorCell, which the tests then compare. The shown days are columns 1 and up
// and the half hours are rows 1 to 48; column 0 and row 0 lie outside these inner cells. A time of
// day becomes row minutes / 30 + 1, so 9:00 is row 19. The grid's timeSelectionActive flag decides
// whether an event may replace the stored range.
constexpr Date kMonday{20260504};

class TwDayCellSelectionTest : public ::testing::Test {
protected:
    void SetUp() override { Show(kMonday, 7); }
    // Replaces the shown days by count days in a row from first, so a test can narrow the week of
    // SetUp to a single day.
    void Show(Date first, int count) {
        std::vector<Date> dates;
        for (int i = 0; i < count; ++i) dates.push_back(first + i);
        grid.SetShownDates(std::move(dates));
        grid.SetRasterStep(Time(0, 30));
    }
    TwEventPiece Piece(DateTime start, DateTime end, bool allDay) const {
        TwVEvent record;
        record.StartDate = start;
        record.EndDate = end;
        record.DayEvent = allDay ? 1 : 0;
        TwEventPiece piece;
        piece.LoadFrom(record);
        return piece;
    }

    TwDayGrid grid;
};

TEST_F(TwDayCellSelectionTest, NormalisingCutsToTheDaysAndRows) {
    const int32_t lastRow = grid.rowCount - 1;
    // Seven days and column 0 make 8 columns; 48 half hours and row 0 make 49 rows, so the last
    // row is 48.
    ASSERT_EQ(grid.columnCount, 8);
    ASSERT_EQ(lastRow, 48);
    struct Case {
        const char* name;
        Cell start, end;
        Cell wantStart, wantEnd;
    };
    // A column cut on one side also moves the row to that edge: a start at column -1 becomes {1,
    // 1}, an end at column 9 becomes {7, 48}. When both sides are cut the rows stay, as {0, 9} to
    // {8, 7} gives {1, 9} to {7, 7}.
    const Case cases[] = {
        {"inside stays", {2, 5}, {3, 7}, {2, 5}, {3, 7}},
        {"cut at the left runs from the first row", {-1, 9}, {3, 7}, {1, 1}, {3, 7}},
        {"cut at the right runs to the last row", {5, 9}, {9, 7}, {5, 9}, {7, 48}},
        {"cut at both sides keeps the rows", {0, 9}, {8, 7}, {1, 9}, {7, 7}},
        {"rows into the inner cells", {2, 0}, {2, 60}, {2, 1}, {2, 48}},
        {"reversed rows in one column swap", {4, 20}, {4, 10}, {4, 10}, {4, 20}},
        {"start after the end takes its column", {6, 3}, {4, 10}, {4, 3}, {4, 10}},
        {"end before the first day", {0, 3}, {0, 10}, {1, 1}, {1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.selectionStart = c.start;
        grid.selectionEnd = c.end;
        TwDayCellSelection::NormalizeSelection(grid);
        EXPECT_EQ(grid.selectionStart, c.wantStart);
        EXPECT_EQ(grid.selectionEnd, c.wantEnd);
    }
}

TEST_F(TwDayCellSelectionTest, AnEventOverHiddenDaysSelectsItsShownDayWhole) {
    const Date today = kMonday + 2;
    Show(today, 1);
    // From 22:00 the day before to 2:00 the day after covers the one shown day fully, hence rows 1
    // to 48.
    const TwEventPiece piece = Piece({today - 1, Time(22, 0)}, {today + 1, Time(2, 0)}, false);
    TwDayCellSelection::SelectionFromEvent(grid, piece);
    EXPECT_EQ(grid.selectionStart, (Cell{1, 1}));
    EXPECT_EQ(grid.selectionEnd, (Cell{1, grid.rowCount - 1}));
    EXPECT_EQ(grid.cursorCell, grid.selectionEnd);

    // An existing selection stays; an event of hidden days only selects nothing.
    grid.selectionStart = grid.selectionEnd = {1, 5};
    grid.timeSelectionActive = 1;
    TwDayCellSelection::SelectionFromEvent(grid, piece);
    EXPECT_EQ(grid.selectionEnd, (Cell{1, 5}));
    grid.timeSelectionActive = 0;
    // The flag is 0 again, so the range could be replaced; it stays because the event's day, three
    // days on, is not shown.
    TwDayCellSelection::SelectionFromEvent(grid, Piece({today + 3, Time(8, 0)}, {today + 3, Time(9, 0)}, false));
    EXPECT_EQ(grid.selectionEnd, (Cell{1, 5}));
}

TEST_F(TwDayCellSelectionTest, EventAndRangeCells) {
    // 10:00-11:00 on Tuesday: rows 21 and 22; an all-day event puts the cursor on row 0.
    TwDayCellSelection::SelectionFromEvent(grid, Piece({kMonday + 1, Time(10, 0)}, {kMonday + 1, Time(11, 0)}, false));
    // 10:00 is 600 minutes, 600 / 30 + 1 = 21. The end is exclusive, so 11:00 closes row 22, which
    // runs from 10:30.
    EXPECT_EQ(grid.selectionStart, (Cell{2, 21}));
    EXPECT_EQ(grid.selectionEnd, (Cell{2, 22}));
    TwDayCellSelection::SelectionFromEvent(grid, Piece({kMonday + 1, Time(0)}, {kMonday + 3, Time(0)}, true));
    EXPECT_EQ(grid.selectionStart, (Cell{2, 1}));
    EXPECT_EQ(grid.cursorCell.row, 0);

    // A range ending where it starts is one raster step long.
    grid.cursorCell = {1, 3};
    // The cursor was put on row 3 just before, so finding it on the start cell shows that the call
    // moved it.
    TwDayCellSelection::SelectionFromRange(grid, {kMonday, Time(9, 0)}, {kMonday, Time(9, 0)});
    EXPECT_EQ(grid.selectionStart, (Cell{1, 19}));
    EXPECT_EQ(grid.selectionEnd, (Cell{1, 19}));
    EXPECT_EQ(grid.cursorCell, grid.selectionStart);
    // A start before the shown days moves to the first; an end on a hidden day to the start's day.
    TwDayCellSelection::SelectionFromRange(grid, {kMonday - 3, Time(9, 0)}, {kMonday + 20, Time(10, 0)});
    EXPECT_EQ(grid.selectionStart, (Cell{1, 19}));
    // The hidden end day is replaced but its time is kept: 10:00 closes row 20, which starts at
    // 9:30.
    EXPECT_EQ(grid.selectionEnd, (Cell{1, 20}));

    grid.timeSelectionActive = 1;
    EXPECT_TRUE(TwDayCellSelection::IsCellInSelection(grid, {1, 20}));
    EXPECT_FALSE(TwDayCellSelection::IsCellInSelection(grid, {1, 21}));
    // Column 0 comes before the start column, so its cells are outside whatever their row.
    EXPECT_FALSE(TwDayCellSelection::IsCellInSelection(grid, {0, 40}));
}

}  // namespace
