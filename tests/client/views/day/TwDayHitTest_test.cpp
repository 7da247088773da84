// What lies under points of a laid-out week grid (15-minute raster, rows of
// 19 pixels, grab zone 4): the pointer over a 10:00-11:00 box with and
// without its selection, over all-day bars, the splitter and the areas.
#include "client/views/day/TwDayHitTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/views/common/TwVEvent.h"
#include "client/views/day/TwDayLayout.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

// Builds one week grid with a timed box and two all-day events, then asks the hit test what lies
// under chosen points. SetUp fixes dates, raster and metrics first, cuts and places the pieces
// next, and the tests only read the result. Each point exists in two forms: document coordinates,
// which start at 0:00, and window coordinates, which start above the header. They differ by the
// header height, and timed boxes are found by the first, all-day bars and header areas by the
// second.
constexpr Date kMonday{20260504};
constexpr TwDayGrid::Margins kMargins{0, 0, 16, 0};

class TwDayHitTestTest : public ::testing::Test {
protected:
    // The order matters: the grid needs its dates before it is laid out, pieces are cut against
    // the shown dates when they are added, and lanes must be known before rectangles can be
    // placed.
    void SetUp() override {
        std::vector<Date> dates;
        for (int i = 0; i < 7; ++i) dates.push_back(kMonday + i);
        grid.SetShownDates(std::move(dates));
        grid.SetRasterStep(Time(0, 15));
        grid.SetMetrics(14, 20);
        grid.Layout(21, 18, {700, 3000}, kMargins);
        box = Add({kMonday, Time(10, 0)}, {kMonday, Time(11, 0)}, false);
        // From the Sunday before the shown week: its first shown bar goes on.
        fromHidden = Add({kMonday - 1, Time(0)}, {kMonday + 1, Time(0)}, true);
        // Thursday only, because an end at 0:00 of Friday does not include Friday. Both ends of
        // this bar are therefore real ends of the event.
        bar = Add({kMonday + 3, Time(0)}, {kMonday + 4, Time(0)}, true);
        layout.LayoutTimedLanes();
        layout.LayoutDayLanes();
        layout.PlaceAllPieces();
    }
    TwEventPiece* Add(DateTime start, DateTime end, bool allDay) {
        TwVEvent record;
        record.StartDate = start;
        record.EndDate = end;
        record.DayEvent = allDay ? 1 : 0;
        auto piece = std::make_unique<TwEventPiece>();
        piece->LoadFrom(record);
        // The pieces made here share one access value, so whether a piece may be changed varies
        // only through the callback given to PointerAt.
        piece->AccessMode = 0xFFFF;
        // Ownership passes to the layout. The returned pointer is borrowed and is the first piece
        // of the chain, which may lie on a day that is not shown.
        return layout.AppendPiece(std::move(piece));
    }
    // The window shows the grid from 0:00 on, below the header.
    TwDayHitTest Hits(const TwEventPiece* selected) const {
        // Must run after the grid is laid out, since header height and column edges are read here.
        // The visible grid spans the day columns from 0:00 to the last row, so no case is cut off
        // by scrolling.
        TwDayHitTest::View view;
        view.originY = grid.headerHeight;
        view.outputHeight = 3000;
        view.visibleGrid = {grid.columnX[1], 0, grid.columnX[static_cast<size_t>(grid.columnCount)],
                            grid.rowY[static_cast<size_t>(grid.rowCount)]};
        view.selected = selected;
        return TwDayHitTest(grid, view);
    }
    // Turns a document point into the matching window point by adding the header height, so both
    // describe the same pixel.
    uint16_t PointerAtDocument(const TwDayHitTest& hits, gui::Point doc, bool mayModify = true) const {
        const gui::Point window{doc.x, doc.y + grid.headerHeight};
        return hits.PointerAt(doc, window, layout.timedEventPieces, layout.dayEventPieces,
                              [mayModify](const TwEventPiece&) { return mayModify; });
    }
    // The opposite conversion: a point in the header gets a negative document y, which no timed
    // box can contain.
    uint16_t PointerAtWindow(gui::Point window) const {
        const gui::Point doc{window.x, window.y - grid.headerHeight};
        return Hits(nullptr).PointerAt(doc, window, layout.timedEventPieces, layout.dayEventPieces,
                                       [](const TwEventPiece&) { return true; });
    }

    TwDayGrid grid;
    // Holds on to the grid, so it must be declared after it; members are constructed in the order
    // of declaration.
    TwDayLayout layout{grid};
    TwEventPiece* box = nullptr;
    TwEventPiece* fromHidden = nullptr;
    TwEventPiece* bar = nullptr;
};

// The zones are counted in single pixels, so the grid's sizes are asserted first. An unselected
// box is grabbed on its four outermost rows inside, top to top + 3 and bottom - 3 to bottom. A
// selected box adds five rows outside each edge.
TEST_F(TwDayHitTestTest, GrabZonesOfATimedBox) {
    ASSERT_EQ(grid.rowHeight, 19);
    ASSERT_EQ(grid.grabZone, 4);
    const gui::Rect r = box->Rect;
    // The horizontal middle, so that only the height decides the outcome.
    const int32_t x = (r.left + r.right) / 2;
    struct Case {
        const char* name;
        int32_t y;
        bool selected;
        bool mayModify;
        uint16_t pointer;
    };
    const Case cases[] = {
        {"top edge", r.top, false, true, 7},
        {"top + 3", r.top + 3, false, true, 7},
        {"top + 4 is body", r.top + 4, false, true, 6},
        {"middle", (r.top + r.bottom) / 2, false, true, 6},
        {"bottom - 3", r.bottom - 3, false, true, 8},
        {"bottom - 4 is body", r.bottom - 4, false, true, 6},
        {"above, unselected", r.top - 1, false, true, 0},
        {"top handle bar", r.top - 1, true, true, 7},
        {"top of the handle bar", r.top - 5, true, true, 7},
        {"above the handle bar", r.top - 6, true, true, 0},
        {"bottom handle bar", r.bottom + 5, true, true, 8},
        {"below the handle bar", r.bottom + 6, true, true, 0},
        {"read-only edge", r.top, false, false, 0},
        {"read-only handle", r.top - 1, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection is part of the view, so each case gets its own hit test.
        const TwDayHitTest hits = Hits(c.selected ? box : nullptr);
        EXPECT_EQ(PointerAtDocument(hits, {x, c.y}, c.mayModify), c.pointer);
    }
}

// A point two pixels above the box belongs to it only while it is selected. It is taken near the
// left side to show that the handle bar is not limited to the middle.
TEST_F(TwDayHitTestTest, HandleBarsHitTheSelectedBox) {
    const gui::Rect r = box->Rect;
    const int32_t x = r.left + 2;
    const gui::Point doc{x, r.top - 2};
    const gui::Point window{x, doc.y + grid.headerHeight};
    const TwDayHitTest::Hit hit = Hits(box).HitPiece(doc, window, layout.timedEventPieces, layout.dayEventPieces);
    EXPECT_EQ(hit.piece, box);
    EXPECT_FALSE(hit.allDay);
    EXPECT_EQ(Hits(nullptr).HitPiece(doc, window, layout.timedEventPieces, layout.dayEventPieces).piece, nullptr);
}

TEST_F(TwDayHitTestTest, EndsOfAllDayBars) {
    const gui::Rect b = bar->Rect;
    // The first piece covers the hidden Sunday and has no place on screen; the Monday piece after
    // it carries the visible bar.
    const TwEventPiece* shown = fromHidden->Next;
    ASSERT_NE(shown, nullptr);
    const gui::Rect h = shown->Rect;
    const int32_t y = (b.top + b.bottom) / 2;
    struct Case {
        const char* name;
        gui::Point at;
        uint16_t pointer;
    };
    // The left end of the bar from the hidden day gives the body pointer 6 and not 9: the event
    // starts earlier, so there is no start to drag at this spot.
    const Case cases[] = {
        {"left end", {b.left + 1, y}, 9},
        {"right end", {b.right - 1, y}, 10},
        {"body", {(b.left + b.right) / 2, y}, 6},
        {"left end of a bar from a hidden day", {h.left + 1, (h.top + h.bottom) / 2}, 6},
        {"splitter", {grid.columnX[2], grid.headerHeight - 1}, 24},
        {"ruler", {2, grid.headerHeight + 40}, 0},
        {"heading", {grid.columnX[2] + 3, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointerAtWindow(c.at), c.pointer);
    }
    // The document y of -100 lies above 0:00, so only the window point can find something.
    const TwDayHitTest::Hit hit = Hits(nullptr).HitPiece({h.left + 1, -100}, {h.left + 1, (h.top + h.bottom) / 2},
                                                         layout.timedEventPieces, layout.dayEventPieces);
    // The point lies on the second piece, yet the hit names the first: callers receive the head of
    // the chain.
    EXPECT_EQ(hit.piece, fromHidden);
    EXPECT_TRUE(hit.allDay);
}

// At most one area claims a point, and the ruler beside the rows belongs to none of the five. The
// left edge of the first day column itself is also outside the time area, while five pixels
// further right is inside.
TEST_F(TwDayHitTestTest, AreasOfTheHeaderAndGrid) {
    const TwDayHitTest hits = Hits(nullptr);
    const int32_t dayX = grid.columnX[1] + 5;
    struct Case {
        const char* name;
        gui::Point window;
        bool time, region, heading, splitter, corner;
    };
    const Case cases[] = {
        {"heading", {dayX, 2}, false, false, true, false, false},
        {"all-day region", {dayX, grid.headerRowHeight + 3}, false, true, false, false, false},
        {"splitter", {dayX, grid.headerHeight - 2}, false, false, false, true, false},
        {"grid", {dayX, grid.headerHeight + 5}, true, false, false, false, false},
        {"ruler", {3, grid.headerHeight + 5}, false, false, false, false, false},
        {"corner", {5, 5}, false, false, false, false, true},
        {"on the first column edge", {grid.columnX[1], grid.headerHeight + 5}, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the time area is asked in document coordinates; the other four take the window
        // point.
        EXPECT_EQ(hits.IsInTimeArea({c.window.x, c.window.y - grid.headerHeight}), c.time);
        EXPECT_EQ(hits.IsInDayRegion(c.window), c.region);
        EXPECT_EQ(hits.IsInDayHeading(c.window), c.heading);
        EXPECT_EQ(hits.IsOnSplitter(c.window), c.splitter);
        EXPECT_EQ(hits.IsOnCornerButton(c.window), c.corner);
    }
}

}  // namespace
