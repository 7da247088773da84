// The day grid's arithmetic over fixed measured widths: columns, rows,
// times and pixel rows, cells, day kinds, and times outside the day.
#include "client/views/day/TwDayGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

// Widths of "000" in the hour and event fonts, a 700-pixel output with a
// 16-pixel scroll bar at the right, a 14-pixel event line.
constexpr int32_t kHourDigits = 21;
// Layout receives these digit widths as plain numbers, so the expected pixels below do not depend
// on the fonts installed.
constexpr int32_t kEventDigits = 18;
constexpr gui::Size kOutput{700, 500};
constexpr TwDayGrid::Margins kMargins{0, 0, 16, 0};

// Monday 4 May 2026 to Sunday 10 May.
std::vector<Date> Week() {
    // The end date is included, which gives seven dates and so day columns 1 to 7.
    std::vector<Date> dates;
    for (Date d(20260504); d <= Date(20260510); ++d)
        dates.push_back(d);
    return dates;
}

// Dates, raster step and metrics are set before Layout, which computes the pixels from them. The
// default half-hour step gives 48 time rows of 19 pixels each, and most expected numbers below
// rest on that.
void LayOut(TwDayGrid& grid, Time step = Time(0, 30)) {
    grid.SetShownDates(Week());
    grid.SetRasterStep(step);
    grid.SetMetrics(14, 20);
    grid.Layout(kHourDigits, kEventDigits, kOutput, kMargins);
}

TEST(TwDayGrid, ColumnsShareTheFreeWidth) {
    TwDayGrid grid;
    LayOut(grid);
    // Column 0 is the ruler, 40 pixels wide, and the last entry is the right edge. The 642 pixels
    // between 40 and 682 are shared by seven days, about 91.7 each; every edge is computed from
    // the start and cut, so day 2 begins at 131 and day 3 at 223, and no rounding error piles up.
    EXPECT_EQ(grid.columnX, (std::vector<int32_t>{0, 40, 131, 223, 315, 406, 498, 590, 682}));
    EXPECT_EQ(grid.rulerDigitsWidth, kHourDigits);

    // A second time zone widens the ruler by 39 pixels, from 40 to 79, while the right edge stays
    // at 682: the days pay for it.
    grid.secondZoneShown = 1;
    grid.Layout(kHourDigits, kEventDigits, kOutput, kMargins);
    EXPECT_EQ(grid.columnX[1], 79);
    EXPECT_EQ(grid.columnX[8], 682);

    // No free width: the columns stay where they were.
    const std::vector<int32_t> before = grid.columnX;
    // The right edge lies 18 pixels inside the output, as 682 does in 700. A width of 97 puts it
    // at 79, exactly where the days begin with two zones shown, so the free width is zero.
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
    // Row 0 takes no height in the scrolled grid: it starts where row 1 starts, so 0:00 lies at
    // pixel 0.
    EXPECT_EQ(grid.rowY[0], grid.rowY[1]);
    // One more than the last edges: 682 across, and 48 rows of 19 pixels, 912, down.
    EXPECT_EQ(grid.gridSize, (gui::Size{683, 913}));
}

// The row count is the number of steps in a day plus one for row 0: 15 minutes give 96 + 1 = 97. A
// step of 1:30 divides the day evenly and is still replaced, as it does not fit into an hour a
// whole number of times.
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
        // One entry more than there are rows, because the last one holds the bottom edge of the
        // last row.
        EXPECT_EQ(grid.rowY.size(), static_cast<size_t>(c.rowCount) + 1);
    }
}

// A time is placed by its whole slots plus a cut share of the next one. 9:10 is 18 slots of 19
// pixels, 342, plus a third of 19, cut to 6, which gives 348. 23:59 gives 893 + 18 = 911, one
// pixel short of the end of the day.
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
    // For a time past the day the result is `rowCount`, 49, one past the last valid row 48, so it
    // must not be used as a row index unchecked.
    EXPECT_EQ(grid.SlotOfTime(Time(25, 0)), grid.rowCount);
    EXPECT_EQ(grid.SlotOfTime(Time(-100)), 0);  // one second before 0:00

    // A pixel covers 1800 / 19, about 95 seconds, so going from 9:10 to pixel 348 and back is not
    // exact: it gives 9:11:03. The true flag rounds to a time a user would pick, here 9:10.
    EXPECT_EQ(grid.TimeFromY(348, false), Time(9, 11, 3));
    EXPECT_EQ(grid.TimeFromY(348, true), Time(9, 10));
    EXPECT_EQ(grid.TimeFromY(0, false), Time(0));
    EXPECT_EQ(grid.TimeFromY(5000, false), Time(24, 0));
    EXPECT_EQ(grid.RowFromY(348), 19);
    // The bottom edge itself belongs to no row, so the result is again one past the last row.
    EXPECT_EQ(grid.RowFromY(912), grid.rowCount);
}

TEST(TwDayGrid, CellsOfDateTimes) {
    TwDayGrid grid;
    LayOut(grid);
    const Date wednesday(20260506);
    // An end on a slot boundary belongs to the slot before it.
    EXPECT_EQ(grid.CellOfDateTime({wednesday, Time(10, 0)}, false), (TwDayGrid::Cell{3, 20}));
    // Row r starts at (r - 1) half hours, so row 21 starts at 10:00 and row 20 ends there. The
    // flag says whether the time is a start or an end, and the same 10:00 therefore falls into row
    // 21 or row 20.
    EXPECT_EQ(grid.CellOfDateTime({wednesday, Time(10, 0)}, true), (TwDayGrid::Cell{3, 21}));
    EXPECT_EQ(grid.GetRowTime(20), Time(9, 30));
    EXPECT_EQ(grid.GetRowTime(21), Time(10, 0));
    EXPECT_EQ(grid.GetRowTime(grid.rowCount + 3), Time(24, 0));

    // Dates outside the shown ones are held at the first or last day column instead of being
    // reported as missing, so a caller can't tell from the result whether the date is shown.
    EXPECT_EQ(grid.ColumnOfDate(Date(20260101)), 1);
    EXPECT_EQ(grid.ColumnOfDate(Date(20261231)), 7);
    // An x of 45 is past the ruler's edge at 40 and so in day 1, 39 is still the ruler, column 0,
    // and the right edge 682 is already outside, -1.
    EXPECT_EQ(grid.ColumnFromX(45), 1);
    EXPECT_EQ(grid.ColumnFromX(39), 0);
    EXPECT_EQ(grid.ColumnFromX(682), -1);
}

TEST(TwDayGrid, DayKindsAndSelection) {
    TwDayGrid grid;
    LayOut(grid);
    // There are two entries more than dates: index 0 for the ruler and index 8 at the end.
    // Saturday and Sunday, at 6 and 7, hold -2, the others -1.
    EXPECT_EQ(grid.dayKinds, (std::vector<int16_t>{-1, -1, -1, -1, -1, -1, -2, -2, -1}));
    // Selecting a day turns its kind positive, -2 into 2 and -1 into 1. The kind stays readable
    // while selected, and deselecting can restore it without looking at the date.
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

namespace {

// Thursday 7 May 2026; its week runs Monday 4 May to Sunday 10 May.
constexpr Date kThursday(20260507);

std::vector<Date> Dates(std::initializer_list<uint32_t> values) {
    std::vector<Date> dates;
    for (uint32_t v : values)
        dates.emplace_back(v);
    return dates;
}

// Mode 0 shows the date alone, 1 its whole week, 3 the days of its week set in the mask; 2 leaves
// the dates as they are and reports no change. `firstWeekday` counts from Monday as 0, so 6 starts
// the week on Sunday, 3 May. In the mask bit 0 is Monday, so 31 is Monday to Friday. A mask with
// none of its seven weekday bits set keeps the old dates but still returns true.
TEST(TwDayGridShownDates, ModesFromADate) {
    struct Case {
        const char* name;
        uint16_t mode, firstWeekday, weekDays;
        std::vector<Date> before, after;
        bool changed;
    };
    const std::vector<Date> other = Dates({20260601});
    const Case cases[] = {
        {"day", 0, 0, 0, other, Dates({20260507}), true},
        {"same day", 0, 0, 0, Dates({20260507}), Dates({20260507}), false},
        {"week from Monday", 1, 0, 0, other,
         Dates({20260504, 20260505, 20260506, 20260507, 20260508, 20260509, 20260510}), true},
        {"week from Sunday", 1, 6, 0, other,
         Dates({20260503, 20260504, 20260505, 20260506, 20260507, 20260508, 20260509}), true},
        {"work week", 3, 0, 31, other, Dates({20260504, 20260505, 20260506, 20260507, 20260508}), true},
        {"work week, no days", 3, 0, 0, Dates({20260505, 20260506}), Dates({20260505, 20260506}), true},
        {"work week, only bit 7", 3, 0, 0x80, Dates({20260505, 20260506}), Dates({20260505, 20260506}), true},
        {"month mode", 2, 0, 31, other, other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Date> dates = c.before;
        // Today lies in another week: the work days move to the date's week.
        EXPECT_EQ(TwDayGrid::ComputeShownDates(dates, c.mode, kThursday, c.firstWeekday, c.weekDays,
                                               Date(20260520)),
                  c.changed);
        EXPECT_EQ(dates, c.after);
    }
}

TEST(TwDayGridShownDates, NewWorkDaysOfTodaysWeek) {
    std::vector<Date> dates = Dates({20260601, 20260602});
    // 0x15 has bits 0, 2 and 4 set, which gives Monday, Wednesday and Friday of the week around 7
    // May. The June dates held before are replaced, not added to.
    ASSERT_TRUE(TwDayGrid::BuildWorkWeekDates(dates, 0x15, 0, kThursday));
    EXPECT_EQ(dates, Dates({20260504, 20260506, 20260508}));
}

TEST(TwDayGridShownDates, BringingADateIntoView) {
    TwDayGrid grid;
    grid.SetShownDates(Dates({20260503, 20260505, 20260509}));
    struct Case {
        uint32_t date;
        bool forward;
        int32_t days;
    };
    // Between shown dates the flag picks the neighbour to move: for 7 May, the 5th moves two days
    // forward or the 9th two days back. Outside the shown span the first date moves onto the
    // target whatever the flag says: 3 + 17 = 20, 3 - 2 = 1, 3 + 9 = 12. A date already shown
    // needs no move.
    const Case cases[] = {
        {20260507, true, 2},  {20260507, false, -2}, {20260520, true, 17}, {20260505, true, 0},
        {20260505, false, 0}, {20260501, true, -2},  {20260512, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(grid.DaysToBringIntoView(Date(c.date), c.forward), c.days);
    }
}

// The grid keeps at least one date, holds no date twice and stays sorted, so 1 May added last
// comes first. The result tells whether the dates changed; removing a date that is not shown
// returns false.
TEST(TwDayGridShownDates, AddingAndRemovingDates) {
    TwDayGrid grid;
    grid.SetShownDates(Dates({20260505}));
    EXPECT_FALSE(grid.AddOrRemoveDate(Date(20260505), false));  // the only date
    EXPECT_FALSE(grid.AddOrRemoveDate(Date(20260505), true));   // shown already
    EXPECT_EQ(grid.columnCount, 2);
    EXPECT_TRUE(grid.AddOrRemoveDate(Date(20260509), true));
    EXPECT_TRUE(grid.AddOrRemoveDate(Date(20260501), true));
    EXPECT_EQ(grid.GetShownDates(), Dates({20260501, 20260505, 20260509}));
    EXPECT_EQ(grid.columnCount, 4);
    // Three dates give four columns with the ruler, and the kinds have one entry more than that.
    EXPECT_EQ(grid.dayKinds.size(), 5u);
    EXPECT_EQ(grid.dayKinds[3], TwDayGrid::kWeekend);  // Saturday 9 May
    EXPECT_TRUE(grid.AddOrRemoveDate(Date(20260505), false));
    EXPECT_FALSE(grid.AddOrRemoveDate(Date(20260506), false));
    EXPECT_EQ(grid.GetShownDates(), Dates({20260501, 20260509}));
}

}  // namespace

namespace {

TEST(TwDayGridRaster, RoundingTimesToTheRaster) {
    TwDayGrid grid;
    LayOut(grid);
    struct Case {
        Time time, floor, ceil;
    };
    // A time on the raster stays where it is in both directions. 23:59 rounds up to 24:00, which
    // is a valid end of the day, and 25:00 is held at 24:00 both ways.
    const Case cases[] = {
        {Time(9, 10), Time(9, 0), Time(9, 30)}, {Time(9, 30), Time(9, 30), Time(9, 30)},
        {Time(0), Time(0), Time(0)},            {Time(23, 59), Time(23, 30), Time(24, 0)},
        {Time(25, 0), Time(24, 0), Time(24, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.GetTime());
        EXPECT_EQ(grid.FloorToRaster(c.time), c.floor);
        EXPECT_EQ(grid.CeilToRaster(c.time), c.ceil);
    }
    // The flag chooses the cell's start or its end: row 19 runs from 9:00 to 9:30. It is the same
    // meaning as in CellOfDateTime, so a cell turned into a time and back with the same flag stays
    // the same.
    EXPECT_EQ(grid.CellToDateTime({3, 19}, true), (DateTime{Date(20260506), Time(9, 0)}));
    EXPECT_EQ(grid.CellToDateTime({3, 19}, false), (DateTime{Date(20260506), Time(9, 30)}));
    // Pixel 350 lies in row 19, whose top is 18 * 19 = 342; a pixel far below the grid gives the
    // bottom edge.
    EXPECT_EQ(grid.RowTopAt(350), 342);
    EXPECT_EQ(grid.RowTopAt(5000), 912);
}

TEST(TwDayGridRaster, RectanglesAndLookUps) {
    TwDayGrid grid;
    LayOut(grid);
    // The cell lies between the edges 40 and 131 across and 342 and 361 down. The rectangle leaves
    // out the line pixel at the top and on the right and bottom, and keeps 7 pixels free at the
    // left.
    EXPECT_EQ(grid.CellRect(1, 19), (gui::Rect{47, 343, 130, 360}));
    const gui::Rect box = grid.BoxExtent(Date(20260504));
    EXPECT_EQ(box.left, 47);
    // An event box shares the cell's left edge but ends 6 pixels before the cell's right edge at
    // 130.
    EXPECT_EQ(box.right, 124);
    EXPECT_EQ(grid.GetDayRegionWindowRect(), (gui::Rect{40, 20, 682, 39}));
    // Both look-ups return a shown date, not the date asked for, and `kNoShownDate` if there is
    // none on that side; callers have to test for it before using the result as a date.
    EXPECT_EQ(grid.FirstShownOnOrAfter(Date(20260501)), Date(20260504));
    EXPECT_EQ(grid.FirstShownOnOrAfter(Date(20260511)), TwDayGrid::kNoShownDate);
    EXPECT_EQ(grid.LastShownOnOrBefore(Date(20260501)), TwDayGrid::kNoShownDate);
    EXPECT_EQ(grid.LastShownOnOrBefore(Date(20260520)), Date(20260510));
    EXPECT_EQ(grid.RulerHalfAt(20), 0);
    // With one zone the whole ruler is half 0, and 45 lies beyond its edge at 40, which gives the
    // "no half" value 0xFFFF. Once the second zone widens the ruler to 79, x = 60 falls into half
    // 1.
    EXPECT_EQ(grid.RulerHalfAt(45), 0xFFFF);
    grid.secondZoneShown = 1;
    grid.Layout(kHourDigits, kEventDigits, kOutput, kMargins);
    EXPECT_EQ(grid.RulerHalfAt(20), 0);
    EXPECT_EQ(grid.RulerHalfAt(60), 1);
}

}  // namespace

namespace {

TEST(TwDayGridCells, MarkingARangeInReadingOrder) {
    TwDayGrid grid;
    LayOut(grid);
    grid.SetCellState({2, 30}, 2);  // selected: keeps its mark
    // Reading order runs down a column and on at the top of the next: from row 40 to the end of
    // column 1, all of column 2, and column 3 down to row 5. It is not the rectangle between the
    // two cells, so {2, 1} is marked and {3, 6} is not.
    grid.MarkCells(TwDayGrid::kWorkTime, {1, 40}, {3, 5});
    struct Case {
        TwDayGrid::Cell cell;
        int16_t state;
    };
    const Case cases[] = {
        {{1, 39}, -2}, {{1, 40}, -1}, {{1, 48}, -1}, {{2, 1}, -1}, {{2, 30}, 2},
        {{2, 48}, -1}, {{3, 5}, -1},  {{3, 6}, -2},  {{4, 1}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.column << "," << c.cell.row);
        EXPECT_EQ(grid.GetCellState(c.cell), c.state);
    }
}

TEST(TwDayGridCells, ShiftingDatesRecomputesDayKinds) {
    TwDayGrid grid;
    LayOut(grid);
    grid.SelectDay(3, true);
    // The dates move to Wednesday 6 May to Tuesday 12 May, so the weekend moves from columns 6 and
    // 7 to 4 and 5. The selection is tied to columns, which now show other days, and is dropped.
    grid.ShiftDates(2);
    EXPECT_EQ(grid.GetShownDates().front(), Date(20260506));
    EXPECT_EQ(grid.dayKinds, (std::vector<int16_t>{-1, -1, -1, -1, -2, -2, -1, -1, -1}));
    EXPECT_FALSE(grid.daySelectionActive);
}

}  // namespace

namespace {

TEST(TwDayGridCells, CellsAndTimesUnderPoints) {
    TwDayGrid grid;
    LayOut(grid);
    struct Case {
        gui::Point point;
        bool clamp;
        TwDayGrid::Cell cell;
    };
    // With clamping a point outside always gives a real time cell: the ruler leads to column 1,
    // and {700, 2000} to the last row of the last day. Without it the ruler is column 0 and points
    // outside are -1. On the ruler, y = 343 lies one pixel from the row edge at 342 and gives no
    // column but still its row, while 348 is far enough from the edge to count as a cell.
    const Case cases[] = {
        {{45, 348}, false, {1, 19}},   {{45, 348}, true, {1, 19}},   {{700, 2000}, true, {7, 48}},
        {{700, 348}, false, {-1, -1}}, {{20, 348}, true, {1, 19}},   {{20, 348}, false, {0, 19}},
        {{20, 343}, false, {-1, 19}},  {{45, 5000}, false, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << (c.clamp ? " clamped" : ""));
        EXPECT_EQ(grid.CellFromPoint(c.point, c.clamp), c.cell);
    }
    // The point is held inside the grid first, so the result is a shown date even for negative
    // coordinates; below the last row it is the end of that day, 24:00.
    EXPECT_EQ(grid.PointToDateTime({700, 2000}, false), (DateTime{Date(20260510), Time(24, 0)}));
    EXPECT_EQ(grid.PointToDateTime({-5, -5}, false).GetDate(), Date(20260504));
    EXPECT_TRUE(grid.IsValidCell({1, 1}));
    // Column 0 is the ruler, so it has no cells that events or selections may use.
    EXPECT_FALSE(grid.IsValidCell({0, 1}));
}

}  // namespace

namespace {

TEST(TwDayGridSelection, SelectedRangeOfTimeRowsOrWholeDays) {
    TwDayGrid grid;
    LayOut(grid);
    grid.selectionStart = {2, 19};
    grid.selectionEnd = {3, 20};
    struct Case {
        int32_t cursorRow;
        DateTime start, end;
    };
    // The cells {2, 19} to {3, 20} are the same in both cases; only the cursor's row decides. In a
    // time row the range ends where row 20 ends, at 10:00. With the cursor in row 0 the rows are
    // ignored and whole days count, from 0:00 to 24:00.
    const Case cases[] = {
        {20, {Date(20260505), Time(9, 0)}, {Date(20260506), Time(10, 0)}},
        {0, {Date(20260505), Time(0)}, {Date(20260506), Time(24, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursorRow);
        grid.cursorCell = {3, c.cursorRow};
        DateTime start;
        DateTime end;
        grid.GetSelectionStart(start);
        grid.GetSelectionEnd(end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    EXPECT_EQ(grid.GetSelectionStartDate(), Date(20260505));
}

TEST(TwDayGridSelection, HourFontIsTheEventFontTimesOnePointSevenCut) {
    TwDayGrid grid;
    // Size 11 tells cutting from rounding: 18.7 has to become 18. Size 10 must give a full 17, so
    // the product may not fall just below it.
    for (const auto& [size, hour] : {std::pair{9, 15}, std::pair{11, 18}, std::pair{10, 17}}) {
        grid.eventFont.pixelSize = size;
        EXPECT_EQ(grid.GetHourFont().pixelSize, hour) << size;
    }
}

}  // namespace

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

// Weekdays count from 1 for Monday here, unlike `firstWeekday` above, which counts from 0.
TwTimeModifier Entry(uint16_t weekday, Time start, Time end) {
    TwTimeModifier m;
    m.Type = 1;
    m.WeekDay = weekday;
    m.StartTime = start;
    m.EndTime = end;
    return m;
}

std::string Hm(Time t) {
    return std::to_string(t.GetHour()) + ":" + (t.GetMinute() < 10 ? "0" : "") + std::to_string(t.GetMinute());
}

// The entries as "weekday start-end", sorted: the list keeps no order.
std::string Entries(const TwTimeModifierList& list) {
    std::vector<std::string> all;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        const TwTimeModifier& m = *list.At(i);
        // The leading zero on starts before 10:00 makes the text order match the time order within
        // a weekday, since otherwise "10:00" would sort before "8:00".
        all.push_back(std::to_string(m.Type) + "/" + std::to_string(m.WeekDay) + " " +
                      (m.StartTime < Time(10, 0) ? "0" : "") + Hm(m.StartTime) + "-" + Hm(m.EndTime));
    }
    std::sort(all.begin(), all.end());
    std::string out;
    for (const std::string& e : all) out += (out.empty() ? "" : ", ") + e;
    return out;
}

TEST(TwDayGridWorkTime, RangeTests) {
    struct Case {
        const char* name;
        TwTimeModifier a, b;
        bool touch, aWithinB, aStrictlyWithinB;
    };
    // Entries on different weekdays never touch. On the same day a shared end point is enough, so
    // 8:00-10:00 touches 10:00-12:00, which lets adjoining work times merge. Within allows shared
    // ends, so equal entries lie within each other; strictly within needs both ends to be inside.
    const Case cases[] = {
        {"overlapping", Entry(1, Time(8, 0), Time(10, 0)), Entry(1, Time(9, 0), Time(12, 0)), true, false, false},
        {"b starts inside a", Entry(1, Time(9, 0), Time(12, 0)), Entry(1, Time(8, 0), Time(10, 0)), true, false,
         false},
        {"meeting at the end", Entry(1, Time(8, 0), Time(10, 0)), Entry(1, Time(10, 0), Time(12, 0)), true, false,
         false},
        {"apart", Entry(1, Time(8, 0), Time(9, 0)), Entry(1, Time(10, 0), Time(12, 0)), false, false, false},
        {"another weekday", Entry(1, Time(9, 0), Time(10, 0)), Entry(2, Time(8, 0), Time(12, 0)), false, false,
         false},
        {"strictly inside", Entry(1, Time(9, 0), Time(10, 0)), Entry(1, Time(8, 0), Time(12, 0)), true, true, true},
        {"inside, sharing the start", Entry(1, Time(8, 0), Time(10, 0)), Entry(1, Time(8, 0), Time(12, 0)), true,
         true, false},
        {"equal", Entry(3, Time(8, 0), Time(24, 0)), Entry(3, Time(8, 0), Time(24, 0)), true, true, false},
        {"around", Entry(1, Time(7, 0), Time(18, 0)), Entry(1, Time(8, 0), Time(17, 0)), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TwDayGrid::TimeModifiersTouch(c.a, c.b), c.touch);
        // Touching has to give the same answer with the arguments swapped, whereas the two tests
        // for lying within depend on their order.
        EXPECT_EQ(TwDayGrid::TimeModifiersTouch(c.b, c.a), c.touch);
        EXPECT_EQ(TwDayGrid::ModifierWithin(c.a, c.b), c.aWithinB);
        EXPECT_EQ(TwDayGrid::ModifierStrictlyWithin(c.a, c.b), c.aStrictlyWithinB);
    }
    const TwTimeModifier m = Entry(1, Time(8, 0), Time(10, 0));
    EXPECT_TRUE(TwDayGrid::TimeInModifier(Time(8, 0), m));
    EXPECT_TRUE(TwDayGrid::TimeInModifier(Time(10, 0), m));
    // One second past the end is already outside, so the comparison works on full times and not on
    // minutes or raster slots.
    EXPECT_FALSE(TwDayGrid::TimeInModifier(Time(10, 0, 1), m));
    EXPECT_FALSE(TwDayGrid::TimeStrictlyInModifier(Time(8, 0), m));
    EXPECT_TRUE(TwDayGrid::TimeStrictlyInModifier(Time(8, 0, 1), m));
    EXPECT_FALSE(TwDayGrid::TimeStrictlyInModifier(Time(10, 0), m));
}

// Monday 4 May, Tuesday 5, Friday 8 and Monday 11 May 2026: the weekend
// between the last two is hidden. Half-hour rows.
constexpr Date kMon{20260504};
constexpr Date kTue{20260505};
constexpr Date kFri{20260508};
constexpr Date kNextMon{20260511};

TEST(TwDayGridWorkTime, MarkingCellsAsWorkOrFreeTime) {
    TwDayGrid grid;
    grid.SetShownDates({kMon, kTue, kFri, kNextMon});
    grid.SetRasterStep(Time(0, 30));
    struct Case {
        const char* name;
        std::vector<TwTimeModifier> before;
        DateTime from, to;
        bool work;
        bool changed;
        std::string after;
    };
    // Entries hold a weekday, not a date, so 4 and 11 May both write to weekday 1. A range over
    // several shown days also covers the hidden ones between them: Friday 15:00 to Monday 10:00
    // gives four entries, with Saturday and Sunday full. Freeing time cuts, splits or removes
    // entries. A freed range that only meets an entry, 7:00-8:00 against 8:00-17:00, returns true
    // although the entry stays the same, so true doesn't prove a difference.
    const Case cases[] = {
        {"work joining an overlapped entry", {Entry(1, Time(8, 0), Time(10, 0))}, {kMon, Time(9, 0)},
         {kMon, Time(12, 0)}, true, true, "1/1 08:00-12:00"},
        {"work already held", {Entry(1, Time(8, 0), Time(12, 0))}, {kMon, Time(9, 0)}, {kMon, Time(10, 0)}, true,
         false, "1/1 08:00-12:00"},
        {"work on a day without any", {Entry(1, Time(8, 0), Time(12, 0))}, {kTue, Time(9, 0)}, {kTue, Time(10, 0)},
         true, true, "1/1 08:00-12:00, 1/2 09:00-10:00"},
        {"work joining two entries",
         {Entry(1, Time(8, 0), Time(10, 0)), Entry(1, Time(11, 0), Time(12, 0))},
         {kMon, Time(9, 30)}, {kMon, Time(11, 30)}, true, true, "1/1 08:00-12:00"},
        {"work meeting an entry", {Entry(1, Time(8, 0), Time(10, 0))}, {kMon, Time(10, 0)}, {kMon, Time(11, 0)},
         true, true, "1/1 08:00-11:00"},
        {"work over the hidden weekend", {}, {kFri, Time(15, 0)}, {kNextMon, Time(10, 0)}, true, true,
         "1/1 00:00-10:00, 1/5 15:00-24:00, 1/6 00:00-24:00, 1/7 00:00-24:00"},
        {"free splitting an entry", {Entry(1, Time(8, 0), Time(17, 0))}, {kMon, Time(10, 0)}, {kMon, Time(11, 0)},
         false, true, "1/1 08:00-10:00, 1/1 11:00-17:00"},
        {"free cutting the start", {Entry(1, Time(8, 0), Time(17, 0))}, {kMon, Time(7, 0)}, {kMon, Time(9, 0)},
         false, true, "1/1 09:00-17:00"},
        {"free cutting the end", {Entry(1, Time(8, 0), Time(17, 0))}, {kMon, Time(16, 0)}, {kMon, Time(18, 0)},
         false, true, "1/1 08:00-16:00"},
        {"free over the whole entry", {Entry(1, Time(8, 0), Time(17, 0))}, {kMon, Time(7, 0)}, {kMon, Time(18, 0)},
         false, true, ""},
        {"free only meeting an entry counts as a change", {Entry(1, Time(8, 0), Time(17, 0))}, {kMon, Time(7, 0)},
         {kMon, Time(8, 0)}, false, true, "1/1 08:00-17:00"},
        {"free on another weekday", {Entry(1, Time(8, 0), Time(17, 0))}, {kTue, Time(9, 0)}, {kTue, Time(10, 0)},
         false, false, "1/1 08:00-17:00"},
        {"free over the hidden weekend", {Entry(6, Time(8, 0), Time(12, 0)), Entry(5, Time(8, 0), Time(17, 0))},
         {kFri, Time(15, 0)}, {kNextMon, Time(10, 0)}, false, true, "1/5 08:00-15:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwTimeModifierList list;
        for (const TwTimeModifier& m : c.before) ASSERT_NE(list.Append(m), nullptr);
        // The start is resolved as a start and the end as an end, so that the last cell is the one
        // finishing at that time: 9:00 to 12:00 on Monday becomes rows 19 to 24, and row 24 runs
        // from 11:30 to 12:00. Taking the end as a start would add half an hour.
        const TwDayGrid::Cell first = grid.CellOfDateTime(c.from, true);
        const TwDayGrid::Cell last = grid.CellOfDateTime(c.to, false);
        const bool changed = c.work ? grid.AddWorkTime(list, first, last) : grid.RemoveWorkTime(list, first, last);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(Entries(list), c.after);
    }
}

TEST(TwDayGridWorkTime, MarkedRangeOfCells) {
    TwDayGrid grid;
    grid.SetShownDates({kFri, kNextMon});
    // With hour rows, row 24 starts at 23:00, so marking that single cell has to give one entry
    // for the last hour of Friday.
    grid.SetRasterStep(Time(1, 0));
    // The last row ends the day at 24:00.
    std::vector<TwTimeModifier> marked = grid.MarkedRange({1, 24}, {1, 24});
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].WeekDay, 5);
    EXPECT_EQ(marked[0].StartTime, Time(23, 0));
    EXPECT_EQ(marked[0].EndTime, Time(24, 0));
    // A last cell before the first cell's date marks nothing.
    EXPECT_TRUE(grid.MarkedRange({2, 3}, {1, 5}).empty());
}

}  // namespace
