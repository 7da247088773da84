// The day layout over a laid-out week grid (columns 0, 40, 131, ..., rows of
// 19 pixels, raster 0:30): cutting events into pieces, lanes, boxes and
// bars, outlines, and drawing boxes with their marks.
#include "client/views/day/TwDayLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/views/common/DrawingTools.h"
#include "client/views/common/TwVEvent.h"
#include "platform/gui/image.h"
#include "platform/gui/region.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

// Feeds events through the whole path of the day layout: a record is loaded into a piece, the
// piece is cut into a chain along the shown days, the chain gets lanes and then rectangles. The
// later tests draw such pieces into an image and compare pixels. The shown dates must be set
// before an event is added, because the cutting depends on them. Visible range, focus, selection
// and marks are plain fields of the layout that a test sets before it draws.
constexpr Date kMonday{20260504};
constexpr TwDayGrid::Margins kMargins{0, 0, 16, 0};

// Days(kMonday, 5) gives Monday 4 May to Friday 8 May; the dates come out in ascending order.
std::vector<Date> Days(Date first, int count, int every = 1) {
    std::vector<Date> dates;
    for (int i = 0; i < count; ++i) dates.push_back(first + i * every);
    return dates;
}

// Starts each test with a full week of half-hour rows, which makes 48 slots of 19 pixels per day.
// Tests that need other days or another raster lay the grid out again before adding events.
class TwDayLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { LayOut(Days(kMonday, 7), Time(0, 30)); }

    void LayOut(std::vector<Date> dates, Time step) {
        grid.SetShownDates(std::move(dates));
        grid.SetRasterStep(step);
        grid.SetMetrics(14, 20);
        grid.Layout(21, 18, {700, 500}, kMargins);
    }

    // A record's piece cut into its chain; returns the first piece.
    TwEventPiece* Add(DateTime start, DateTime end, const char* title = "", bool allDay = false) {
        TwVEvent record;
        record.StartDate = start;
        record.EndDate = end;
        record.Title = binding::Wide(title);
        record.DayEvent = allDay ? 1 : 0;
        auto piece = std::make_unique<TwEventPiece>();
        piece->LoadFrom(record);
        // The layout becomes the owner. The returned pointer is only borrowed and ends with the
        // piece, for example when the list is cleared.
        return layout.AppendPiece(std::move(piece));
    }
    // Both ends fall on the same day, so an end at midnight has to be written as 24:00 here, or
    // through Add as 0:00 of the next day.
    TwEventPiece* AddTimed(Date day, Time start, Time end, const char* title = "") {
        return Add({day, start}, {day, end}, title);
    }
    // Lanes come before places, since the lane and the lane count decide the left and right edge
    // of a box. Afterwards the tests expect both dirty flags to be 0.
    void LayOutAndPlace() {
        layout.LayoutTimedLanes();
        layout.LayoutDayLanes();
        layout.PlaceAllPieces();
    }
    // Counts from the given piece onwards, so it is the length of the whole chain only when called
    // with its first piece. Null gives 0.
    static int ChainLength(const TwEventPiece* p) {
        int n = 0;
        for (; p != nullptr; p = p->Next) ++n;
        return n;
    }

    TwDayGrid grid;
    // Declared after the grid it works on, so that the grid is constructed first and destroyed
    // last.
    TwDayLayout layout{grid};
};

// The first and third event never meet and share lane 0. The second overlaps both and takes lane
// 1, which ties all three into one group: each reports two lanes, even where only one other event
// is beside it.
TEST_F(TwDayLayoutTest, LanesSpansAndBoxesOfOverlappingEvents) {
    TwEventPiece* a = AddTimed(kMonday, Time(9, 0), Time(10, 0));
    TwEventPiece* b = AddTimed(kMonday, Time(9, 30), Time(11, 0));
    TwEventPiece* c = AddTimed(kMonday, Time(10, 0), Time(10, 30));
    LayOutAndPlace();
    struct Expect {
        const TwEventPiece* piece;
        uint16_t lane;
        int32_t span;
        gui::Rect box;
    };
    // The heights follow from the rows: 9:00 is slot 18, so its top is 18 * 19 = 342. The end at
    // 10:00 is slot 20 at 380, and the box stops one pixel before it, at 379.
    const Expect expects[] = {
        {a, 0, -1, {49, 342, 84, 379}},
        {b, 1, 0, {90, 361, 125, 417}},
        {c, 0, -1, {49, 380, 84, 398}},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.lane);
        EXPECT_EQ(e.piece->Lane, e.lane);
        EXPECT_EQ(e.piece->LaneCount, 2);
        EXPECT_EQ(e.piece->LaneSpan, e.span);
        EXPECT_EQ(e.piece->Rect, e.box);
    }
    EXPECT_EQ(b->BusyLanesLeft, 1);
    EXPECT_EQ(layout.timedPiecesDirty, 0);
}

TEST_F(TwDayLayoutTest, LanesByTitleAndByRaster) {
    struct Case {
        const char* name;
        Time step;
        Time aStart, aEnd, bStart, bEnd;
        int32_t lanes;
    };
    // Overlap is judged on whole slots. With a raster of one hour, 9:00-9:10 and 9:20-9:40 both
    // fill the slot from 9:00 to 10:00 and need two lanes; with five minutes they stay apart. An
    // end that touches the next start is no overlap.
    const Case cases[] = {
        {"same times", Time(0, 30), Time(9, 0), Time(10, 0), Time(9, 0), Time(10, 0), 2},
        {"one hour raster: one slot", Time(1, 0), Time(9, 0), Time(9, 10), Time(9, 20), Time(9, 40), 2},
        {"five minute raster", Time(0, 5), Time(9, 0), Time(9, 10), Time(9, 20), Time(9, 40), 1},
        {"touching", Time(0, 30), Time(9, 0), Time(10, 0), Time(10, 0), Time(11, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the pieces of the previous case, so its pointers are dead from here on. The grid
        // is then laid out anew before events are added.
        layout.timedEventPieces.Clear();
        LayOut(Days(kMonday, 7), c.step);
        // Added B first: the order decides, not the insertion.
        TwEventPiece* b = AddTimed(kMonday, c.bStart, c.bEnd, "B");
        TwEventPiece* a = AddTimed(kMonday, c.aStart, c.aEnd, "A");
        LayOutAndPlace();
        EXPECT_EQ(a->LaneCount, c.lanes);
        EXPECT_EQ(b->LaneCount, c.lanes);
        EXPECT_EQ(a->Lane, 0);
        // With two lanes B stands in lane 1, with one lane it shares lane 0 with A.
        EXPECT_EQ(b->Lane, c.lanes - 1);
    }
}

TEST_F(TwDayLayoutTest, MidnightEndsAndZeroLengths) {
    // An end at 0:00 belongs to the day before: the piece ends at 24:00 and no empty piece is made
    // for the next day.
    TwEventPiece* toMidnight = Add({kMonday, Time(22, 0)}, {kMonday + 1, Time(0)});
    TwEventPiece* overMidnight = Add({kMonday + 2, Time(22, 0)}, {kMonday + 3, Time(1, 0)});
    TwEventPiece* atTen = AddTimed(kMonday + 4, Time(10, 0), Time(10, 0));
    // A zero length is normally widened to one slot, as with the event at 10:00. At 24:00 no slot
    // follows, so the rectangle stays empty.
    TwEventPiece* atEnd = AddTimed(kMonday + 5, Time(24, 0), Time(24, 0));
    LayOutAndPlace();
    EXPECT_EQ(ChainLength(toMidnight), 1);
    EXPECT_EQ(toMidnight->EndTime, Time(24, 0));
    // Asserted, not just expected, because the next lines follow the pointer to the second piece.
    ASSERT_EQ(ChainLength(overMidnight), 2);
    EXPECT_EQ(overMidnight->EndTime, Time(24, 0));
    EXPECT_EQ(overMidnight->Next->StartDate, kMonday + 3);
    EXPECT_EQ(overMidnight->Next->StartTime, Time(0));
    EXPECT_EQ(overMidnight->Next->EndTime, Time(1, 0));
    // The 10:00 slot is rows 21 (y 380) to 22.
    EXPECT_EQ(atTen->Rect.top, 380);
    EXPECT_EQ(atTen->Rect.bottom, 398);
    EXPECT_TRUE(atEnd->Rect.IsEmpty());
}

TEST_F(TwDayLayoutTest, AllDayBarOverShownWorkDays) {
    LayOut(Days(kMonday, 5), Time(0, 30));
    // The five days share 682 - 40 = 642 pixels, 128.4 each, and the edges are rounded down: 40 +
    // 3 * 128.4 = 425.2 becomes 425.
    EXPECT_EQ(grid.columnX, (std::vector<int32_t>{0, 40, 168, 296, 425, 553, 682}));
    // Saturday 2 May to Wednesday 6 May, stored as ending at 0:00 of Thursday.
    TwEventPiece* first = Add({Date(20260502), Time(0)}, {Date(20260507), Time(0)}, "", true);
    LayOutAndPlace();
    // The two hidden weekend days form one piece and the shown run from Monday to Wednesday
    // another. An all-day event is cut where the shown days begin or end, not at each midnight.
    ASSERT_EQ(ChainLength(first), 2);
    EXPECT_EQ(first->EndDate, Date(20260503));
    EXPECT_EQ(first->Rect, TwDayLayout::kNotPlaced);
    EXPECT_EQ(first->Next->StartDate, kMonday);
    // The bar keeps three pixels of distance from the column edges: 40 + 3 = 43 on the left and
    // 425 - 3 = 422 at the end of Wednesday.
    EXPECT_EQ(first->Next->Rect, (gui::Rect{43, 21, 422, 40}));
    EXPECT_EQ(layout.dayPiecesDirty, 0);
}

// Ten years would make thousands of daily pieces. Instead the time before the shown week and the
// time after it are one piece each, and the seven shown days get their own: 1 + 7 + 1 = 9.
TEST_F(TwDayLayoutTest, LongTimedEventIsCutOnlyOverTheShownSpan) {
    const DateTime start{Date(20200101), Time(9, 0)};
    const DateTime end{Date(20300101), Time(17, 0)};
    TwEventPiece* first = Add(start, end);
    ASSERT_EQ(ChainLength(first), 9);
    EXPECT_EQ(first->EndDate, kMonday - 1);
    EXPECT_EQ(first->GetLastPiece()->StartDate, kMonday + 7);
    // Start and end are asked of the chain, not of the single piece, so the first piece knows the
    // end that its last follower holds.
    EXPECT_EQ(first->GetStart(), start);
    EXPECT_EQ(first->GetEnd(), end);
    TwVEvent back;
    // Storing from a piece in the middle still writes the times of the whole event. Otherwise
    // saving a long event would shorten it to one day.
    first->Next->StoreTo(back);
    EXPECT_EQ(back.StartDate, start);
    EXPECT_EQ(back.EndDate, end);
    LayOutAndPlace();
    EXPECT_EQ(first->Rect, TwDayLayout::kNotPlaced);
    EXPECT_EQ(first->GetLastPiece()->Rect, TwDayLayout::kNotPlaced);
    EXPECT_EQ(first->Next->Rect.top, grid.TimeToY(Time(0)));

    // Collapsing and cutting again gives the same chain.
    layout.RelayoutAllPieces();
    ASSERT_EQ(layout.timedEventPieces.Count(), 9);
    EXPECT_EQ(ChainLength(first), 9);
    EXPECT_EQ(first->GetEnd(), end);
}

// Tuesday lies between the first and the last shown date but is not shown itself, so comparing
// with the ends of the range would be wrong. Thursday to Friday counts, since one shown day is
// enough.
TEST_F(TwDayLayoutTest, AnyDayShownLooksOnlyAtShownDates) {
    LayOut({kMonday, kMonday + 2, kMonday + 4}, Time(0, 30));
    struct Case {
        Date from, to;
        bool shown;
    };
    const Case cases[] = {
        {Date(10101), Date(99991231), true},
        {kMonday + 1, kMonday + 1, false},
        {kMonday + 5, Date(99991231), false},
        {Date(10101), kMonday - 1, false},
        {kMonday + 3, kMonday + 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.GetDate());
        // The piece never joins a list; its two dates are all the question depends on.
        TwEventPiece p;
        p.StartDate = c.from;
        p.EndDate = c.to;
        EXPECT_EQ(layout.AnyDayShown(p), c.shown);
    }
}

// Starts at 25:00, behind every slot, and on the very last date must not keep the lane layout
// searching for a closing point. The event on the following day still gets a lane count of its
// own.
TEST_F(TwDayLayoutTest, StartPastTheLastSlotLaysOutAndEnds) {
    TwEventPiece* late = AddTimed(kMonday, Time(25, 0), Time(25, 30));
    TwEventPiece* next = AddTimed(kMonday + 1, Time(9, 0), Time(10, 0));
    // On the last date there is: no day after it to close at.
    const Date last = Date::FromDayNumber(INT64_MAX);
    TwEventPiece* lastDay = AddTimed(last, Time(9, 0), Time(10, 0));
    LayOutAndPlace();
    EXPECT_EQ(late->LaneCount, 1);
    EXPECT_EQ(next->LaneCount, 1);
    EXPECT_EQ(lastDay->LaneCount, 1);
}

TEST_F(TwDayLayoutTest, OutlinesOfANewPlaceAndOfAPlacedChain) {
    layout.visibleTop = 0;
    layout.visibleBottom = 900;
    // A loose piece that spans two days and is not cut beforehand: the outline is split by day
    // while it is built, without touching the lists.
    TwEventPiece whole;
    whole.StartDate = kMonday;
    whole.StartTime = Time(22, 0);
    whole.EndDate = kMonday + 1;
    whole.EndTime = Time(2, 0);
    TwRectangleList outline(0, 4);
    layout.BuildOutline(outline, whole, false);
    // One rectangle for each day. Tuesday's reaches from 0:00 to 2:00, which is 0 to 76, and is
    // drawn in by two pixels at both ends: 2 to 74. Monday's starts at 22:00, slot 44, so 44 * 19
    // + 2 = 838.
    ASSERT_EQ(outline.Count(), 2);
    // The last day first; the first cut at the visible bottom.
    EXPECT_EQ(outline.At(0), (gui::Rect{139, 2, 219, 74}));
    EXPECT_EQ(outline.At(1), (gui::Rect{48, 838, 127, 900}));

    TwEventPiece* placed = AddTimed(kMonday, Time(9, 0), Time(10, 0));
    LayOutAndPlace();
    // The list still holds the two rectangles from before. A count of 1 afterwards shows that it
    // is emptied before it is filled.
    layout.OutlineOfPlacedChain(outline, *placed, false);
    ASSERT_EQ(outline.Count(), 1);
    EXPECT_EQ(outline.At(0), placed->Rect);
    TwRectangleList copy(0, 2);
    TwDayLayout::CopyOutline(outline, copy);
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.At(0), placed->Rect);
}

// Records which marks the layout asked for.
class RecordingMarks : public TwDayPieceMarks {
public:
    void DrawContinuesAbove(gui::OutputDevice&, const gui::Rect&, bool) override { calls += "above "; }
    void DrawContinuesBelow(gui::OutputDevice&, const gui::Rect&, bool) override { calls += "below "; }
    void DrawMoreAboveMark(gui::OutputDevice&, int32_t, const gui::Rect&) override { calls += "more-above "; }
    void DrawMoreBelowMark(gui::OutputDevice&, int32_t, const gui::Rect&) override { calls += "more-below "; }
    void DrawBoxText(gui::OutputDevice&, const TwEventPiece&, const gui::Rect&) override { calls += "text "; }
    // The calls in their order, each followed by a blank. The string keeps growing, so a test
    // clears it between two drawings. The marks paint nothing themselves, which leaves the pixels
    // to the layout.
    std::string calls;
};

// The box is snapped to whole slots, while the strip at its left shows the real times from 9:10 to
// 9:50. Drawing must also leave colours and clip region of the device as they were.
TEST_F(TwDayLayoutTest, DrawnBoxFramesItsStripAndRestoresTheDevice) {
    gui::test::Enable();
    const gui::StyleSettings style = gui::Settings::GetStyle();
    TwEventPiece* p = AddTimed(kMonday, Time(9, 10), Time(9, 50));
    p->Color = 0x00AA00;
    LayOutAndPlace();
    RecordingMarks marks;
    layout.marks = &marks;
    const gui::Rect r = p->Rect;
    ASSERT_EQ(r.top, 342);  // the 9:00 slot: 9:00 to 10:00 snapped

    gui::Image image({700, 1000});
    {
        gui::OutputDevice device(image);
        // Colours that occur nowhere else in the drawing, so that a value which is not put back
        // shows up in the comparison below.
        device.SetFillColor(0x123456);
        device.SetLineColor(0x654321);
        device.SetClipRegion(gui::Region(gui::Rect{0, 0, 699, 999}));
        // Cut by the visible top: the mark above is asked for.
        layout.visibleTop = 350;
        layout.visibleBottom = 999;
        layout.DrawTimedPiece(device, *p, false, false);
        EXPECT_EQ(marks.calls, "above text ");
        EXPECT_EQ(device.GetFillColor(), 0x123456u);
        EXPECT_EQ(device.GetLineColor(), 0x654321u);
        EXPECT_EQ(device.GetClipRegion(), gui::Region(gui::Rect{0, 0, 699, 999}));
        // Scrolled into view it is not.
        marks.calls.clear();
        layout.visibleTop = 0;
        layout.DrawTimedPiece(device, *p, false, false);
        EXPECT_EQ(marks.calls, "text ");
    }
    EXPECT_EQ(image.GetPixel({r.right, r.top + 5}), style.dark);
    EXPECT_EQ(image.GetPixel({r.left + 3, r.top}), style.dark);
    // The strip: light above 9:10 and below 9:50, the piece's colour between.
    const int32_t x = r.left + 3;
    EXPECT_EQ(image.GetPixel({x, grid.TimeToY(Time(9, 5))}), style.light);
    EXPECT_EQ(image.GetPixel({x, grid.TimeToY(Time(9, 30))}), 0x00AA00u);
    EXPECT_EQ(image.GetPixel({x, grid.TimeToY(Time(9, 55))}), style.light);
    // The middle of the box shows the plain face because the recording marks only note the request
    // for text.
    EXPECT_EQ(image.GetPixel({(r.left + r.right) / 2, (r.top + r.bottom) / 2}), style.face);
    // Just right of the box, where the white ground of the new image must be untouched.
    EXPECT_EQ(image.GetPixel({r.right + 2, r.top + 5}), 0xFFFFFFu);
}

// Every pixel of a box, plain and selected, whole and cut by the visible
// top: the frame and close line dark, the strip light with the busy time in
// its colour, the face inside; nothing outside the box or the visible grid.
TEST_F(TwDayLayoutTest, EveryPixelOfABoxIsFrameStripOrFace) {
    gui::test::Enable();
    const gui::StyleSettings style = gui::Settings::GetStyle();
    TwEventPiece* p = AddTimed(kMonday, Time(9, 10), Time(10, 40));
    p->Color = 0x00AA00;
    LayOutAndPlace();
    const gui::Rect r = p->Rect;
    const int32_t h = grid.handleSize;
    const int32_t busyTop = grid.TimeToY(Time(9, 10));
    const int32_t busyBottom = grid.TimeToY(Time(10, 40));
    layout.hasFocus = 1;
    layout.visibleBottom = 999;
    for (const bool selected : {false, true}) {
        // The second value hides the first nine pixel rows of the box, which cuts it through its
        // upper part.
        for (const int32_t visibleTop : {0, r.top + 9}) {
            SCOPED_TRACE(std::string(selected ? "selected" : "plain") + ", visible from " + std::to_string(visibleTop));
            layout.visibleTop = visibleTop;
            gui::Image image({700, 1000});
            {
                gui::OutputDevice device(image);
                layout.DrawTimedPiece(device, *p, selected, false);
            }
            // The upper limit is taken from the layout's own visible rectangle, the one that
            // bounds the drawing, and not from the value set above.
            const int32_t shown = layout.GetVisibleGridRect().top;
            const int32_t top = std::max(r.top, shown);
            int32_t wrong = 0;
            std::string first;
            for (int32_t y = r.top - 1; y <= r.bottom + 1; ++y) {
                for (int32_t x = r.left - 1; x <= r.right + 1; ++x) {
                    gui::Color want = 0xFFFFFF;
                    if (y < top || x < r.left || x > r.right || y < r.top || y > r.bottom) {
                        // Above and below a selected box its handles may paint across the full
                        // width, so those pixels are not judged here. The columns left and right
                        // of the box still have to be white.
                        if (selected && y >= shown && x >= r.left && x <= r.right) continue;  // the handles
                    } else if (y == r.top || y == r.bottom || x == r.left || x == r.right || x == r.left + h + 1) {
                        want = style.dark;
                    } else if (x <= r.left + h) {
                        want = y >= busyTop && y <= busyBottom ? (selected ? style.highlight : 0x00AA00) : style.light;
                    } else {
                        want = selected ? style.light : style.face;
                    }
                    // Counts each wrong pixel but describes only the first, which keeps the
                    // message short.
                    if (image.GetPixel({x, y}) != want && wrong++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(image.GetPixel({x, y})) + " not " + std::to_string(want);
                }
            }
            EXPECT_EQ(wrong, 0) << "first at " << first;
        }
    }
}

// Boxes of every small width and height, plain and selected, look as their
// strip, five dark lines and five face lines drawn one by one make them.
TEST_F(TwDayLayoutTest, NarrowAndLowBoxesLookAsTheirLinesDrawThem) {
    gui::test::Enable();
    const gui::StyleSettings style = gui::Settings::GetStyle();
    TwEventPiece* p = AddTimed(kMonday, Time(9, 10), Time(10, 40));
    p->Color = 0x00AA00;
    LayOutAndPlace();
    const gui::Rect placed = p->Rect;
    layout.hasFocus = 1;
    layout.visibleTop = 0;
    layout.visibleBottom = 999;
    const auto line = [](gui::OutputDevice& device, gui::Point a, gui::Point b, gui::Color color) {
        device.SetLineColor(color);
        DrawStraightLine(device, a, b);
    };
    for (const bool selected : {false, true}) {
        for (int32_t width = 0; width <= 12; ++width) {
            for (const int32_t height : {1, 2, 3, 4, 5, 30}) {
                SCOPED_TRACE((selected ? "selected " : "plain ") + std::to_string(width) + " x " +
                             std::to_string(height));
                // The rectangle includes its right and bottom edge, so width 0 is still one pixel
                // column and height 1 is two rows.
                const gui::Rect r{placed.left, placed.top, placed.left + width, placed.top + height};
                // Overwrites the placed rectangle directly; the layout must not place pieces again
                // inside this loop.
                p->Rect = r;
                gui::Image drawn({160, 400});
                {
                    gui::OutputDevice device(drawn);
                    layout.DrawTimedPiece(device, *p, selected, false);
                }
                gui::Image lines({160, 400});
                {
                    gui::OutputDevice device(lines);
                    // In a very narrow box the closing line and the inner lines fall outside the
                    // rectangle, and the clip region removes them.
                    device.SetClipRegion(gui::Region(r));
                    // The strip comes from the layout in both images, so this comparison is about
                    // the frame and the face only.
                    layout.DrawBusyStrip(device, *p, selected, &layout.visibleTop, &layout.visibleBottom);
                    const int32_t closeX = r.left + grid.handleSize + 1;
                    // The dark lines go first and the face lines after them. The sequence counts
                    // in small boxes, where they overlap and the later colour wins: at height 1
                    // the face line at top + 1 lies on the lower frame line.
                    for (const auto& [a, b] : {std::pair<gui::Point, gui::Point>{{r.right, r.top}, {r.right, r.bottom}},
                                               {{r.left, r.top}, {r.left, r.bottom}},
                                               {{r.left, r.top}, {r.right, r.top}},
                                               {{r.left, r.bottom}, {r.right, r.bottom}},
                                               {{closeX, r.top}, {closeX, r.bottom}}})
                        line(device, a, b, style.dark);
                    const gui::Color inner = selected ? style.light : style.face;
                    const int32_t innerLeft = closeX + 1;
                    for (const auto& [a, b] :
                         {std::pair<gui::Point, gui::Point>{{innerLeft, r.top + 1}, {r.right - 1, r.top + 1}},
                          {{innerLeft, r.bottom - 1}, {r.right - 1, r.bottom - 1}},
                          {{innerLeft, r.bottom - 2}, {r.right - 1, r.bottom - 2}},
                          {{r.right - 1, r.top + 1}, {r.right - 1, r.bottom - 1}},
                          {{r.right - 2, r.top + 1}, {r.right - 2, r.bottom - 1}}})
                        line(device, a, b, inner);
                    const gui::Rect body{innerLeft, r.top + 2, r.right - 2, r.bottom - 2};
                    if (!body.IsEmpty()) FillSolidRect(device, body, inner);
                }
                int32_t wrong = 0;
                // Looks only inside the rectangle, because the reference has no handles around a
                // selected box.
                for (int32_t y = r.top; y <= r.bottom; ++y) {
                    for (int32_t x = r.left; x <= r.right; ++x) wrong += drawn.GetPixel({x, y}) != lines.GetPixel({x, y});
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST_F(TwDayLayoutTest, SelectedBoxGetsHandlesOnlyWhileSelectionShows) {
    gui::test::Enable();
    const gui::StyleSettings style = gui::Settings::GetStyle();
    TwEventPiece* p = AddTimed(kMonday, Time(9, 0), Time(10, 0));
    LayOutAndPlace();
    // The fixed points below rest on this rectangle: 339 is three pixels above its top, 382 three
    // pixels below its bottom.
    ASSERT_EQ(p->Rect, (gui::Rect{49, 342, 126, 379}));
    layout.visibleTop = 0;
    layout.visibleBottom = 900;
    struct Case {
        const char* name;
        uint8_t showSelection, hasFocus;
        gui::Color handle, body;
    };
    // Focus changes only the colour of the handles; the light body stays. With the selection
    // hidden, a box that is passed as selected looks like a plain one and has no handles.
    const Case cases[] = {
        {"focused", 1, 1, style.highlight, style.light},
        {"unfocused", 1, 0, style.inactiveSelection, style.light},
        {"selection hidden", 0, 1, 0xFFFFFF, style.face},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layout.showSelection = c.showSelection;
        layout.hasFocus = c.hasFocus;
        gui::Image image({700, 1000});
        {
            gui::OutputDevice device(image);
            layout.DrawTimedPiece(device, *p, true, false);
        }
        EXPECT_EQ(image.GetPixel({80, 339}), c.handle);  // above the top edge
        EXPECT_EQ(image.GetPixel({80, 382}), c.handle);  // below the bottom edge
        EXPECT_EQ(image.GetPixel({80, 360}), c.body);
    }
}

// All-day bars of small and usual sizes, closed or open at either end,
// plain and selected, look as their bands, edges, strip and body drawn one
// by one make them.
TEST_F(TwDayLayoutTest, AllDayBarsLookAsTheirPartsDrawThem) {
    gui::test::Enable();
    const gui::StyleSettings style = gui::Settings::GetStyle();
    TwEventPiece* p = Add({kMonday, Time(0)}, {kMonday + 1, Time(0)}, "", true);
    p->Color = 0x00AA00;
    LayOutAndPlace();
    const gui::Rect placed = p->Rect;
    // A stand-alone neighbour. Linking it before or after the bar makes that side open, as if the
    // event went on there.
    TwEventPiece other;
    layout.hasFocus = 1;
    const int32_t h = grid.handleSize;
    for (const bool selected : {false, true}) {
        for (const int32_t width : {5, 9, 10, 11, 12, 40}) {
            for (const int32_t height : {3, 4, 5, 12, 19}) {
                // Two bits: 1 opens the left end, 2 opens the right end, and 3 leaves only the top
                // and bottom closed.
                for (const int open : {0, 1, 2, 3}) {
                    SCOPED_TRACE((selected ? "selected " : "plain ") + std::to_string(width) + " x " +
                                 std::to_string(height) + " open " + std::to_string(open));
                    const gui::Rect r{placed.left, placed.top, placed.left + width, placed.top + height};
                    p->Rect = r;
                    p->Previous = (open & 1) != 0 ? &other : nullptr;
                    p->Next = (open & 2) != 0 ? &other : nullptr;
                    gui::Image drawn({120, 80});
                    {
                        gui::OutputDevice device(drawn);
                        layout.DrawDayPiece(device, *p, {0, 0, 119, 79}, selected, false);
                    }
                    gui::Image parts({120, 80});
                    {
                        gui::OutputDevice device(parts);
                        device.SetClipRegion(gui::Region(r));
                        const gui::Color band = selected ? style.highlight : style.face;
                        // A band of h pixel rows runs along the top and the bottom in each case.
                        // The left and right sides get one only where the bar is closed.
                        for (const gui::Rect& b : {gui::Rect{r.left, r.top, r.right, r.top + h - 1},
                                                   gui::Rect{r.left, r.bottom - h + 1, r.right, r.bottom}})
                            if (!b.IsEmpty()) FillSolidRect(device, b, band);
                        if ((open & 1) == 0) FillSolidRect(device, {r.left, r.top, r.left + h - 1, r.bottom}, band);
                        if ((open & 2) == 0) FillSolidRect(device, {r.right - h + 1, r.top, r.right, r.bottom}, band);
                        // A selected bar has bands but no edge lines. In a plain one the line at
                        // an open side is drawn in the face colour, which also covers the ends of
                        // the dark lines above and below.
                        if (!selected) {
                            device.SetLineColor(style.dark);
                            DrawStraightLine(device, {r.left, r.top}, {r.right, r.top});
                            DrawStraightLine(device, {r.left, r.bottom}, {r.right, r.bottom});
                            device.SetLineColor((open & 1) != 0 ? style.face : style.dark);
                            DrawStraightLine(device, {r.left, r.top}, {r.left, r.bottom});
                            device.SetLineColor((open & 2) != 0 ? style.face : style.dark);
                            DrawStraightLine(device, {r.right, r.top}, {r.right, r.bottom});
                        }
                        // No vertical limits are passed, unlike for timed boxes, whose strip is
                        // bounded by the visible top and bottom.
                        layout.DrawBusyStrip(device, *p, selected, nullptr, nullptr);
                        // Painted last and only if something is left of it: at a height of 3, top
                        // + 2 is already below bottom - 2.
                        const gui::Rect body{r.left + h + 2, r.top + 2, r.right - 2, r.bottom - 2};
                        if (!body.IsEmpty()) FillSolidRect(device, body, selected ? style.light : style.face);
                    }
                    int32_t wrong = 0;
                    for (int32_t y = r.top; y <= r.bottom; ++y) {
                        for (int32_t x = r.left; x <= r.right; ++x)
                            wrong += drawn.GetPixel({x, y}) != parts.GetPixel({x, y});
                    }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
    // The neighbour is a local object and dies before the layout, which still owns the bar. The
    // links have to be undone here, or the chain would point to a destroyed piece.
    p->Previous = p->Next = nullptr;
}

TEST_F(TwDayLayoutTest, AllDayBarOpenAtTheSideItContinuesTo) {
    gui::test::Enable();
    const gui::StyleSettings style = gui::Settings::GetStyle();
    LayOut(Days(kMonday, 5), Time(0, 30));
    // Monday to Saturday: the Saturday is not shown, so the bar runs on.
    TwEventPiece* p = Add({kMonday, Time(0)}, {kMonday + 6, Time(0)}, "", true);
    p->Color = 0x00AA00;
    LayOutAndPlace();
    // Friday's column ends at 682, so the bar stops at 679, with the same distance as a bar that
    // really ends there. Only the missing right edge tells the two apart.
    ASSERT_EQ(p->Rect, (gui::Rect{43, 21, 679, 40}));
    const gui::Rect update{0, 0, 699, 99};
    struct Case {
        bool selected;
        gui::Color left, right, band, body, strip;
    };
    const Case cases[] = {
        {false, style.dark, style.face, style.face, style.face, 0x00AA00},
        // Selected: bands only, no edges, so the open side shows the ground.
        {true, style.highlight, 0xFFFFFF, style.highlight, style.light, style.highlight},
    };
    layout.hasFocus = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        gui::Image image({700, 100});
        {
            gui::OutputDevice device(image);
            layout.DrawDayPiece(device, *p, update, c.selected, false);
        }
        // Row 30 lies between the top at 21 and the bottom at 40, so the first and last column are
        // checked away from the corners.
        EXPECT_EQ(image.GetPixel({43, 30}), c.left);
        EXPECT_EQ(image.GetPixel({679, 30}), c.right);
        EXPECT_EQ(image.GetPixel({300, 22}), c.band);  // above the body
        EXPECT_EQ(image.GetPixel({300, 30}), c.body);
        EXPECT_EQ(image.GetPixel({46, 30}), c.strip);
        EXPECT_EQ(image.GetPixel({300, 41}), 0xFFFFFFu);
    }
    // Outside the update rectangle nothing is drawn.
    gui::Image image({700, 100});
    {
        gui::OutputDevice device(image);
        // The update rectangle starts at row 50, ten rows below the bar.
        layout.DrawDayPiece(device, *p, gui::Rect{0, 50, 699, 99}, false, false);
    }
    EXPECT_EQ(image.GetPixel({300, 30}), 0xFFFFFFu);
}

// The view runs from 10:00 to 20:00. Monday's box lies wholly above it and Thursday's wholly
// below, and each asks for one mark. Tuesday's is cut by the top edge but partly visible, so it
// adds none.
TEST_F(TwDayLayoutTest, ScrollIndicatorsAndBoxesAtTheEdges) {
    AddTimed(kMonday, Time(1, 0), Time(2, 0));
    TwEventPiece* cut = AddTimed(kMonday + 1, Time(9, 0), Time(11, 0));
    AddTimed(kMonday + 2, Time(12, 0), Time(13, 0));
    AddTimed(kMonday + 3, Time(23, 0), Time(23, 30));
    LayOutAndPlace();
    layout.visibleTop = grid.TimeToY(Time(10, 0));
    layout.visibleBottom = grid.TimeToY(Time(20, 0));
    RecordingMarks marks;
    layout.marks = &marks;
    gui::test::Enable();
    gui::Image image({700, 1000});
    gui::OutputDevice device(image);
    layout.RedrawScrollIndicators(device);
    EXPECT_EQ(marks.calls, "more-above more-below ");
    // Scrolled down by one hour: the box cut by the old or new top is drawn
    // again, the one wholly inside both views is not, nor the hidden ones.
    const std::vector<const TwEventPiece*> again =
        layout.BoxesAtEdges(grid.TimeToY(Time(9, 0)), layout.visibleTop);
    EXPECT_EQ(again, (std::vector<const TwEventPiece*>{cut}));
}

// Saturday to the following Tuesday in a Monday-to-Sunday week: two shown days and a hidden rest
// behind them.
TEST_F(TwDayLayoutTest, BusyStripsToInvalidateAndBounds) {
    layout.visibleTop = 100;
    layout.visibleBottom = 400;
    TwEventPiece* p = Add({kMonday + 5, Time(9, 0)}, {kMonday + 8, Time(10, 0)});
    const std::vector<gui::Rect> strips = layout.InvalidateBusyStrips(*p);
    ASSERT_EQ(strips.size(), 2u);
    // The strip covers the full height of Saturday's column down to the last row, not just the
    // visible part between 100 and 400.
    EXPECT_EQ(strips[0], (gui::Rect{grid.columnX[6] + 1, 0, grid.columnX[6] + 5, grid.rowY[49]}));
    // Asked with the Sunday piece, the bounds still cover the whole event from the left edge of
    // Saturday to the right edge of Sunday. Vertically they are the visible range.
    EXPECT_EQ(layout.EventBounds(*p->Next, false), (gui::Rect{grid.columnX[6], 100, grid.columnX[8], 400}));
    TwEventPiece outside;
    outside.StartDate = outside.EndDate = kMonday + 9;
    EXPECT_EQ(layout.EventBounds(outside, false), TwDayLayout::kNotPlaced);
    // The piece before the last is Sunday's; it continues because the hidden days follow it in the
    // chain.
    EXPECT_TRUE(layout.PieceContinues(*p->GetLastPiece()->Previous));
    EXPECT_FALSE(layout.IsEventShown(outside));
    // This piece lies on hidden days itself. It counts as shown because other pieces of the same
    // event are.
    EXPECT_TRUE(layout.IsEventShown(*p->GetLastPiece()));
}

TEST_F(TwDayLayoutTest, CollapsedChainIsOneWholePieceUntilInsertedAgain) {
    TwEventPiece* first = Add({kMonday, Time(22, 0)}, {kMonday + 2, Time(3, 0)});
    TwEventPiece* other = AddTimed(kMonday + 1, Time(9, 0), Time(10, 0));
    ASSERT_EQ(ChainLength(first), 3);
    // The list counts pieces, not events: three of the first event and one of the other.
    ASSERT_EQ(layout.timedEventPieces.Count(), 4);
    // Set back by hand, so that the 1 expected below can only come from the collapse.
    layout.timedPiecesDirty = 0;
    // Called with the middle piece on purpose: the chain folds into its first piece, whichever
    // piece is given. The middle and last piece are gone afterwards, and the first holds the end
    // of the whole event.
    layout.CollapsePieceChain(first->Next);
    EXPECT_EQ(ChainLength(first), 1);
    EXPECT_EQ(layout.timedEventPieces.Count(), 2);
    EXPECT_EQ(first->EndDate, kMonday + 2);
    EXPECT_EQ(first->EndTime, Time(3, 0));
    EXPECT_EQ(layout.timedPiecesDirty, 1);
    EXPECT_NE(layout.timedEventPieces.GetPos(other), TwEventPieceList::kNotFound);
    // Inserting cuts the whole piece against the shown days again and brings back three pieces.
    layout.InsertPiece(first);
    EXPECT_EQ(ChainLength(first), 3);
    EXPECT_EQ(first->GetEnd(), (DateTime{kMonday + 2, Time(3, 0)}));
}

TEST_F(TwDayLayoutTest, RemovingAndFindingPieces) {
    TwEventPiece* timed = AddTimed(kMonday, Time(9, 0), Time(10, 0));
    TwEventPiece* allDay = Add({kMonday, Time(0)}, {kMonday + 1, Time(0)}, "", true);
    // An output value: the return value says whether the piece was found, this flag in which of
    // the two lists.
    bool isAllDay = false;
    ASSERT_TRUE(layout.FindPieceList(allDay, isAllDay));
    EXPECT_TRUE(isAllDay);
    ASSERT_TRUE(layout.FindPieceList(timed, isAllDay));
    EXPECT_FALSE(isAllDay);
    layout.timedPiecesDirty = 0;
    // With false the caller receives the ownership, so the piece lives on outside the lists and
    // its pointer remains valid.
    std::unique_ptr<TwEventPiece> kept = layout.RemovePieceFromList(timed, false);
    EXPECT_EQ(kept.get(), timed);
    EXPECT_EQ(layout.timedPiecesDirty, 1);
    EXPECT_FALSE(layout.FindPieceList(timed, isAllDay));
    // With true nothing is handed back, so the old pointer must not be used any more.
    EXPECT_EQ(layout.RemovePieceFromList(allDay, true), nullptr);
    EXPECT_EQ(layout.dayEventPieces.Count(), 0);
}

}  // namespace
