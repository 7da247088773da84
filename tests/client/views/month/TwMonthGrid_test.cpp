// The month grid without a window: weekdays, compression, display styles,
// rows and columns, cells, the cutting rules it hands on and the cursor.
#include "client/views/month/TwMonthGrid.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using tools::Date;

// Each date goes in at position Count(), that is at the end, so the grid gets the dates in the
// order written, sorted or not. A failing ASSERT_TRUE leaves only this helper: the grid then keeps
// the dates it had and the calling test runs on.
void Show(TwMonthGrid& grid, std::initializer_list<uint32_t> dates) {
    CDateList list;
    for (uint32_t d : dates)
        ASSERT_TRUE(list.Insert(Date(d), list.Count()));
    grid.SetShownDates(list);
}

// The style is a code and not a set of bits: 3 turns on all three settings, 4 drops the reserve
// again, and 7 and 255, which stand for no style, turn everything off.
TEST(TwMonthGrid, DisplayStylesChooseTheEntries) {
    struct Case {
        uint8_t style, day, timed, reserve;
    } const cases[] = {{0, 0, 1, 0}, {1, 1, 0, 0}, {2, 0, 0, 1}, {3, 1, 1, 1}, {4, 1, 1, 0},
                       {5, 1, 0, 1}, {6, 0, 1, 1}, {7, 0, 0, 0}, {255, 0, 0, 0}};
    for (const Case& c : cases) {
        TwMonthGrid grid;
        // Style 3 first switches everything on, so that a style which forgets to clear a setting
        // is noticed. On a fresh grid the old value could pass for the right one.
        grid.SetDisplayStyle(3);
        grid.SetDisplayStyle(c.style);
        EXPECT_EQ(grid.showDayEvents, c.day) << int{c.style};
        EXPECT_EQ(grid.showTimedEvents, c.timed) << int{c.style};
        EXPECT_EQ(grid.reserveCellBottom, c.reserve) << int{c.style};
        EXPECT_EQ(grid.cellBottomReserve, c.reserve ? 6 : 0) << int{c.style};
    }
}

// Two rules are behind the rows. When both directions are asked for, vertical wins, and the two
// are never on together afterwards. The result is true when the state differs from before or when
// force is set, even if force changes nothing, as in the second row.
TEST(TwMonthGrid, SetCompressionTable) {
    // before (h, v), asked (h, v, force) -> changed, after (h, v)
    struct Case {
        uint8_t h0, v0;
        bool h, v, force, changed;
        uint8_t h1, v1;
    } const cases[] = {
        {0, 0, false, false, false, false, 0, 0}, {0, 0, false, false, true, true, 0, 0},
        {1, 0, false, false, false, true, 0, 0},  {0, 1, true, true, false, false, 0, 1},
        {0, 1, false, true, true, true, 0, 1},    {1, 0, false, true, false, true, 0, 1},
        {1, 0, true, false, false, false, 1, 0},  {0, 1, true, false, false, true, 1, 0},
        {1, 0, true, false, true, true, 1, 0},
    };
    for (const Case& c : cases) {
        TwMonthGrid grid;
        // The state before is written straight into the fields, so that each row tests one call of
        // SetCompression and does not depend on an earlier one.
        grid.compressHorizontally = c.h0;
        grid.compressVertically = c.v0;
        EXPECT_EQ(grid.SetCompression(c.h, c.v, c.force), c.changed);
        EXPECT_EQ(grid.compressHorizontally, c.h1);
        EXPECT_EQ(grid.compressVertically, c.v1);
    }
}

TEST(TwMonthGrid, HorizontalCompressionHalvesTheWeekend) {
    TwMonthGrid grid;
    Show(grid, {20210301});
    grid.SetCompression(true, false, true);
    grid.Recompute();
    grid.PlaceGrid(601, 200);
    // The last edge lies on the last pixel, 601 - 1 = 600. Five full days and two half ones make
    // six widths of 100, so Saturday starts at 500 and Sunday, 50 further, at 550.
    EXPECT_EQ(grid.columnX, (std::vector<int32_t>{0, 100, 200, 300, 400, 500, 550, 600}));
}

TEST(TwMonthGrid, VerticalCompressionStacksTheWeekend) {
    TwMonthGrid grid;
    Show(grid, {20210301});
    grid.SetCompression(false, true, true);
    grid.Recompute();
    grid.headerHeight = 20;
    // The only row runs from below the header, 20, to the last pixel, 72 - 1 = 71. Its middle is
    // (20 + 71) / 2 = 45, rounded down. The row has seven cells in six columns, so a cell's index
    // in the row is not always its column.
    grid.PlaceGrid(700, 72);
    EXPECT_EQ(grid.columnCount, 6);
    EXPECT_EQ(grid.cellsPerRow, 7);
    ASSERT_EQ(grid.rowY, (std::vector<int32_t>{20, 71}));
    EXPECT_EQ(grid.rowMiddles, (std::vector<int32_t>{45}));
    // Saturday above Sunday in the last column, each with its own date.
    const TwMonthDayCell& saturday = *grid.dayCells[5];
    const TwMonthDayCell& sunday = *grid.dayCells[6];
    EXPECT_EQ(saturday.date, Date(20210306));
    EXPECT_EQ(sunday.date, Date(20210307));
    EXPECT_EQ(saturday.rect.left, sunday.rect.left);
    EXPECT_EQ(saturday.rect.bottom, sunday.rect.top);
    // Saturday and Sunday both end a row's bars.
    EXPECT_EQ(grid.GetPieceEndDay(Date(20210304), false), Date(20210306));
}

// Stacking needs Saturday and Sunday side by side at the end of the row. With Sunday first they
// stand at opposite ends, so the grid falls back to half-width days. No Recompute follows
// SetFirstWeekday here, so that call has to renew dates and rows itself.
TEST(TwMonthGrid, SundayFirstTurnsVerticalIntoHorizontal) {
    TwMonthGrid grid;
    Show(grid, {20210301, 20210308});
    grid.SetCompression(false, true, true);
    grid.Recompute();
    grid.SetFirstWeekday(6);
    EXPECT_EQ(grid.compressVertically, 0);
    EXPECT_EQ(grid.compressHorizontally, 1);
    EXPECT_EQ(grid.GetFirstShownDate().GetDayOfWeek(), 6);
    EXPECT_EQ(grid.rowCount, 2);
}

// Compression needs both weekend days. Hiding Saturday clears it, and showing Saturday again does
// not bring it back: the grid returns to seven full columns, not to the six it had while stacked.
TEST(TwMonthGrid, HidingTheWeekendEndsCompressionForGood) {
    TwMonthGrid grid;
    Show(grid, {20210301});
    grid.SetCompression(false, true, true);
    grid.Recompute();
    EXPECT_TRUE(grid.ToggleWeekday(TwMonthGrid::kSaturday));
    grid.Recompute();
    EXPECT_EQ(grid.compressVertically + grid.compressHorizontally, 0);
    EXPECT_EQ(grid.cellsPerRow, 6);
    EXPECT_TRUE(grid.ToggleWeekday(TwMonthGrid::kSaturday));
    grid.Recompute();
    EXPECT_EQ(grid.compressVertically + grid.compressHorizontally, 0);
    EXPECT_EQ(grid.columnCount, 7);
}

// Bit n of the mask is weekday n, counted from Monday as 0, so the mask here leaves only
// Wednesday. A change that would leave no weekday is refused and the mask stays: 0x80 lies outside
// the seven bits, and 7 is no weekday.
TEST(TwMonthGrid, TheLastShownWeekdayStays) {
    TwMonthGrid grid;
    EXPECT_TRUE(grid.SetWeekdayMask(1u << 2));
    EXPECT_FALSE(grid.ToggleWeekday(2));
    EXPECT_FALSE(grid.SetWeekdayMask(0x80));
    EXPECT_EQ(grid.GetWeekdayMask(), 1u << 2);
    EXPECT_FALSE(grid.ToggleWeekday(7));
}

// A row stands for one week of one year. Weeks 10 and 12 give two rows with no row for week 11,
// the same week number in two years gives two, and three dates in one week give one.
TEST(TwMonthGrid, RowsOfMonthsAndWeekLists) {
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> dates;
        int32_t rows;
    } const cases[] = {
        {"weeks 10 and 12", {20240306, 20240320}, 2},
        {"week 10 of two years", {20250305, 20240306}, 2},
        {"one week twice", {20240306, 20240307, 20240306}, 1},
    };
    for (const Case& c : cases) {
        TwMonthGrid grid;
        Show(grid, c.dates);
        EXPECT_EQ(grid.rowCount, c.rows) << c.name;
        EXPECT_EQ(grid.GetShownDates().size(), static_cast<size_t>(c.rows * 7)) << c.name;
    }
    TwMonthGrid month;
    month.ShowMonthOf(Date(20210210));
    // February 2021 starts on a Monday and has 28 days, exactly four weeks. March 2020 starts on a
    // Sunday and ends on a Tuesday, so it touches six.
    EXPECT_EQ(month.rowCount, 4);
    month.ShowMonthOf(Date(20200310));
    EXPECT_EQ(month.rowCount, 6);
}

// The grid must not be left without dates. An empty list is ignored, and so is removing the only
// week shown. The first date is Monday the 4th because the Wednesday given is widened to its whole
// week.
TEST(TwMonthGrid, AnEmptyListKeepsTheShownDates) {
    TwMonthGrid grid;
    Show(grid, {20240306});
    grid.SetShownDates(CDateList());
    EXPECT_EQ(grid.GetFirstShownDate(), Date(20240304));
    grid.RemoveShownWeek(Date(20240306));
    EXPECT_EQ(grid.GetFirstShownDate(), Date(20240304));
}

// Edges number one more than what they bound: 8 for seven columns, 3 for two rows. With no room
// they are all zero, and no point falls into a row.
TEST(TwMonthGrid, NoRoomGivesZeroEdges) {
    TwMonthGrid grid;
    Show(grid, {20240306, 20240313});
    grid.PlaceGrid(0, grid.headerHeight);
    EXPECT_EQ(grid.columnX, std::vector<int32_t>(8, 0));
    EXPECT_EQ(grid.rowY, std::vector<int32_t>(3, 0));
    EXPECT_EQ(grid.RowAt(0), -1);
}

TEST(TwMonthGrid, CellsRowsAndColumnsUnderPoints) {
    TwMonthGrid grid;
    Show(grid, {20240306, 20240313});
    grid.PlaceGrid(700, 219);
    // 199 pixels lie between the header at 19 and the last edge at 219 - 1 = 218. The odd pixel
    // goes to the first row, giving heights of 100 and 99.
    EXPECT_EQ(grid.rowY, (std::vector<int32_t>{19, 119, 218}));
    EXPECT_EQ(grid.RowAt(18), -1);
    // An edge belongs to the row or column that starts there. The last edge starts nothing, so y =
    // 218 and x = 699 give -1 although both lie within the area.
    EXPECT_EQ(grid.RowAt(119), 1);
    EXPECT_EQ(grid.RowAt(218), -1);
    EXPECT_EQ(grid.ColumnAt(99), 0);
    EXPECT_EQ(grid.ColumnAt(100), 1);
    EXPECT_EQ(grid.ColumnAt(699), -1);
    const TwMonthDayCell* cell = grid.GetCellOfDate(Date(20240312));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->dayText, "12");
    EXPECT_EQ(cell->rect.top, 119);
    EXPECT_EQ(grid.GetRowOfDate(Date(20240312)), 1);
    EXPECT_EQ(grid.GetRowOfDate(Date(20240301)), monthdates::kNoIndex);
    EXPECT_TRUE(grid.dayCells[7]->isRowStart);
}

TEST(TwMonthGrid, CursorMarksAndMovesWithTheDates) {
    TwMonthGrid grid;
    Show(grid, {20240304, 20240311, 20240318});
    grid.SelectDateRange(Date(20240305), Date(20240306));
    grid.SelectCursorCell();
    EXPECT_EQ(grid.cursorShown, 1);
    EXPECT_TRUE(grid.dayCells[1]->isSelected && grid.dayCells[2]->isSelected);
    grid.ClearCellSelection();
    EXPECT_FALSE(grid.dayCells[1]->isSelected);
    // An event begun before the view: the cursor runs from the first date.
    grid.SelectEventCells(Date(20240201), Date(20240305));
    EXPECT_EQ(grid.cursorStart, 0);
    EXPECT_EQ(grid.cursorEnd, 1);
    tools::DateTime start;
    // The call returns the index of the cursor's first day and writes its date at 0:00. The end
    // further down is 24:00 of the last day, not 0:00 of the next, so it still names a day inside
    // the cursor.
    EXPECT_EQ(grid.GetCursorStartDate(start), 0);
    EXPECT_EQ(start, tools::DateTime(Date(20240304), tools::Time(0)));
    EXPECT_EQ(grid.GetCursorDateTime(), tools::DateTime(Date(20240305), tools::Time(24, 0)));
    // The cursor's week goes: it lands on the nearest shown date.
    grid.SelectDateRange(Date(20240312), Date(20240313));
    grid.RemoveShownWeek(Date(20240312));
    grid.SelectDateRange(Date(20240312), Date(20240313));
    // Without their week, the shown dates jump from the 10th to the 18th. The 12th is two days
    // from one and six from the other, so the cursor goes to the 10th.
    EXPECT_EQ(grid.GetShownDates()[grid.cursorStart], Date(20240310));
}

// Weekdays are taken from the options for kind 4 but not for kind 2. With 0x1F the weekend is
// gone, so the horizontal compression asked for is dropped as well.
TEST(TwMonthGrid, OptionValuesChangeTheLayout) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint16_t firstWeekday;
        uint16_t weekDays;
        uint8_t vertical, horizontal, endTimes;
        bool changed;
        uint16_t mask;
        uint8_t v, h;
    } const cases[] = {
        {"as they are", 4, 0, 0x7F, 0, 0, 1, false, 0x7F, 0, 0},
        {"weekdays of a list of weeks", 4, 0, 0x1F, 0, 1, 1, true, 0x1F, 0, 0},
        {"weekdays ignored in a month", 2, 0, 0x1F, 0, 0, 1, false, 0x7F, 0, 0},
        {"weekdays without a day ignored", 4, 0, 0x80, 0, 0, 1, false, 0x7F, 0, 0},
        {"vertical", 4, 0, 0x7F, 1, 1, 1, true, 0x7F, 1, 0},
        {"vertical with Sunday first", 4, 6, 0x7F, 1, 0, 1, true, 0x7F, 0, 1},
        {"end times", 2, 0, 0x7F, 0, 0, 0, true, 0x7F, 0, 0},
    };
    for (const Case& c : cases) {
        TwMonthGrid grid;
        grid.viewKind = c.kind;
        // This must come before the options are read, since the first weekday decides whether
        // vertical compression can be kept.
        grid.SetFirstWeekday(c.firstWeekday);
        TwEventViewOptions options;
        options.WeekDays = c.weekDays;
        options.CompressWeekendVertically = c.vertical;
        options.CompressWeekendHorizontally = c.horizontal;
        options.ShowEndTimes = c.endTimes;
        EXPECT_EQ(grid.ReadOptionValues(&options), c.changed) << c.name;
        EXPECT_EQ(grid.GetWeekdayMask(), c.mask) << c.name;
        EXPECT_EQ(grid.compressVertically, c.v) << c.name;
        EXPECT_EQ(grid.compressHorizontally, c.h) << c.name;
        EXPECT_EQ(grid.showEndTimes, c.endTimes) << c.name;
        // What is written back is the state in force, not the wish that was read: vertical
        // compression with Sunday first is saved as horizontal.
        TwEventViewOptions written;
        grid.WriteOptions(&written);
        EXPECT_EQ(written.CompressWeekendVertically, c.v) << c.name;
        EXPECT_EQ(written.CompressWeekendHorizontally, c.h) << c.name;
    }
    TwMonthGrid grid;
    EXPECT_FALSE(grid.ReadOptionValues(nullptr));
}

// The title ends header height below the cell's top, 20 + 19 = 39, and the body starts one pixel
// lower at 40. A cell that ends at 39 or above has no body and gets the rectangle of -10s, which
// lies outside the grid. Bottoms count as inside, so a body from 40 to 40 is one row high.
TEST(TwMonthGrid, TitleAndBodyRectanglesOfACell) {
    // cell, header height -> title, body
    struct Case {
        gui::Rect cell;
        int32_t header;
        gui::Rect title, body;
    } const cases[] = {
        {{10, 20, 110, 120}, 19, {10, 20, 110, 39}, {10, 40, 110, 120}},
        {{10, 20, 110, 30}, 19, {10, 20, 110, 30}, {-10, -10, -10, -10}},   // lower than its title bar
        {{10, 20, 110, 39}, 19, {10, 20, 110, 39}, {-10, -10, -10, -10}},   // the title bar alone
        {{10, 20, 110, 40}, 19, {10, 20, 110, 39}, {10, 40, 110, 40}},      // one body row
        {{0, 0, 50, 100}, 0, {0, 0, 50, 0}, {0, 1, 50, 100}},
    };
    for (const Case& c : cases) {
        TwMonthGrid grid;
        grid.headerHeight = c.header;
        EXPECT_EQ(grid.GetTitleRect(c.cell), c.title) << c.cell.bottom;
        EXPECT_EQ(grid.GetBodyRect(c.cell), c.body) << c.cell.bottom;
    }
}

TEST(TwMonthGrid, ContentBottomKeepsTheReserve) {
    TwMonthGrid grid;
    grid.SetDisplayStyle(3);  // reserves the cell bottom
    EXPECT_EQ(grid.GetContentBottom(100), 100 - 1 - grid.cellBottomReserve);
    grid.SetDisplayStyle(4);
    EXPECT_EQ(grid.GetContentBottom(100), 99);
}

// The four pixels come off first and two thirds are taken then: (100 - 4) * 2 / 3 = 64, while the
// other order would give 62. Division rounds towards zero, so 3 gives 0, and a width of 0 gives
// -2, which callers must expect.
TEST(TwMonthGrid, HeaderNamesTakeTwoThirdsLessFourPixels) {
    const int32_t cases[][2] = {{100, 64}, {7, 2}, {4, 0}, {3, 0}, {0, -2}};
    for (const auto& c : cases) EXPECT_EQ(TwMonthGrid::GetHeaderNameWidth(c[0]), c[1]) << c[0];
}

}  // namespace
