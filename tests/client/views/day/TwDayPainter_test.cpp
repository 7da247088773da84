// The day view's busy strips, arrow marks and category colours over a
// laid-out week grid (columns 0, 40, 131, ..., rows of 19 pixels, raster
// 0:30), painted into an image and read back pixel by pixel.
#include "client/views/day/TwDayPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/views/common/DrawingTools.h"
#include "platform/gui/image.h"
#include "platform/gui/region.h"
#include "platform/gui/text_engine.h"
#include "platform/gui/test_hooks.h"

namespace {

using tools::Date;
using tools::Time;

// The number reads as year, month, day: 4 May 2026, a Monday. SetUp shows kMonday + 0 to kMonday +
// 6, so columns 6 and 7 are Saturday and Sunday, while offsets such as -3, 20 and 30 are dates
// outside the shown week.
constexpr Date kMonday{20260504};
// What a fresh image holds. An expectation of kWhite therefore means that nothing painted there,
// not that something painted white.
constexpr gui::Color kWhite = 0xFFFFFF;
// The fixture gives this to the painter as its free-time strip colour. It differs from kWhite, so
// a strip painted as free can be told from pixels that were left alone.
constexpr gui::Color kFree = 0xE0E0E0;

// Every pixel of a rectangle, to compare paints.
std::vector<uint32_t> Pixels(const gui::Image& image, const gui::Rect& r) {
    // Rectangles are inclusive on all four sides, hence the <= in both loops. The result runs row
    // by row, so two vectors compare equal only for rectangles of the same number of pixels with
    // the same content in the same places.
    std::vector<uint32_t> out;
    for (int32_t y = r.top; y <= r.bottom; ++y)
        for (int32_t x = r.left; x <= r.right; ++x) out.push_back(image.GetPixel({x, y}));
    return out;
}

// Shared set-up for the painter tests: a Monday to Sunday grid, a painter on it and two empty
// event lists. GoogleTest builds a fresh fixture for each test, so a test may overwrite grid
// fields or add events without disturbing the next one.
class TwDayPainterTest : public ::testing::Test {
protected:
    // The order matters: the gui test mode is switched on before anything else, and dates, raster
    // step and metrics are given to the grid before Layout turns them into column and row
    // positions. A test that changes the raster step calls Layout again for the same reason.
    void SetUp() override {
        gui::test::Enable();
        std::vector<Date> dates;
        for (int i = 0; i < 7; ++i) dates.push_back(kMonday + i);
        grid.SetShownDates(std::move(dates));
        grid.SetRasterStep(Time(0, 30));
        grid.SetMetrics(14, 20);
        grid.Layout(21, 18, {700, 500}, {0, 0, 16, 0});
        painter.busyStripColor = kFree;
    }

    // Builds a piece by hand and hands its ownership to the list. The DayEvent flag is not set
    // here; for the busy strips it is the choice of list, timed or allDay, that makes an event
    // timed or all-day. All-day callers pass 0:00 for both times.
    static void Add(TwEventPieceList& list, Date start, Date end, Time from, Time to, uint16_t busyType) {
        auto piece = std::make_unique<TwEventPiece>();
        piece->StartDate = start;
        piece->EndDate = end;
        piece->StartTime = from;
        piece->EndTime = to;
        piece->BusyType = busyType;
        list.Append(std::move(piece));
    }
    // The rectangle a whole busy day is expected to fill. It starts one pixel right of the
    // column's edge line and stops one pixel short of the strip's own right edge, so both lines
    // stay visible. Vertically it runs from the first slot to the end of the last, whatever part
    // of the day the grid shows.
    gui::Rect WholeStrip(Date date) const {
        const int32_t x = grid.ColumnLeft(date);
        return {x + 1, grid.TimeToY(grid.firstSlotTime), x + grid.busyStripWidth - 1,
                grid.TimeToY(TwDayPainter::GetLastSlotEnd(grid))};
    }

    TwDayGrid grid;
    // Declared after grid because it is constructed from it. At that moment the grid is not laid
    // out yet; SetUp and the tests change it later and expect the painter to follow, so it has to
    // read the grid at paint time.
    TwDayPainter painter{grid};
    TwEventPieceList timed;
    TwEventPieceList allDay;
};

// Pins the numbers that the pixel coordinates in the other tests are built on. If a font or layout
// change moves the grid, this test fails and explains the failures that follow. The size is
// asserted first because indexes 0 to 2 are read next.
TEST_F(TwDayPainterTest, GridGeometryIsTheOneTheMarksAreMeasuredOn) {
    ASSERT_GE(grid.columnX.size(), 3u);
    EXPECT_EQ(grid.columnX[0], 0);
    EXPECT_EQ(grid.columnX[1], 40);
    EXPECT_EQ(grid.columnX[2], 131);
    EXPECT_EQ(grid.rowHeight, 19);
}

TEST_F(TwDayPainterTest, LastSlotEndWrapsAtMidnight) {
    struct Case {
        Time first;
        Time step;
        int32_t rows;
        Time end;
    };
    // Row 0 is not a time slot, so the end is first + (rows - 1) * step. With 49 rows of 0:30 that
    // is 48 slots, 24:00, which stays 24:00 and does not become 0:00. Only times past midnight
    // wrap: 8:00 plus 18 slots of one hour is 26:00, given as 2:00.
    const Case cases[] = {
        {Time(0, 0), Time(0, 30), 49, Time(24, 0)},
        {Time(0, 0), Time(1, 0), 25, Time(24, 0)},
        {Time(8, 0), Time(1, 0), 17, Time(24, 0)},
        {Time(8, 0), Time(1, 0), 19, Time(2, 0)},
        {Time(6, 0), Time(0, 15), 5, Time(7, 0)},
    };
    for (const Case& c : cases) {
        // The three fields are set directly, without Layout, since the result depends on them
        // alone. Row positions no longer match the grid afterwards, so nothing is painted or
        // measured in this test.
        grid.firstSlotTime = c.first;
        grid.rasterStep = c.step;
        grid.rowCount = c.rows;
        EXPECT_EQ(TwDayPainter::GetLastSlotEnd(grid), c.end) << c.first.GetTime() << " " << c.rows;
    }
}

// Follows events into the painter's per-type rectangle lists. Timed events keep their exact
// minutes, all-day events give one full strip per shown day they touch, and events of type 1 or on
// dates that are not shown leave no rectangle.
TEST_F(TwDayPainterTest, BusyRectsFollowExactTimesAndShownAllDayDates) {
    Add(timed, kMonday, kMonday, Time(9, 10), Time(9, 40), 3);
    Add(timed, kMonday + 1, kMonday + 1, Time(9, 0), Time(10, 0), 1);   // type 1: none
    Add(timed, kMonday + 20, kMonday + 20, Time(9, 0), Time(10, 0), 3);  // not shown
    Add(allDay, kMonday + 2, kMonday + 4, Time(0, 0), Time(0, 0), 4);
    // Starts before the shown week and ends at the largest date, so both ends have to be clipped
    // to the shown days. Walking the event's dates one by one would make millions of steps here
    // for seven rectangles.
    Add(allDay, kMonday - 3, Date{99991231}, Time(0, 0), Time(0, 0), 2);
    painter.RebuildBusyRects(timed, allDay);

    const int32_t x = grid.ColumnLeft(kMonday);
    const int32_t b = grid.busyStripWidth;
    // One rectangle from three timed events: the type 1 event and the one 20 days later are gone.
    // The size is asserted before the element is read, so a wrong count stops the test here
    // instead of indexing past the end.
    ASSERT_EQ(painter.busyRects3.size(), 1u);
    EXPECT_EQ(painter.busyRects3[0], (gui::Rect{x + 1, grid.TimeToY(Time(9, 10)), x + b - 1,
                                                grid.TimeToY(Time(9, 40))}));
    // Its box snaps to the 9:00 to 10:00 slots; the strip does not.
    EXPECT_NE(grid.TimeToY(Time(9, 10)), grid.TimeToY(Time(9, 0)));

    ASSERT_EQ(painter.busyRects4.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(painter.busyRects4[i], WholeStrip(kMonday + 2 + i)) << i;
    // Running to the year 9999: one rectangle per shown day, no more.
    ASSERT_EQ(painter.busyRects2.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(painter.busyRects2[i], WholeStrip(kMonday + i)) << i;

    // Rebuilt, not added to.
    painter.RebuildBusyRects(timed, allDay);
    // A second rebuild from the same lists must leave the same count. If the old rectangles were
    // kept, this would be 2, and strips of deleted events would stay on screen.
    EXPECT_EQ(painter.busyRects3.size(), 1u);
}

// The three Monday events are added in the order 3, 2, 4, so a result that depended on list order
// would show here. Types are painted 2, then 3, then 4, and where they overlap the higher type
// stays visible.
TEST_F(TwDayPainterTest, StripsPaintFreeThenTypesTwoThreeFourOverEachOther) {
    Add(timed, kMonday, kMonday, Time(9, 10), Time(9, 40), 3);
    Add(timed, kMonday, kMonday, Time(9, 0), Time(12, 0), 2);
    Add(timed, kMonday, kMonday, Time(9, 20), Time(9, 30), 4);
    Add(allDay, kMonday + 2, kMonday + 4, Time(0, 0), Time(0, 0), 4);
    painter.RebuildBusyRects(timed, allDay);

    gui::Image image({700, 1000});
    {
        gui::OutputDevice device(image);
        // Odd colours that appear nowhere in the painting. Reading them back after the call shows
        // that PaintBusyStrips restores the device's fill and line colours for whatever is drawn
        // next.
        device.SetFillColor(0x123456);
        device.SetLineColor(0x654321);
        painter.PaintBusyStrips(device, {0, 0, 699, 999});
        EXPECT_EQ(device.GetFillColor(), 0x123456u);
        EXPECT_EQ(device.GetLineColor(), 0x654321u);
    }
    // Two pixels into the column lies inside the strip, which begins one pixel right of the
    // column's edge line.
    const int32_t x = grid.ColumnLeft(kMonday) + 2;
    struct Expect {
        const char* what;
        gui::Point at;
        gui::Color color;
    };
    // Read down Monday's strip: at 9:05 only the 9:00 to 12:00 event applies, at 9:15 the type 3
    // event from 9:10 covers it, at 9:25 the type 4 event from 9:20 covers both, and by 10:00 type
    // 2 shows again. The last two rows check that the cells beside the strip stay untouched and
    // that the grid's black top line is drawn in the same call.
    const Expect cases[] = {
        {"free before", {x, grid.TimeToY(Time(8, 30))}, kFree},
        {"type 2 alone", {x, grid.TimeToY(Time(9, 5))}, GetBusyTypeColor(2)},
        {"3 over 2", {x, grid.TimeToY(Time(9, 15))}, GetBusyTypeColor(3)},
        {"4 over 3", {x, grid.TimeToY(Time(9, 25))}, GetBusyTypeColor(4)},
        {"2 after 3", {x, grid.TimeToY(Time(10, 0))}, GetBusyTypeColor(2)},
        {"free after", {x, grid.TimeToY(Time(12, 30))}, kFree},
        {"all-day type 4", {grid.ColumnLeft(kMonday + 3) + 2, grid.TimeToY(Time(3, 0))}, GetBusyTypeColor(4)},
        {"day without events", {grid.ColumnLeft(kMonday + 5) + 2, grid.TimeToY(Time(9, 25))}, kFree},
        {"right of the strip", {grid.ColumnLeft(kMonday) + grid.busyStripWidth + 1, grid.TimeToY(Time(9, 25))},
         kWhite},
        {"top line of the grid", {grid.columnX[3], grid.rowY[1]}, 0x000000},
    };
    for (const Expect& c : cases) EXPECT_EQ(image.GetPixel(c.at), c.color) << c.what;
}

// Monday's type 3 events together cover 9:00 to 11:30 and 12:00 to 12:30. They are added out of
// order, and the one from 9:45 to 9:50 lies wholly inside another, so a merge must sort them and
// must keep the larger end when an inner event ends sooner.
TEST_F(TwDayPainterTest, OverlappingAndTouchingStripsOfATypeCoverTheirTimesOnly) {
    Add(timed, kMonday, kMonday, Time(9, 0), Time(10, 0), 3);
    Add(timed, kMonday, kMonday, Time(11, 0), Time(11, 30), 3);  // touches the next one's end
    Add(timed, kMonday, kMonday, Time(9, 30), Time(11, 0), 3);
    Add(timed, kMonday, kMonday, Time(12, 0), Time(12, 30), 3);
    Add(timed, kMonday, kMonday, Time(9, 45), Time(9, 50), 3);  // inside another
    // Lies inside Monday's free gap of 11:30 to 12:00, but one column to the right. Strips joined
    // by time without regard to the day would colour Monday at 11:45 or lose this one.
    Add(timed, kMonday + 1, kMonday + 1, Time(11, 40), Time(11, 50), 3);
    painter.RebuildBusyRects(timed, allDay);
    gui::Image image({700, 1000});
    {
        gui::OutputDevice device(image);
        painter.PaintBusyStrips(device, {0, 0, 699, 999});
    }
    const int32_t x = grid.ColumnLeft(kMonday) + 2;
    const struct {
        const char* what;
        Time at;
        gui::Color color;
    } kCases[] = {
        {"first", Time(9, 15), GetBusyTypeColor(3)},
        {"past the first, in the overlapping one", Time(10, 45), GetBusyTypeColor(3)},
        {"the touching one", Time(11, 15), GetBusyTypeColor(3)},
        {"the gap before the last", Time(11, 45), kFree},
        {"the last", Time(12, 15), GetBusyTypeColor(3)},
        {"after the last", Time(12, 45), kFree},
    };
    // Sampled one row below the exact time, because a strip's rectangle includes the row of its
    // end time. Without the extra pixel, a probe at an end would still hit the strip that stops
    // there.
    for (const auto& c : kCases) EXPECT_EQ(image.GetPixel({x, grid.TimeToY(c.at) + 1}), c.color) << c.what;
    EXPECT_EQ(image.GetPixel({x, grid.TimeToY(Time(11, 30)) + 1}), kFree) << "the gap starts after the touching one";
    EXPECT_EQ(image.GetPixel({grid.ColumnLeft(kMonday + 1) + 2, grid.TimeToY(Time(11, 45))}), GetBusyTypeColor(3))
        << "the next day's own strip";
}

// The paint rectangle starts at 10:00, in the middle of an event from 9:00 to 12:00. The row just
// above it has to stay white, which rules out both the event's colour and the free colour leaking
// upwards during a partial repaint.
TEST_F(TwDayPainterTest, StripsStayInsideThePaintRectangle) {
    Add(timed, kMonday, kMonday, Time(9, 0), Time(12, 0), 4);
    painter.RebuildBusyRects(timed, allDay);
    gui::Image image({700, 1000});
    const int32_t cut = grid.TimeToY(Time(10, 0));
    {
        gui::OutputDevice device(image);
        painter.PaintBusyStrips(device, {0, cut, 699, 999});
    }
    const int32_t x = grid.ColumnLeft(kMonday) + 2;
    EXPECT_EQ(image.GetPixel({x, cut - 1}), kWhite);
    EXPECT_EQ(image.GetPixel({x, cut}), GetBusyTypeColor(4));
    // The grid's top lies above the paint rectangle: no top line.
    EXPECT_EQ(image.GetPixel({grid.columnX[3], grid.rowY[1]}), kWhite);
}

TEST_F(TwDayPainterTest, GridBodyShadesWorkTimeFreeTimeAndSelection) {
    // Work time Monday to Friday 8:00 to 17:00.
    for (int32_t i = 1; i <= 5; ++i) {
        for (int32_t j = 1; j < grid.rowCount; ++j) {
            const Time t = grid.GetRowTime(j);
            if (t >= Time(8, 0) && t < Time(17, 0)) grid.SetCellState({i, j}, TwDayGrid::kWorkTime);
        }
    }
    const TwDayGrid::Cell selected{2, grid.SlotOfTime(Time(10, 0))};
    // Five different values, so a single pixel tells which of the roles was used. Two equal shades
    // would let a wrong line or fill pass unnoticed.
    const TwDayPainter::Colors colors{0xC0C0C0, 0xF8F8F8, 0x808080, 0x000000, 0x000080};
    // The middle of a cell, well away from the row lines and day edges that share its border.
    // Probing at a corner would read a line's colour instead of the cell's shade.
    const auto mid = [this](int32_t column, Time t) {
        const gui::Rect r = grid.CellRect(column, grid.SlotOfTime(t));
        return gui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    // The same grid is painted twice, first with Tuesday 10:00 as plain work time, then with that
    // cell marked and the selection active. Only the "selected cell" row expects a different
    // colour, so the other rows also show that a selection changes nothing around it.
    for (const bool selecting : {false, true}) {
        grid.SetCellState(selected, selecting ? 1 : TwDayGrid::kWorkTime);
        grid.timeSelectionActive = selecting ? 1 : 0;
        gui::Image image({700, 1000});
        {
            gui::OutputDevice device(image);
            device.SetLineColor(0x123456);
            painter.PaintGridBody(device, {0, 0, 699, 999}, colors);
            EXPECT_EQ(device.GetLineColor(), 0x123456u);
        }
        struct Expect {
            const char* what;
            gui::Point at;
            gui::Color color;
        };
        const int32_t y9 = grid.TimeToY(Time(9, 0));
        // The boundary times are chosen on purpose: Friday 16:30 is the last light slot and Monday
        // 17:00 the first in face. Inside the strip the body painter leaves white, because that
        // area belongs to PaintBusyStrips. At the right end the dark line is followed by one light
        // line.
        const Expect cases[] = {
            {"Monday 9:00", mid(1, Time(9, 0)), colors.light},
            {"Friday 16:30", mid(5, Time(16, 30)), colors.light},
            {"Monday 17:00", mid(1, Time(17, 0)), colors.face},
            {"Monday 7:30", mid(1, Time(7, 30)), colors.face},
            {"Saturday 9:00", mid(6, Time(9, 0)), colors.face},
            {"Sunday 9:00", mid(7, Time(9, 0)), colors.face},
            {"selected cell", mid(2, Time(10, 0)), selecting ? colors.selection : colors.light},
            {"row line right of the first strip", {grid.columnX[1] + grid.busyStripWidth + 1, y9}, colors.shadow},
            {"row line in a later column", {grid.columnX[3] + 20, y9}, colors.shadow},
            {"first strip's right edge", {grid.columnX[1] + grid.busyStripWidth, y9 + 5}, colors.dark},
            {"day edge", {grid.columnX[4], y9 + 5}, colors.dark},
            {"right end", {grid.columnX[8], y9 + 5}, colors.dark},
            {"right of the right end", {grid.columnX[8] + 1, y9 + 5}, colors.light},
            {"inside the strip", {grid.columnX[1] + 2, y9 + 5}, kWhite},
        };
        for (const Expect& c : cases) EXPECT_EQ(image.GetPixel(c.at), c.color) << c.what << " " << selecting;
    }
}

TEST_F(TwDayPainterTest, GridBodyPaintsOnlyInsideThePaintRectangle) {
    gui::Image image({700, 1000});
    const gui::Rect cell = grid.CellRect(1, grid.SlotOfTime(Time(9, 0)));
    {
        gui::OutputDevice device(image);
        // A band of four rows, from cell.top to cell.top + 3, as a small repaint would ask for.
        // The second call has a rectangle of a single pixel that touches no time cell, and it must
        // not paint outside that pixel either.
        painter.PaintGridBody(device, {0, cell.top, 699, cell.top + 3}, TwDayPainter::Colors{});
        painter.PaintGridBody(device, {5, 5, 5, 5}, TwDayPainter::Colors{});
    }
    EXPECT_EQ(image.GetPixel({cell.left + 5, cell.top}), 0xC0C0C0u);  // free time in face
    EXPECT_EQ(image.GetPixel({cell.left + 5, cell.top + 4}), kWhite);
    // The day edge between two columns is a vertical line that would naturally run the full
    // height. Two rows above the band it must not show, so lines are clipped as well as fills.
    EXPECT_EQ(image.GetPixel({grid.columnX[2], cell.top - 2}), kWhite);
}

TEST_F(TwDayPainterTest, HeaderLinesBandsAndCornerMark) {
    const TwDayPainter::Colors colors{0xC0C0C0, 0xF8F8F8, 0x808080, 0x000000, 0x000080};
    // Day kinds have to be computed before the header is painted, as the bands of Saturday and
    // Sunday differ from the weekday ones. Day 3, Wednesday, is then selected so that its band
    // takes the selection colour.
    grid.ComputeDayKinds();
    grid.SelectDay(3, true);
    const int32_t h0 = grid.headerRowHeight;
    const int32_t hh = grid.headerHeight;
    const int32_t n = grid.columnCount;
    const auto x = [this](int32_t i) { return grid.columnX[static_cast<size_t>(i)]; };
    ASSERT_EQ(n, 8);
    ASSERT_EQ(painter.GetCornerButtonRect(), (gui::Rect{2, 3, 39, h0 - 2}));
    for (const bool focused : {false, true}) {
        // The painter is not told about focus: the caller passes another selection colour. The
        // loop checks that this colour reaches the selected band and that the remaining pixels are
        // the same in both runs.
        TwDayPainter::Colors used = colors;
        used.selection = focused ? 0x000080 : 0x606060;
        gui::Image image({700, 200});
        {
            gui::OutputDevice device(image);
            device.SetTextColor(0x123456);
            // Text colour and clipping are checked straight after the call, while the device still
            // exists. A clip left behind would cut off whatever the view draws next on the same
            // device.
            painter.PaintHeader(device, 700, used, kMonday + 1, nullptr);
            EXPECT_EQ(device.GetTextColor(), 0x123456u);
            EXPECT_FALSE(device.IsClipped());
        }
        struct Expect {
            std::string what;
            gui::Point at;
            gui::Color color;
        };
        std::vector<Expect> cases = {
            {"region top", {x(1), h0}, colors.dark},
            {"right end below the region", {x(n) + 1, hh}, colors.light},
            {"ruler head's right", {x(1) - 1, hh}, colors.shadow},
            {"corner mark", {18, 9}, colors.dark},
            {"corner beside the mark", {12, 9}, colors.face},
            {"weekday band", {x(1) + 20, h0 + 5}, colors.light},
            {"selected band", {x(3) + 20, h0 + 5}, used.selection},
            {"Saturday band", {x(6) + 20, h0 + 5}, colors.face},
            {"Sunday band", {x(7) + 20, h0 + 5}, colors.face},
            {"day separator", {x(4), h0 + 5}, colors.shadow},
        };
        // Each boundary from the second day column to the right end is a groove of two pixels:
        // shadow at the column edge and light beside it. Index n is the right end, one past the
        // last column's left edge, and columnX holds a value for it.
        for (int32_t i = 2; i <= n; ++i) {
            cases.push_back({"groove " + std::to_string(i), {x(i), 3}, colors.shadow});
            cases.push_back({"groove light " + std::to_string(i), {x(i) + 1, 3}, colors.light});
        }
        for (const Expect& c : cases) EXPECT_EQ(image.GetPixel(c.at), c.color) << c.what << " " << focused;
        // The mark stays inside its square.
        EXPECT_EQ(image.GetPixel({16, 9}), colors.face);
        // The dark mark covers columns 17 to 20 and rows 9 to 12, so these three probes sit one
        // pixel to its left, to its right and below it.
        EXPECT_EQ(image.GetPixel({21, 9}), colors.face);
        EXPECT_EQ(image.GetPixel({18, 13}), colors.face);
    }
}

// The rightmost column of darkish pixels (text, smoothed) within x0..x1 on
// rows y0..y1; -1 without any.
int32_t RightmostDark(const gui::Image& image, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    for (int32_t x = x1; x >= x0; --x)
        for (int32_t y = y0; y <= y1; ++y)
            if ((image.GetPixel({x, y}) & 0xFF) < 0x60) return x;
    return -1;
}

TEST_F(TwDayPainterTest, RulerLabelsStandRightAlignedInTheirRows) {
    // One-hour rows put a label on each hour. Layout runs again because row positions still belong
    // to the half-hour raster until it does, and the TimeToY calls below need the new ones.
    grid.SetRasterStep(Time(1, 0));
    grid.Layout(21, 18, {700, 500}, {0, 0, 16, 0});
    const TwDayPainter::Colors colors{0xC0C0C0, 0xF8F8F8, 0x808080, 0x000000, 0x000080};
    gui::Image image({700, 1000});
    const int32_t y8 = grid.TimeToY(Time(8, 0));
    const int32_t y10 = grid.TimeToY(Time(10, 0));
    {
        gui::OutputDevice device(image);
        device.SetFont(grid.eventFont);
        // Only the rows from 8:00 on.
        painter.PaintRuler(device, {0, y8, 699, 999}, colors, true, 0);
        EXPECT_FALSE(device.IsClipped());
    }
    const int32_t x1 = grid.columnX[1];
    // The first and last rows of the slot are left out of the search so that a separator line
    // cannot be taken for text. Both labels are searched over the same column range, up to the
    // ruler's right edge.
    const int32_t edge8 = RightmostDark(image, 0, x1 - 1, y8 + 1, y8 + grid.rowHeight - 2);
    const int32_t edge10 = RightmostDark(image, 0, x1 - 1, y10 + 1, y10 + grid.rowHeight - 2);
    // Needed beside the comparison below: if no label were drawn at all, both searches would
    // return -1 and count as equal.
    EXPECT_GT(edge8, 0);
    EXPECT_EQ(edge8, edge10);  // "8:00" and "10:00" end on one edge
    EXPECT_EQ(RightmostDark(image, 0, x1 - 1, 0, y8 - 1), -1);  // nothing above the paint rectangle
    EXPECT_EQ(image.GetPixel({1, y10 + 5}), colors.face);
}

TEST_F(TwDayPainterTest, SplitterIsARaisedBarFramedDark) {
    const TwDayPainter::Colors colors{0xC0C0C0, 0xF8F8F8, 0x808080, 0x000000, 0x000080};
    gui::Image image({700, 200});
    {
        gui::OutputDevice device(image);
        painter.PaintSplitter(device, colors);
    }
    const int32_t hh = grid.headerHeight;
    // The bar's rows end at headerHeight and are counted inclusively, which is where the + 1 comes
    // from: a height of 5 with its bottom at 60 would start at 56. The row above, top - 1, must
    // stay white.
    const int32_t top = hh - grid.splitterHeight + 1;
    const int32_t x1 = grid.columnX[1];
    const int32_t xn = grid.columnX[static_cast<size_t>(grid.columnCount)];
    ASSERT_GE(grid.splitterHeight, 4);
    struct Expect {
        const char* what;
        gui::Point at;
        gui::Color color;
    };
    // Read from top to bottom, the rows go dark, light, face, shadow, dark, which gives the raised
    // look. The left end is closed by a shadow line just before the first day column and the right
    // end by a light one just after the last.
    const Expect cases[] = {
        {"top edge", {x1 + 10, top}, colors.dark},     {"light below it", {x1 + 10, top + 1}, colors.light},
        {"face inside", {x1 + 10, top + 2}, colors.face}, {"shadow above bottom", {x1 + 10, hh - 1}, colors.shadow},
        {"bottom edge", {xn, hh}, colors.dark},        {"left end", {x1 - 1, hh}, colors.shadow},
        {"right end", {xn + 1, top}, colors.light},    {"above the bar", {x1 + 10, top - 1}, kWhite},
    };
    for (const Expect& c : cases) EXPECT_EQ(image.GetPixel(c.at), c.color) << c.what;
}

TEST_F(TwDayPainterTest, BoxIconsStackOrGoSideBySide) {
    const gui::Size icon{16, 16};
    struct Case {
        const char* what;
        gui::Rect lr;
        bool reminders, recurring;
        bool draw, stacked;
        gui::Point reminderAt, recurrenceAt;
        int32_t textLeft;
    };
    // Icons are 16 square and start one pixel below the box's top. In the tall box the second goes
    // underneath, 51 + 16 = 67; in the low box it goes beside, 100 + 16 = 116, and the text starts
    // after both, at 132. That can lie beyond the box's right side of 120, leaving no room for
    // text. A lone recurrence icon takes the first place.
    const Case cases[] = {
        {"tall", {100, 50, 200, 120}, true, true, true, true, {100, 51}, {100, 67}, 100},
        {"one line", {100, 50, 200, 64}, true, true, true, false, {100, 51}, {116, 51}, 132},
        {"one line, too narrow: cut", {100, 50, 120, 64}, true, true, true, false, {100, 51}, {116, 51}, 132},
        {"tall but narrow", {100, 50, 130, 120}, true, true, false, true, {0, 0}, {0, 0}, 100},
        {"recurrence alone", {100, 50, 200, 120}, false, true, true, true, {100, 51}, {100, 51}, 100},
        {"none", {100, 50, 200, 120}, false, false, false, false, {0, 0}, {0, 0}, 100},
    };
    for (const Case& c : cases) {
        const TwDayPainter::BoxTextLayout out = TwDayPainter::LayOutBoxText(c.lr, c.reminders, c.recurring, icon);
        EXPECT_EQ(out.drawIcons, c.draw) << c.what;
        // Without icons the text gets the full box and no contour. The case's positions and
        // stacked flag are not compared then, so the zeros in those rows are only fillers.
        if (!c.draw) {
            EXPECT_EQ(out.text, c.lr) << c.what;
            EXPECT_TRUE(out.contour.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(out.stacked, c.stacked) << c.what;
        if (c.reminders) {
            EXPECT_EQ(out.reminderAt, c.reminderAt) << c.what;
        }
        if (c.recurring) {
            EXPECT_EQ(out.recurrenceAt, c.recurrenceAt) << c.what;
        }
        EXPECT_EQ(out.text.left, c.textLeft) << c.what;
        EXPECT_EQ(out.contour.empty(), !c.stacked) << c.what;
    }
    // The icon column cut out of the paper's top-left corner.
    const std::vector<gui::Point> contour = {{16, -2}, {100, -2}, {100, 72}, {0, 72}, {0, 33}, {16, 33}};
    EXPECT_EQ(TwDayPainter::LayOutBoxText({100, 50, 200, 120}, true, true, icon).contour, contour);
}

TEST_F(TwDayPainterTest, TitlesBreakOnlyBetweenWordsAndAWordTooWideIsCut) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    device.SetFont(grid.eventFont);
    // Widths are measured with the font in use and the cases are expressed relative to them, so
    // the test does not depend on which font the machine provides.
    const int32_t dentist = device.GetTextSize("Dentist").width;
    gui::TextEngine engine;
    engine.SetDefaultFont(grid.eventFont);
    struct Case {
        const char* title;
        int32_t width;
        std::vector<std::string> lines;  // none: one line, cut
    };
    // With room for "Dentist" and little more, the second title falls into one word per line, and
    // the space stays at the end of the line it follows. Six pixels too few for a single word
    // means it is shortened, not broken over two lines.
    const Case cases[] = {
        {"Dentist", dentist + 2, {"Dentist"}},
        {"Lunch with Bob", dentist + 2, {"Lunch ", "with ", "Bob"}},
        {"Dentist", dentist - 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " in " + std::to_string(c.width));
        const std::string fitted = TwDayPainter::FitTitleWords(device, c.title, c.width);
        engine.SetPaperSize({c.width, 500});
        engine.SetText(fitted);
        std::vector<std::string> lines;
        for (const auto& line : engine.GetPlacedLines()) {
            if (!line.text.empty()) lines.push_back(line.text);
            EXPECT_LE(line.rect.GetWidth(), c.width);
        }
        if (c.lines.empty()) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("Den", 0), 0u) << lines[0];
            // The ellipsis is one character but three bytes in UTF-8, so the last three bytes are
            // compared.
            EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "\u2026") << lines[0];
        } else {
            EXPECT_EQ(lines, c.lines);
        }
    }
}

// Titles fitted with word widths kept from earlier paints come out as
// measured afresh, also once the font changes under the kept widths.
TEST_F(TwDayPainterTest, KeptWordWidthsFitTitlesAsMeasuringDoes) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    gui::TextEngine engine;
    // Declared outside all the loops so that widths measured for the first font are still in it
    // when the larger one is set. Using them for the new font would fit the titles too wide, and
    // the comparison with the call that has no store would fail.
    TwDayWordWidths widths;
    gui::Font large = grid.eventFont;
    large.pointSize = 20;
    const char* const titles[] = {"Budget review with the customer", "Workshop on the new release", "Call"};
    for (const gui::Font& font : {grid.eventFont, large}) {
        device.SetFont(font);
        // Device and engine get the same font together. Fitting measures words on the device and
        // lays lines out in the engine, and with two fonts the widths of the two would not agree.
        engine.SetDefaultFont(font);
        // Goes from 4, too narrow for most words, to 200 in steps of 7, which gives 29 widths.
        // That covers cut words, single words per line and several words on a line, for three
        // titles in each font.
        for (int32_t width = 4; width <= 200; width += 7) {
            for (const char* title : titles) {
                SCOPED_TRACE(std::string(title) + " in " + std::to_string(width) + " at " +
                             std::to_string(font.pointSize));
                EXPECT_EQ(TwDayPainter::FitTitleWords(device, title, width, &widths),
                          TwDayPainter::FitTitleWords(device, title, width));
                const gui::Size paper{width, 30};
                EXPECT_EQ(TwDayPainter::FitTitleToBox(device, engine, title, paper, {}, &widths),
                          TwDayPainter::FitTitleToBox(device, engine, title, paper));
            }
        }
    }
}

// A box too low for its title shows as much as fits and says it is cut: the
// last line that shows ends in an ellipsis, after whole words where it holds
// more than one. A title that fits stays as it is.
TEST_F(TwDayPainterTest, ATitleRunningBelowItsBoxEndsInAnEllipsis) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    device.SetFont(grid.eventFont);
    gui::TextEngine engine;
    engine.SetDefaultFont(grid.eventFont);
    const int32_t line = engine.GetLineHeight();
    const auto width = [&device](const char* text) { return device.GetTextSize(text).width; };
    // Room for the first word together with its ellipsis, plus two pixels of slack. Measuring the
    // word alone would leave the ellipsis no space, and the word itself would then be shortened.
    const int32_t oneWord = width("Quarterly\u2026") + 2;
    struct Case {
        const char* what;
        const char* title;
        gui::Size paper;
        std::vector<std::string> lines;  // empty: one line, a cut word
    };
    // A height of n * line - 1 is just enough for n lines, because a line's bottom row counts as
    // part of it. In "two lines of three" the third word is dropped and "budget" gets the
    // ellipsis; in the case after it nothing is left over, so no ellipsis appears.
    const Case cases[] = {
        {"one line, the first word fits", "Quarterly review", {oneWord, line - 1}, {"Quarterly\u2026"}},
        {"one line, all fits", "Quarterly review", {width("Quarterly review") + 2, line - 1}, {"Quarterly review"}},
        {"two lines of three", "Quarterly budget review", {oneWord, 2 * line - 1}, {"Quarterly ", "budget\u2026"}},
        {"two lines, all fits", "Quarterly budget", {oneWord, 2 * line - 1}, {"Quarterly ", "budget"}},
        {"one line, after two words", "Lunch with Bob", {width("Lunch with\u2026") + 2, line - 1},
         {"Lunch with\u2026"}},
        {"one line, narrower than the word", "Quarterly review", {width("Quarterly") - 6, line - 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fitted = TwDayPainter::FitTitleToBox(device, engine, c.title, c.paper);
        std::vector<std::string> lines;
        // The fitted text is laid out again in the same paper, and each line has to end within it.
        // This checks what would really show, not just how the returned string reads.
        for (const auto& placed : engine.GetPlacedLines(fitted, c.paper)) {
            EXPECT_LE(placed.rect.bottom, c.paper.height) << placed.text << ": below the box";
            lines.push_back(placed.text);
        }
        if (c.lines.empty()) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].starts_with("Qua") && lines[0].ends_with("\u2026")) << lines[0];
        } else {
            EXPECT_EQ(lines, c.lines);
        }
    }
}

// FitTitleToBox the plain way: every word measured, a word too wide cut a
// character at a time, the whole fitted title laid out, and each shorter
// form with an ellipsis laid out until one shows whole.
std::string PlainFit(const gui::OutputDevice& device, const gui::TextEngine& engine, std::string_view title,
                     gui::Size paper, const std::vector<gui::Point>& contour) {
    const std::string ellipsis = "\u2026";
    // Strictly less: a word exactly as wide as the paper counts as too wide. With a paper width of
    // zero or less nothing fits, and each word becomes a bare ellipsis.
    const auto fits = [&](const std::string& text) { return device.GetTextSize(text).width < paper.width; };
    const auto dropLast = [](std::string& text) {
        while (!text.empty()) {
            const auto last = static_cast<unsigned char>(text.back());
            text.pop_back();
            if ((last & 0xC0) != 0x80) return;
        }
    };
    std::string fitted;
    // Splits at each single space and puts the spaces back, so runs of spaces survive: "a  b"
    // gives "a", an empty word and "b". The last word ends at title.size(), which also ends the
    // loop; after a trailing space that last word is empty and substr at the very end is still
    // valid.
    for (size_t at = 0;;) {
        const size_t end = std::min(title.find(' ', at), title.size());
        std::string word(title.substr(at, end - at));
        if (!fits(word)) {
            while (!word.empty() && !fits(word + ellipsis)) dropLast(word);
            word += ellipsis;
        }
        fitted += word;
        if (end == title.size()) break;
        fitted += ' ';
        at = end + 1;
    }
    using Lines = std::vector<gui::TextEngine::PlacedLine>;
    // Counts lines from the top whose bottom lies within the paper and stops at the first that
    // does not. The remaining lines are taken as hidden.
    const auto shown = [&](const Lines& lines) {
        size_t n = 0;
        while (n < lines.size() && lines[n].rect.bottom <= paper.height) ++n;
        return n;
    };
    // Two conditions: no placed line runs below the paper, and the placed lines hold the complete
    // text. The second catches an engine that places only part of the text. A line break between
    // paragraphs is in no line's text, so one byte is added for each change of paragraph.
    const auto whole = [&](const std::string& text, const Lines& lines) {
        size_t placed = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            placed += lines[i].text.size() + (i > 0 && lines[i].paragraph != lines[i - 1].paragraph ? 1 : 0);
        return shown(lines) == lines.size() && placed >= text.size();
    };
    const Lines lines = engine.GetPlacedLines(fitted, paper, contour);
    const size_t showing = shown(lines);
    // A title that shows completely is returned as it is. So is one of which not even the first
    // line fits, since there is no visible line that could carry an ellipsis.
    if (showing == 0 || whole(fitted, lines)) return fitted;
    std::string kept;
    size_t lastLine = 0;
    // Puts the visible part back together. Lines wrapped by the engine are joined directly, as
    // their trailing space is still in them, and a line break is added only between paragraphs.
    // lastLine ends up as the byte offset of the last visible line, the only one that may be
    // shortened.
    for (size_t i = 0; i < showing; ++i) {
        if (i > 0 && lines[i].paragraph != lines[i - 1].paragraph) kept += '\n';
        lastLine = kept.size();
        kept += lines[i].text;
    }
    for (;;) {
        while (kept.size() > lastLine && (kept.back() == ' ' || kept.back() == '\n')) kept.pop_back();
        if (kept.ends_with(ellipsis)) kept.resize(kept.size() - ellipsis.size());
        if (kept.size() <= lastLine) return kept + ellipsis;
        const std::string candidate = kept + ellipsis;
        if (whole(candidate, engine.GetPlacedLines(candidate, paper, contour))) return candidate;
        const size_t space = kept.rfind(' ');
        // A space at lastLine itself does not count: cutting there would empty the line, so the
        // word is shortened by characters instead.
        if (space != std::string::npos && space > lastLine) {
            kept.resize(space);
        } else {
            dropLast(kept);
        }
    }
}

// The shortcuts of a paint (words surely narrow enough left unmeasured, a
// word cut by halves, a long title in a small box fitted only as far as it
// can show) give every title as fitting it the plain way does: boxes of one
// to several lines, narrower and wider than its words, with icons stacked
// beside the lines or none, kept widths shared by all.
TEST_F(TwDayPainterTest, PaintShortcutsFitTitlesAsThePlainWayDoes) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    device.SetFont(grid.eventFont);
    gui::TextEngine engine;
    engine.SetDefaultFont(grid.eventFont);
    // One store for all combinations, so a width kept while fitting one title or box is used again
    // in others. A wrong entry would surface as a difference from PlainFit, which keeps nothing.
    TwDayWordWidths widths;
    const int32_t line = engine.GetLineHeight();
    // Picked for the awkward cases: a title that runs far past a small box, a very long word,
    // letters of two bytes, repeated and trailing spaces, and hyphens and slashes at which an
    // engine might break a line although they are not spaces.
    const char* const titles[] = {
        "Call",
        "Budget review with the customer",
        "Workshop on the new release and its planning with everyone who can come in person",
        "Supercalifragilisticexpialidocious talk",
        "\u00dcberpr\u00fcfung der \u00c4nderungen im M\u00e4rz",
        "a  b   c ",
        "Q3-planning/review-2026 kick-off WWWWWWWW mmmmmmmm",
    };
    for (const int32_t width : {6, 13, 24, 37, 58, 90, 160}) {
        for (const int32_t lines : {1, 2, 4}) {
            // One pixel more than the lines need. The loops give 7 widths, 3 heights, 3 icon
            // choices and 7 titles, 441 comparisons in total.
            const gui::Rect box{0, 0, width, lines * line + 1};
            for (const int32_t icons : {0, 1, 2}) {
                const TwDayPainter::BoxTextLayout placed =
                    TwDayPainter::LayOutBoxText(box, icons > 0, icons > 1, {16, 16});
                const gui::Rect text = placed.drawIcons ? placed.text : box;
                // Taken as right - left and bottom - top, without the extra pixel of an inclusive
                // rectangle. With icons side by side in a narrow box the text can start beyond its
                // right side, so the width may be negative; both ways of fitting have to agree
                // there too.
                const gui::Size paper{text.right - text.left, text.bottom - text.top};
                for (const char* title : titles) {
                    SCOPED_TRACE(std::string(title) + " in " + std::to_string(paper.width) + " x " +
                                 std::to_string(paper.height) + ", icons " + std::to_string(icons));
                    EXPECT_EQ(TwDayPainter::FitTitleToBox(device, engine, title, paper, placed.contour, &widths),
                              PlainFit(device, engine, title, paper, placed.contour));
                }
            }
        }
    }
}

// Around the width of each word, where rounding decides: every line the
// engine lays out is whole words, or one word cut with an ellipsis.
TEST_F(TwDayPainterTest, NoWidthNearAWordsOwnBreaksItInTwo) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    device.SetFont(grid.eventFont);
    gui::TextEngine engine;
    engine.SetDefaultFont(grid.eventFont);
    const std::string title = "Call with the bank Dentist Workshop";
    for (const char* word : {"Call", "with", "bank", "Dentist", "Workshop"}) {
        const int32_t own = device.GetTextSize(word).width;
        // Five widths around the word's own. The fitting compares widths measured on the device
        // while the engine breaks lines by its own measure; if the two disagreed by a pixel, a
        // word judged to fit would still be split.
        for (int32_t width = own - 2; width <= own + 2; ++width) {
            SCOPED_TRACE(std::string(word) + " in " + std::to_string(width));
            engine.SetPaperSize({width, 2000});
            engine.SetText(TwDayPainter::FitTitleWords(device, title, width));
            for (const auto& line : engine.GetPlacedLines()) {
                std::string text = line.text;
                while (!text.empty() && text.back() == ' ') text.pop_back();
                // Lines with an ellipsis are cut words and are allowed to differ from the title.
                // The paper is 2000 high, so lines are not missing for lack of room.
                if (text.empty() || text.ends_with("\u2026")) continue;
                EXPECT_NE(title.find(text), std::string::npos) << text;
                // Spaces around both strings turn the search into a whole-word test. "Work" alone
                // would be found inside "Workshop" by the check above, but " Work " is not in the
                // padded title.
                const size_t at = (" " + title + " ").find(" " + text + " ");
                EXPECT_NE(at, std::string::npos) << "a word broken in two: " << text;
            }
        }
    }
}

TEST_F(TwDayPainterTest, OneNarrowColumnGivesEveryTitleAShorterForm) {
    // A view 2000 wide gives the day columns room for a longer title form. The result must be
    // above 0 here, or there would be no shorter form left for the comparison at the end.
    grid.Layout(21, 18, {2000, 500}, {0, 0, 16, 0});
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    device.SetFont(grid.eventFont);
    const uint16_t wide = painter.ChooseTitleForm(device);
    EXPECT_GT(wide, 0);
    // Moves one column edge by hand so that a single day is 40 pixels wide, and the next one
    // wider. One form is chosen for the whole header, so the narrowest column decides it even
    // though the others still have room.
    grid.columnX[3] = grid.columnX[2] + 40;
    EXPECT_LT(painter.ChooseTitleForm(device), wide);
}

TEST_F(TwDayPainterTest, TodaysTitleIsEmphasisedAndTheOthersNot) {
    grid.ComputeDayKinds();
    const auto paint = [this](Date today) {
        gui::Image image({700, 60});
        gui::OutputDevice device(image);
        painter.PaintHeader(device, 700, TwDayPainter::Colors{}, today, nullptr);
        return image;
    };
    // A today outside the shown week gives a header without emphasis to compare with. The rest of
    // the set-up is the same for both images, so any difference comes from the date alone.
    const gui::Image plain = paint(kMonday + 20);
    const gui::Image monday = paint(kMonday);
    // Two pixels in from the column edges and between the horizontal frame lines, so only the
    // title's area is compared. Tuesday's must be identical pixel for pixel, which shows that the
    // emphasis is taken back before the next title is drawn.
    const gui::Rect mondayTitle{grid.columnX[1] + 2, 3, grid.columnX[2] - 2, grid.headerRowHeight - 2};
    const gui::Rect tuesdayTitle{grid.columnX[2] + 2, 3, grid.columnX[3] - 2, grid.headerRowHeight - 2};
    EXPECT_NE(Pixels(monday, mondayTitle), Pixels(plain, mondayTitle));
    EXPECT_EQ(Pixels(monday, tuesdayTitle), Pixels(plain, tuesdayTitle));
}

TEST_F(TwDayPainterTest, CornerMarkSitsInTheCornerButton) {
    // The button is 38 by 15 pixels and the mark 4 by 4. A button of only two rows, or one whose
    // right and bottom lie far before its left and top, has no place for it and gives an empty
    // rectangle, not one with its sides reversed.
    EXPECT_EQ(TwDayPainter::CornerMarkRect({2, 3, 39, 17}), (gui::Rect{17, 9, 20, 12}));
    EXPECT_TRUE(TwDayPainter::CornerMarkRect({2, 3, 39, 4}).IsEmpty());
    EXPECT_TRUE(TwDayPainter::CornerMarkRect({2, 3, -32767, -32767}).IsEmpty());
}

TEST_F(TwDayPainterTest, BelowAShortGridALightLineThenFace) {
    constexpr gui::Color kLight = 0xF0F0F0;
    constexpr gui::Color kFace = 0xC0C0C0;
    struct Case {
        const char* what;
        int32_t visibleBottom;
        gui::Color at300, at301, at399;
    };
    // With the grid ending at 300 in an area that goes down to 399, row 300 is the light line and
    // face starts at 301. When the grid reaches 399 or beyond there is nothing below it, and
    // painting even the light line would overwrite the grid's last row.
    const Case cases[] = {
        {"shorter", 300, kLight, kFace, kFace},
        {"taller", 399, kWhite, kWhite, kWhite},
        {"longer", 500, kWhite, kWhite, kWhite},
    };
    for (const Case& c : cases) {
        gui::Image image({100, 400});
        {
            gui::OutputDevice device(image);
            TwDayPainter::PaintBelowGrid(device, {0, 0, 99, 399}, 100, 399, c.visibleBottom, kLight, kFace);
        }
        EXPECT_EQ(image.GetPixel({50, 299}), kWhite) << c.what;
        EXPECT_EQ(image.GetPixel({50, 300}), c.at300) << c.what;
        EXPECT_EQ(image.GetPixel({99, 301}), c.at301) << c.what;
        EXPECT_EQ(image.GetPixel({0, 399}), c.at399) << c.what;
    }
}

TEST_F(TwDayPainterTest, MoreMarksStandInTheStripAndDrawingTwiceRestores) {
    const gui::Rect strip{101, 40, 106, 400};
    gui::Image image({200, 450});
    {
        gui::OutputDevice device(image);
        // A mid-grey ground, because its inverse 0x7F7F7F differs from it by one step in each
        // channel and still compares as a different colour. The pixels around the strip are kept
        // as well, to notice drawing that strays outside it.
        device.SetFillColor(0x808080);
        device.SetLineColor(0x808080);
        device.DrawRect(strip);
    }
    const std::vector<uint32_t> before = Pixels(image, {95, 30, 112, 410});
    {
        gui::OutputDevice device(image);
        // The marks are drawn by inverting, so the view can remove one by drawing it again. The
        // raster mode has to be back to normal afterwards; left on invert, the next ordinary
        // drawing would come out wrong.
        painter.DrawMoreBelowMark(device, 400, strip);
        painter.DrawMoreAboveMark(device, 40, strip);
        EXPECT_FALSE(device.IsClipped());
        EXPECT_EQ(device.GetRasterMode(), gui::kRasterPaint);
    }
    const gui::Color inverted = 0x7F7F7F;
    struct Expect {
        const char* what;
        gui::Point at;
        gui::Color color;
    };
    // For a bottom of 400 the stem takes rows 387 to 392 and the head narrows from row 393 to its
    // tip at 395. For a top of 40 it is mirrored: tip at 43, widest at 45, stem from 46 to 51. The
    // unchanged grey probes lie directly beside or past those shapes.
    const Expect cases[] = {
        {"below: stem top", {103, 387}, inverted},   {"below: stem bottom", {103, 392}, inverted},
        {"below: under stem", {101, 392}, 0x808080}, {"below: tip", {103, 395}, inverted},
        {"below: head", {101, 393}, inverted},       {"below: past tip", {103, 396}, 0x808080},
        {"below: head wide", {105, 393}, inverted},  {"above: tip", {103, 43}, inverted},
        {"above: before tip", {103, 42}, 0x808080},  {"above: head", {101, 45}, inverted},
        {"above: stem top", {103, 46}, inverted},    {"above: stem bottom", {103, 51}, inverted},
        {"above: below stem", {103, 52}, 0x808080},
    };
    for (const Expect& c : cases) EXPECT_EQ(image.GetPixel(c.at), c.color) << c.what;
    {
        // The second round uses the same positions. Inverting twice gives the original value, so
        // the area must equal the copy taken before the first round.
        gui::OutputDevice device(image);
        painter.DrawMoreBelowMark(device, 400, strip);
        painter.DrawMoreAboveMark(device, 40, strip);
    }
    EXPECT_EQ(Pixels(image, {95, 30, 112, 410}), before);
}

TEST_F(TwDayPainterTest, ContinuesMarksInvertOrDrawSolidDarkAndKeepTheClip) {
    const gui::Rect strip{101, 40, 106, 400};
    const gui::Rect other{0, 0, 150, 449};
    gui::Image image({200, 450});
    {
        gui::OutputDevice device(image);
        // A clip that already exists and is larger than the strip. The marks narrow it to the
        // strip while they draw and must put this one back, not simply remove clipping. The green
        // line colour likewise has to survive, although the marks come out dark.
        device.SetClipRegion(gui::Region(other));
        device.SetLineColor(0x00FF00);
        painter.DrawContinuesAbove(device, strip, false);
        painter.DrawContinuesBelow(device, strip, false);
        EXPECT_EQ(device.GetClipRegion(), gui::Region(other));
        EXPECT_EQ(device.GetLineColor(), 0x00FF00u);
    }
    // Solid dark at Q.right - 2: tips 3 below the top and 5 above the bottom.
    EXPECT_EQ(image.GetPixel({104, 43}), 0x000000u);
    EXPECT_EQ(image.GetPixel({102, 45}), 0x000000u);
    EXPECT_EQ(image.GetPixel({104, 42}), kWhite);
    EXPECT_EQ(image.GetPixel({104, 395}), 0x000000u);
    EXPECT_EQ(image.GetPixel({106, 393}), 0x000000u);
    EXPECT_EQ(image.GetPixel({104, 396}), kWhite);
    // The wide row is cut by the strip.
    EXPECT_EQ(image.GetPixel({107, 45}), kWhite);

    gui::Image again({200, 450});
    {
        gui::OutputDevice device(again);
        // In the inverting form the result depends on what is underneath: white turns black, and
        // the same call again turns it back. The solid form above would stay black however often
        // it is drawn.
        painter.DrawContinuesAbove(device, strip, true);
    }
    EXPECT_EQ(again.GetPixel({104, 43}), 0x000000u);  // white inverted
    {
        gui::OutputDevice device(again);
        painter.DrawContinuesAbove(device, strip, true);
    }
    EXPECT_EQ(again.GetPixel({104, 43}), kWhite);
}

TEST_F(TwDayPainterTest, CategoryColorIsTheLastEntryOfTheFirstCategory) {
    TwViewCategoryColorObjectList colors;
    const struct {
        const char16_t* category;
        uint32_t color;
    } entries[] = {{u"A", 0x0000AA}, {u"B", 0x00BB00}, {u"A", 0x0000CC}, {u" A", 0xDD0000}, {u"", 0x111111}};
    // The list holds "A" twice with different colours, and " A" with a leading space as a separate
    // name. Appending keeps this order, which the lookup depends on, since the later of two equal
    // names wins.
    for (const auto& e : entries) {
        TwViewCategoryColorObject entry;
        entry.Category = e.category;
        entry.Color = e.color;
        colors.Append(entry);
    }
    constexpr gui::Color kShadow = 0x808080;
    struct Case {
        const char16_t* categories;
        gui::Color color;
    };
    // Only the text before the first comma is looked up, and it is compared exactly: "A ,B" gives
    // "A " with a trailing space, which has no entry, so the shadow colour is returned. "A,B"
    // takes the second entry for A, 0x0000CC. In ",A" the first category is empty, and A is not
    // tried in its place.
    const Case cases[] = {
        {u"A,B", 0x0000CC}, {u"B,A", 0x00BB00}, {u"A", 0x0000CC},  {u" A", 0xDD0000},
        {u"A ,B", kShadow}, {u"C", kShadow},    {u",A", kShadow},  {u"", kShadow},
    };
    // An empty first category is none, even beside an entry without a name.
    for (const Case& c : cases)
        EXPECT_EQ(TwDayPainter::GetCategoryColor(colors, c.categories, kShadow), c.color)
            << binding::Narrow(c.categories);
    // An empty list falls back to the given shadow colour as well, so a view whose colours have
    // not been set still gets a usable one.
    EXPECT_EQ(TwDayPainter::GetCategoryColor(TwViewCategoryColorObjectList(), u"A", kShadow), kShadow);
}

// Runs the same update three times: on new pieces, after one category changed, and with nothing
// changed. The callback only collects rectangles, so the test sees exactly what a view would be
// asked to repaint and in which order.
TEST_F(TwDayPainterTest, RecolouringACategoryInvalidatesExactlyItsPieces) {
    TwDayLayout layout(grid);
    layout.visibleTop = 100;
    layout.visibleBottom = 400;
    // Two timed pieces have A as their first category, one has it second, one has no category, and
    // an all-day piece has A. Only the first category decides the colour, so a change to A must
    // reach the first, second and fifth and leave the other two alone.
    const struct {
        Date day;
        const char16_t* categories;
        bool allDay;
    } events[] = {{kMonday, u"A", false},
                  {kMonday + 1, u"A,B", false},
                  {kMonday + 2, u"B,A", false},
                  {kMonday + 3, u"", false},
                  {kMonday + 4, u"A", true}};
    for (const auto& e : events) {
        auto piece = std::make_unique<TwEventPiece>();
        piece->StartDate = piece->EndDate = e.day;
        piece->StartTime = Time(9, 0);
        piece->EndTime = Time(10, 0);
        piece->DayEvent = e.allDay ? 1 : 0;
        piece->Categories = e.categories;
        (e.allDay ? layout.dayEventPieces : layout.timedEventPieces).Append(std::move(piece));
    }
    TwViewCategoryColorObjectList colors;
    TwViewCategoryColorObject a;
    a.Category = u"A";
    a.Color = 0x0000AA;
    colors.Append(a);
    TwViewCategoryColorObject b;
    b.Category = u"B";
    b.Color = 0x00BB00;
    colors.Append(b);
    constexpr gui::Color kShadow = 0x808080;
    std::vector<gui::Rect> invalidated;
    const auto collect = [&](const gui::Rect& r) { invalidated.push_back(r); };
    TwDayPainter::UpdatePieceColors(layout, colors, kShadow, collect);
    // A piece is reported when its stored colour differs from the one just looked up. New pieces
    // hold 0 and none of the colours used here is 0, so four timed pieces and one all-day piece
    // are reported.
    EXPECT_EQ(invalidated.size(), 5u);  // every piece started at 0

    // Changes A's entry in place. Clearing the collected rectangles first keeps the next
    // comparison to this change alone.
    colors.At(0)->Color = 0x0000CC;
    invalidated.clear();
    TwDayPainter::UpdatePieceColors(layout, colors, kShadow, collect);
    // Timed last to first, then the all-day piece's whole region.
    const TwEventPiece& first = *layout.timedEventPieces.At(0);
    const TwEventPiece& second = *layout.timedEventPieces.At(1);
    const std::vector<gui::Rect> expected = {layout.EventBounds(second, false), layout.EventBounds(first, false),
                                             layout.GetDayRegionRect()};
    EXPECT_EQ(invalidated, expected);
    EXPECT_EQ(first.Color, 0x0000CCu);
    EXPECT_EQ(layout.timedEventPieces.At(2)->Color, 0x00BB00u);
    // A piece without a category carries the shadow colour. It got that in the first update and
    // was not reported again in the second.
    EXPECT_EQ(layout.timedEventPieces.At(3)->Color, kShadow);
    EXPECT_EQ(layout.dayEventPieces.At(0)->Color, 0x0000CCu);

    invalidated.clear();
    TwDayPainter::UpdatePieceColors(layout, colors, kShadow, collect);
    // The new colours were stored in the pieces by the update before, so a repeat finds no
    // difference. Without storing them, each call would repaint the same boxes again.
    EXPECT_TRUE(invalidated.empty());
}

}  // namespace

// Box texts: the icons by their pure colours, the title by its grey ink.
class TwDayPieceTextTest : public TwDayPainterTest {
protected:
    // Pure red and pure blue: their channels differ, so Ink does not take an icon for text, and a
    // single pixel tells which of the two icons stands there.
    static constexpr gui::Color kReminder = 0xFF0000;
    static constexpr gui::Color kRecurrence = 0x0000FF;

    // The base set-up has to run first, because it switches on the gui test mode and lays out the
    // grid. boxText then points to this fixture's own engine and images, which stay in place for
    // the whole test. Its rectangle is the visible grid, starting at 40, the left edge of the
    // first day column.
    void SetUp() override {
        TwDayPainterTest::SetUp();
        reminder = Solid(kReminder);
        recurrence = Solid(kRecurrence);
        engine.emplace();  // after the application started
        painter.boxText = {&*engine, &reminder, &recurrence, {40, 0, 699, 400}, 0x000000};
    }
    static gui::Image Solid(gui::Color color) {
        gui::Image image({16, 16});
        gui::OutputDevice device(image);
        // A rectangle's outline is drawn in the line colour and its inside in the fill colour.
        // With only one of them set, the corner pixels that the tests read would have another
        // colour.
        device.SetFillColor(color);
        device.SetLineColor(color);
        device.DrawRect({0, 0, 15, 15});
        return image;
    }
    // Gives a piece its box directly, without running a layout, so the tests choose the exact
    // pixels. The date is a shown one, which painting a timed piece requires, and the title is
    // long enough to wrap over several lines in a narrow box.
    static TwEventPiece Piece(const gui::Rect& rect, bool reminders, bool recurring, bool allDay = false) {
        TwEventPiece piece;
        piece.StartDate = piece.EndDate = kMonday;
        piece.StartTime = Time(9, 0);
        piece.EndTime = Time(12, 0);
        piece.DayEvent = allDay ? 1 : 0;
        piece.Title = binding::UString(u"Weekly planning meeting with everyone from the team");
        piece.HasReminders = reminders ? 1 : 0;
        piece.IsRecurring = recurring ? 1 : 0;
        piece.Rect = rect;
        return piece;
    }
    gui::Image Paint(const TwEventPiece& piece) const {
        gui::Image image({700, 450});
        gui::OutputDevice device(image);
        painter.PaintPieceText(piece, device);
        return image;
    }
    // The bounds of the title's ink (grey, not an icon's colour) in area.
    static gui::Rect Ink(const gui::Image& image, const gui::Rect& area) {
        gui::Rect ink{};
        bool any = false;
        for (int32_t y = area.top; y <= area.bottom; ++y) {
            for (int32_t x = area.left; x <= area.right; ++x) {
                const gui::Color c = image.GetPixel({x, y});
                // Grey means that red, green and blue are equal. That holds for black text and for
                // its smoothed edges, while the red and blue icons fail it and the white ground is
                // excluded separately.
                const bool grey = c != kWhite && (c >> 16) == (c & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
                if (!grey) continue;
                // The first pixel found sets all four sides. Starting from the default rectangle
                // instead would stretch the bounds towards its coordinates. If no ink is found,
                // that default is returned and the callers test for it with IsEmpty.
                if (!any) ink = {x, y, x, y};
                ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x), std::max(ink.bottom, y)};
                any = true;
            }
        }
        return ink;
    }

    std::optional<gui::TextEngine> engine;
    gui::Image reminder;
    gui::Image recurrence;
};

TEST_F(TwDayPieceTextTest, BothIconsStackInATallBoxWithTheTitleBesideAndBelow) {
    // Text rectangle (52, 102, 126, 168).
    const gui::Image image = Paint(Piece({45, 100, 128, 170}, true, true));
    EXPECT_EQ(image.GetPixel({52, 103}), kReminder);
    EXPECT_EQ(image.GetPixel({67, 118}), kReminder);
    EXPECT_EQ(image.GetPixel({52, 119}), kRecurrence);
    EXPECT_EQ(image.GetPixel({67, 134}), kRecurrence);
    const gui::Rect beside = Ink(image, {52, 102, 126, 134});
    ASSERT_FALSE(beside.IsEmpty());
    // Beside the icons the text starts at 52 + 16 = 68. Below them, from row 136, it uses the full
    // width again, so ink has to appear in the icon columns there. The three checks at the end
    // show that nothing leaves the text rectangle.
    EXPECT_GE(beside.left, 68);
    EXPECT_FALSE(Ink(image, {52, 136, 67, 168}).IsEmpty()) << "the title flows under the icons";
    EXPECT_TRUE(Ink(image, {0, 0, 699, 101}).IsEmpty());
    EXPECT_TRUE(Ink(image, {127, 0, 699, 449}).IsEmpty());
    EXPECT_TRUE(Ink(image, {0, 169, 699, 449}).IsEmpty());
}

TEST_F(TwDayPieceTextTest, WhereTheTitleStartsAndWhenNothingIsDrawn) {
    const int32_t line = grid.lineHeight;
    const struct {
        const char* what;
        TwEventPiece piece;
        gui::Rect visibleGrid;
        int32_t inkLeft;  // 0: no ink at all
        int32_t inkTopFrom, inkTopTo;
    } kCases[] = {
        {"one line, both icons side by side: two icon widths in", Piece({45, 100, 128, 122}, true, true),
         {40, 0, 699, 400}, 84, 102, 106},
        {"no icons: at the text rectangle's left", Piece({45, 100, 128, 170}, false, false), {40, 0, 699, 400}, 52,
         102, 106},
        {"scrolled partly above: at the visible top", Piece({45, 100, 128, 200}, false, false), {40, 140, 699, 400},
         52, 140, 144},
        {"lower than a line", Piece({45, 100, 128, 100 + line + 2}, true, true), {40, 0, 699, 400}, 0, 0, 0},
        {"cut by the grid's bottom: drawn there, cut", Piece({45, 380, 128, 430}, false, false), {40, 0, 699, 390},
         52, 382, 386},
        {"below the grid's top only its last few rows", Piece({45, 100, 128, 170}, false, false),
         {40, 160, 699, 400}, 0, 0, 0},
        {"wholly above the visible grid", Piece({45, 100, 128, 170}, false, false), {40, 200, 699, 400}, 0, 0, 0},
        {"all-day bar, in window coordinates", Piece({45, 20, 400, 39}, false, false, true), {40, 0, 699, 400},
         52, 22, 26},
    };
    for (const auto& c : kCases) {
        painter.boxText.visibleGrid = c.visibleGrid;
        const gui::Image image = Paint(c.piece);
        const gui::Rect ink = Ink(image, {0, 0, 699, 449});
        if (c.inkLeft == 0) {
            EXPECT_TRUE(ink.IsEmpty()) << c.what;
            // Checks the icon's place too. Ink sees only grey, so a coloured icon drawn without
            // its title would otherwise go unnoticed.
            EXPECT_EQ(image.GetPixel({52, c.piece.Rect.top + 3}), kWhite) << c.what;
            continue;
        }
        ASSERT_FALSE(ink.IsEmpty()) << c.what;
        EXPECT_GE(ink.left, c.inkLeft) << c.what;
        // A few pixels of tolerance on the left and at the top, as the first letter's ink need not
        // begin at the very edge of its line.
        EXPECT_LE(ink.left, c.inkLeft + 3) << c.what;
        EXPECT_GE(ink.top, c.inkTopFrom) << c.what;
        EXPECT_LE(ink.top, c.inkTopTo) << c.what;
        // The lower of two limits applies: the bottom of the visible grid, or the text rectangle's
        // bottom two pixels above the box's own.
        EXPECT_LE(ink.bottom, std::min(c.visibleGrid.bottom, c.piece.Rect.bottom - 2)) << c.what;
    }

    // A timed piece on a date not shown draws nothing.
    TwEventPiece away = Piece({45, 100, 128, 170}, true, true);
    // The box and the visible grid are as in the cases that do paint, so the date alone, 30 days
    // after the shown Monday, is what keeps the title and icons away.
    away.StartDate = away.EndDate = kMonday + 30;
    painter.boxText.visibleGrid = {40, 0, 699, 400};
    const gui::Image image = Paint(away);
    EXPECT_TRUE(Ink(image, {0, 0, 699, 449}).IsEmpty());
    EXPECT_EQ(image.GetPixel({52, 103}), kWhite);
}

TEST_F(TwDayPieceTextTest, TitlesAreLaidOutOnceAndFollowTheirText) {
    const TwEventPiece piece = Piece({45, 100, 128, 170}, true, true);
    const gui::Image first = Paint(piece);
    // The engine keeps the lines it has laid out, and this count tells how many layouts it holds.
    // If it grew on the second paint, an unchanged title would be laid out anew at each repaint.
    const size_t kept = engine->GetKeptLayoutCount();
    EXPECT_EQ(kept, 2u) << "the whole title, measured, and the part that shows";
    const gui::Image again = Paint(piece);
    EXPECT_EQ(engine->GetKeptLayoutCount(), kept) << "painted again from the kept lines";
    int32_t differing = 0;
    for (int32_t y = 0; y < 450; ++y)
        for (int32_t x = 0; x < 700; ++x) differing += first.GetPixel({x, y}) != again.GetPixel({x, y}) ? 1 : 0;
    // Equal counts show only that nothing was added. Comparing the two images pixel by pixel also
    // shows that the kept lines give the same picture as fresh ones.
    EXPECT_EQ(differing, 0);

    // A renamed event shows its new title, not the kept one.
    TwEventPiece renamed = Piece({45, 100, 128, 170}, true, true);
    // Date, times and box are the same as before and only the title differs. Kept lines that were
    // found by position or time instead of by text would bring the old title back here.
    renamed.Title = binding::UString(u"Lunch");
    const gui::Rect was = Ink(first, {52, 102, 126, 168});
    const gui::Rect now = Ink(Paint(renamed), {52, 102, 126, 168});
    ASSERT_FALSE(now.IsEmpty());
    EXPECT_LT(now.bottom - now.top, grid.lineHeight) << "one short line";
    // The long title took more than two lines in the same box, so the single short line measured
    // above really comes from the new text.
    EXPECT_GT(was.bottom - was.top, 2 * grid.lineHeight);
}

TEST_F(TwDayPieceTextTest, DeviceStateIsGivenBack) {
    gui::Image image({700, 450});
    gui::OutputDevice device(image);
    const gui::Region clip(gui::Rect{0, 0, 600, 449});
    device.SetClipRegion(clip);
    // A font, text colour and clip that differ from what painting a box uses. Each has to be the
    // same after the call, since the device is shared by what is drawn before and after a piece.
    device.SetFont("Serif", 14, 7);
    device.SetTextColor(0x00FF00);
    const gui::Font font = device.GetFont();
    painter.PaintPieceText(Piece({45, 100, 128, 170}, true, true), device);
    EXPECT_EQ(device.GetClipRegion(), clip);
    EXPECT_EQ(device.GetFont(), font);
    EXPECT_EQ(device.GetTextColor(), 0x00FF00u);
    // Makes sure the call did paint. A call that returned early would leave the device untouched
    // and meet the checks above without restoring anything.
    EXPECT_FALSE(Ink(image, {52, 102, 126, 168}).IsEmpty());
}
