// The day grid's arithmetic over fixed measured widths: columns, rows,
// times and pixel rows, cells, day kinds, and times outside the day.
#include "client/views/day/TwDayGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

// Widths of "000" in the hour and event fonts, a 700-pixel output with a
// 16-pixel scroll bar at the right, a 14-pixel event line.
constexpr int32_t kHourDigits = 21;
constexpr int32_t kEventDigits = 18;
constexpr gui::Size kOutput{700, 500};
constexpr TwDayGrid::Margins kMargins{0, 0, 16, 0};

// Monday 4 May 2026 to Sunday 10 May.
std::vector<Date> Week() {
    std::vector<Date> dates;
    for (Date d(20260504); d <= Date(20260510); ++d)
        dates.push_back(d);
    return dates;
}

void LayOut(TwDayGrid& grid, Time step = Time(0, 30)) {
    grid.SetShownDates(Week());
    grid.SetRasterStep(step);
    grid.SetMetrics(14, 20);
    grid.Layout(kHourDigits, kEventDigits, kOutput, kMargins);
}

TEST(TwDayGrid, ColumnsShareTheFreeWidth) {
    TwDayGrid grid;
    LayOut(grid);
    EXPECT_EQ(grid.columnX, (std::vector<int32_t>{0, 40, 131, 223, 315, 406, 498, 590, 682}));
    EXPECT_EQ(grid.rulerDigitsWidth, kHourDigits);

    grid.secondZoneShown = 1;
    grid.Layout(kHourDigits, kEventDigits, kOutput, kMargins);
    EXPECT_EQ(grid.columnX[1], 79);
    EXPECT_EQ(grid.columnX[8], 682);

    // No free width: the columns stay where they were.
    const std::vector<int32_t> before = grid.columnX;
    grid.Layout(kHourDigits, kEventDigits, {97, 500}, kMargins);
    EXPECT_EQ(grid.columnX, before);
}

TEST(TwDayGrid, MetricsFromTheLineHeight) {
    TwDayGrid grid;
    LayOut(grid);
    EXPECT_EQ(grid.rowHeight, 19);
    EXPECT_EQ(grid.minRowHeight, 19);
    EXPECT_EQ(grid.headerRowHeight, 19);
    EXPECT_EQ(grid.headerHeight, 45);
    EXPECT_EQ(grid.grabZone, 4);
    EXPECT_EQ(grid.rowY[0], grid.rowY[1]);
    EXPECT_EQ(grid.gridSize, (gui::Size{683, 913}));
}

TEST(TwDayGrid, RowsFromTheRasterStep) {
    struct Case {
        Time step;
        int32_t rowCount, slotsPerHour;
        Time used;
    };
    // Steps a stored value may hold outside the offered ones count as 1:00.
    const Case cases[] = {
        {Time(0, 15), 97, 4, Time(0, 15)}, {Time(1, 0), 25, 1, Time(1, 0)},  {Time(0, 5), 289, 12, Time(0, 5)},
        {Time(0), 25, 1, Time(1, 0)},      {Time(1, 30), 25, 1, Time(1, 0)}, {Time(1, 0, 1), 25, 1, Time(1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.GetTime());
        TwDayGrid grid;
        LayOut(grid, c.step);
        EXPECT_EQ(grid.rowCount, c.rowCount);
        EXPECT_EQ(grid.slotsPerHour, c.slotsPerHour);
        EXPECT_EQ(grid.rasterStep, c.used);
        EXPECT_EQ(grid.rowY.size(), static_cast<size_t>(c.rowCount) + 1);
    }
}

TEST(TwDayGrid, TimesAndPixelRows) {
    TwDayGrid grid;
    LayOut(grid);
    ASSERT_EQ(grid.rowCount, 49);
    struct Case {
        Time time;
        int32_t y;
    };
    // Times past the day (stored values are unchecked) stay on the last edge.
    const Case cases[] = {
        {Time(0), 0},         {Time(9, 10), 348}, {Time(24, 0), 912},
        {Time(25, 0), 912},   {Time(99, 0), 912}, {Time(23, 59), 911},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.GetTime());
        EXPECT_EQ(grid.TimeToY(c.time), c.y);
    }
    EXPECT_EQ(grid.SlotOfTime(Time(25, 0)), grid.rowCount);
    EXPECT_EQ(grid.SlotOfTime(Time(-100)), 0);  // one second before 0:00

    EXPECT_EQ(grid.TimeFromY(348, false), Time(9, 11, 3));
    EXPECT_EQ(grid.TimeFromY(348, true), Time(9, 10));
    EXPECT_EQ(grid.TimeFromY(0, false), Time(0));
    EXPECT_EQ(grid.TimeFromY(5000, false), Time(24, 0));
    EXPECT_EQ(grid.RowFromY(348), 19);
    EXPECT_EQ(grid.RowFromY(912), grid.rowCount);
}

TEST(TwDayGrid, CellsOfDateTimes) {
    TwDayGrid grid;
    LayOut(grid);
    const Date wednesday(20260506);
    // An end on a slot boundary belongs to the slot before it.
    EXPECT_EQ(grid.CellOfDateTime({wednesday, Time(10, 0)}, false), (TwDayGrid::Cell{3, 20}));
    EXPECT_EQ(grid.CellOfDateTime({wednesday, Time(10, 0)}, true), (TwDayGrid::Cell{3, 21}));
    EXPECT_EQ(grid.GetRowTime(20), Time(9, 30));
    EXPECT_EQ(grid.GetRowTime(21), Time(10, 0));
    EXPECT_EQ(grid.GetRowTime(grid.rowCount + 3), Time(24, 0));

    EXPECT_EQ(grid.ColumnOfDate(Date(20260101)), 1);
    EXPECT_EQ(grid.ColumnOfDate(Date(20261231)), 7);
    EXPECT_EQ(grid.ColumnFromX(45), 1);
    EXPECT_EQ(grid.ColumnFromX(39), 0);
    EXPECT_EQ(grid.ColumnFromX(682), -1);
}

TEST(TwDayGrid, DayKindsAndSelection) {
    TwDayGrid grid;
    LayOut(grid);
    EXPECT_EQ(grid.dayKinds, (std::vector<int16_t>{-1, -1, -1, -1, -1, -1, -2, -2, -1}));
    grid.SelectDay(6, true);
    grid.SelectDay(2, true);
    EXPECT_EQ(grid.dayKinds[6], 2);
    EXPECT_EQ(grid.dayKinds[2], 1);
    EXPECT_TRUE(grid.daySelectionActive);
    grid.SelectDay(6, false);
    EXPECT_EQ(grid.dayKinds[6], -2);

    const TwDayGrid::Cell cell{2, 19};
    EXPECT_EQ(grid.GetCellState(cell), TwDayGrid::kFreeTime);
    grid.SetCellState(cell, 2);
    EXPECT_TRUE(grid.timeSelectionActive);
    EXPECT_EQ(grid.GetCellState(cell), 2);
    // Outside the matrix: nothing written, nothing read past it.
    grid.SetCellState({99, 99}, 1);
    EXPECT_EQ(grid.GetCellState({99, 99}), TwDayGrid::kFreeTime);
}

}  // namespace
