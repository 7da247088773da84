// Tracking the held mouse in the day view: edges of timed events and ends
// of all-day bars dragged within their limits, cancelled and refused
// trackings, the band's border, and the auto-scroll at the grid's top.
#include "client/views/day/TwDayTracking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/day/TwDayView.h"
#include "platform/gui/feedback.h"
#include "platform/gui/help_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/gui/tracking.h"
#include "tests/client/views/day/day_view_fixture.h"

namespace {

using day_view_test::DayViewFixture;
using day_view_test::kThursday;
using tools::Date;
using tools::DateTime;
using tools::Time;

// Cases work the view in one of two ways: Mouse and Drag send real window events, so the view
// itself finds out what was hit, while Begin and Call choose the kind of tracking and hand over
// its events directly.
class DayTrackingTest : public DayViewFixture {
protected:
    void TearDown() override {
        // A tracking a failed case left running ends with the view.
        if (gui::IsTracking()) gui::EndTracking();
        // The base class comes last, once no tracking is left running.
        DayViewFixture::TearDown();
    }
    static void Mouse(TwDayView& view, gui::EventKind kind, gui::Point at, uint16_t code = gui::kMouseLeft) {
        gui::test::SendMouse(view.GetWindow(), kind, at, code);
    }
    // Presses at from, moves to each point with code held, lets go at the
    // last.
    static void Drag(TwDayView& view, gui::Point from, std::vector<gui::Point> to, uint16_t code = gui::kMouseLeft) {
        // The press goes out with the plain left button; modifiers in code reach only the moves
        // and the release. With no points to move to, the button is let go where it was pressed.
        Mouse(view, gui::EventKind::kMouseButtonDown, from);
        for (const gui::Point& at : to) Mouse(view, gui::EventKind::kMouseMove, at, code);
        Mouse(view, gui::EventKind::kMouseButtonUp, to.empty() ? from : to.back(), code);
    }
    // Piece rectangles are in document coordinates, so the origin is added to get a window point.
    // One pixel inside the top is close enough to count as the edge.
    static gui::Point TopEdge(const TwDayView& view, const TwEventPiece& piece) {
        return {(piece.Rect.left + piece.Rect.right) / 2, piece.Rect.top + view.GetOriginY() + 1};
    }
    // An event can be a chain of pieces, one after the other; its end belongs to the last of them.
    static gui::Point BottomEdge(const TwDayView& view, const TwEventPiece& piece) {
        const TwEventPiece& last = *piece.GetLastPiece();
        return {(last.Rect.left + last.Rect.right) / 2, last.Rect.bottom + view.GetOriginY() - 1};
    }
    // Gives null when the event is unknown or has no piece, so callers assert on it before use.
    // The access mode is set on the first piece only.
    TwEventPiece* Timed(TwDayView& view, const char16_t* uid) {
        TwVEvent* record = view.FindEventByUid(binding::UString(uid));
        if (record == nullptr || record->FirstPiece == nullptr) return nullptr;
        record->FirstPiece->AccessMode = 0xFFFF;
        return record->FirstPiece;
    }
    // A tracking of kind over the selected piece, anchored at the window
    // point from, as the press would start it; the platform's calls follow
    // by hand.
    static void Begin(TwDayView& view, TwEventPiece& piece, TwDayTracking::Kind kind, gui::Point from) {
        view.SelectPiece(&piece, true);
        // Press takes the window point, but the grid looks up cells in document coordinates, hence
        // the origin is taken off y again.
        const gui::Point document{from.x, from.y - view.GetOriginY()};
        view.Tracking().Press(from, view.Grid().CellFromPoint(document, true));
        // Arm sets the kind without any hit test, so the anchor need not lie on an edge of the
        // piece.
        view.Tracking().Arm(kind);
    }
    // Flags of 0 make a plain move; kTrackingEnd makes it the release.
    static void Call(TwDayView& view, gui::Point at, uint16_t flags, uint16_t code = gui::kMouseLeft) {
        view.Tracking().HandleTracking(gui::TrackingEvent{at.x, at.y, code, flags});
    }
};

TEST_F(DayTrackingTest, ATopEdgePressedAndReleasedInItsCellStoresNothing) {
    TwDayView& view = StartAtEight({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    TwEventPiece* piece = Timed(view, u"e");
    ASSERT_NE(piece, nullptr);
    const gui::Point top = TopEdge(view, *piece);
    Mouse(view, gui::EventKind::kMouseButtonDown, top);
    EXPECT_EQ(view.Tracking().GetKind(), TwDayTracking::Kind::kTopEdge);
    EXPECT_TRUE(view.Tracking().IsTracking());
    // One pixel further is still inside the 10:00 row, so the edge has not gone to another cell,
    // and neither the piece nor the server may see a change.
    Mouse(view, gui::EventKind::kMouseMove, {top.x, top.y + 1});
    Mouse(view, gui::EventKind::kMouseButtonUp, {top.x, top.y + 1});
    Drain();
    EXPECT_FALSE(view.Tracking().IsTracking());
    EXPECT_EQ(piece->GetStart(), At(kThursday, 10));
    EXPECT_EQ(piece->GetEnd(), At(kThursday, 11));
    EXPECT_FALSE(view.IsPieceChanged());
    EXPECT_TRUE(server_->sent.empty());
}

// The raster is 30 minutes. A top edge lands on the start of the row it is let go in and a bottom
// edge on its end, so the 12:00 row gives 12:30. With Alt the edge goes by 5-minute marks. An edge
// dragged past the other one stops one step short of it.
TEST_F(DayTrackingTest, DraggedEdgesLandOnRowsOrFiveMinuteMarksAndKeepOneStep) {
    TwDayView& view = Start();
    view.ScrollToTime(Time(8, 0));
    struct Case {
        bool bottom;
        Time row;  // the row the edge is let go in
        uint16_t modifiers;
        Time start;
        Time end;
    };
    // For an event from 10:00 to 11:00: the bottom let go at 8:00 stops at 10:00 + 30 minutes, or
    // + 5 with Alt; the top let go at 13:00 stops at 11:00 - 30 or - 5. InRow's point lies a third
    // into the row, which is 10 minutes: 12:10 and 9:10.
    const Case cases[] = {
        // Past the other end: one raster step, or 5 minutes when fine.
        {true, Time(8, 0), 0, Time(10, 0), Time(10, 30)},
        {true, Time(8, 0), gui::kModAlt, Time(10, 0), Time(10, 5)},
        {false, Time(13, 0), 0, Time(10, 30), Time(11, 0)},
        {false, Time(13, 0), gui::kModAlt, Time(10, 55), Time(11, 0)},
        // Rows, or the 5-minute mark a third into the row.
        {true, Time(12, 0), 0, Time(10, 0), Time(12, 30)},
        {true, Time(12, 0), gui::kModAlt, Time(10, 0), Time(12, 10)},
        {false, Time(9, 0), gui::kModAlt, Time(9, 10), Time(11, 0)},
    };
    // One event a day, Monday on.
    const Date monday = kThursday - 3;
    // Case i uses uid i and the day i after Monday, so a further case needs its own uid and event
    // as well.
    std::vector<const char16_t*> uids = {u"a", u"b", u"c", u"d", u"e", u"f", u"g"};
    Load(view, {Event(uids[0], At(monday, 10), At(monday, 11), false),
                Event(uids[1], At(monday + 1, 10), At(monday + 1, 11), false),
                Event(uids[2], At(monday + 2, 10), At(monday + 2, 11), false),
                Event(uids[3], At(monday + 3, 10), At(monday + 3, 11), false),
                Event(uids[4], At(monday + 4, 10), At(monday + 4, 11), false),
                Event(uids[5], At(monday + 5, 10), At(monday + 5, 11), false),
                Event(uids[6], At(monday + 6, 10), At(monday + 6, 11), false)});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Date day = monday + static_cast<int32_t>(i);
        // Prepared anew for each case, because the edge points below are read from the piece's
        // rectangle.
        view.PreparePaint();
        TwEventPiece* piece = Timed(view, uids[i]);
        ASSERT_NE(piece, nullptr);
        (void)gui::test::TakeHelpBoxLog();
        const gui::Point from = c.bottom ? BottomEdge(view, *piece) : TopEdge(view, *piece);
        Drag(view, from, {InRow(view, day, c.row)}, static_cast<uint16_t>(gui::kMouseLeft | c.modifiers));
        Drain();
        EXPECT_EQ(view.Tracking().GetKind(),
                  c.bottom ? TwDayTracking::Kind::kBottomEdge : TwDayTracking::Kind::kTopEdge)
            << i;
        EXPECT_EQ(piece->GetStart(), DateTime(day, c.start)) << i;
        EXPECT_EQ(piece->GetLastPiece()->GetEnd(), DateTime(day, c.end)) << i;
        ASSERT_FALSE(server_->sent.empty()) << i;
        DateTime sent;
        // Which item is looked up follows the dragged edge: EndDate for the bottom, StartDate for
        // the top.
        EXPECT_TRUE(SentDateTime(server_->sent.back(), c.bottom ? u"EndDate" : u"StartDate", sent));
        EXPECT_EQ(sent, DateTime(day, c.bottom ? c.end : c.start)) << i;
        EXPECT_FALSE(view.Tracking().IsOutlineShown()) << i;
        // The fine time shows at the moved edge while the mouse moves.
        const std::vector<gui::test::HelpBoxRecord> boxes = gui::test::TakeHelpBoxLog();
        // Only a drag with Alt shows a help box. The last one must carry the time the edge finally
        // took, above or below depending on the edge; the log was emptied before the drag, so
        // earlier cases do not count.
        if (c.modifiers != 0) {
            ASSERT_FALSE(boxes.empty()) << i;
            EXPECT_EQ(boxes.back().style, c.bottom ? gui::kHelpBoxBottom : gui::kHelpBoxTop) << i;
            EXPECT_EQ(boxes.back().text, binding::Narrow(FormatTimeText(c.bottom ? c.end : c.start, false))) << i;
        } else {
            EXPECT_TRUE(boxes.empty()) << i;
        }
    }
    // Only the span marker of the selected event stays inverted.
    view.HideCellCursor();
    EXPECT_EQ(gui::GetFeedbackCount(view.GetWindow()), 0u);
}

TEST_F(DayTrackingTest, AnEndInTheLastRowIsMidnightNeverLater) {
    TwDayView& view = Start();
    // Far enough down to bring the last row into view, where the mouse can reach it.
    view.ScrollTopTo(5000);
    Load(view, {Event(u"e", At(kThursday, 22), At(kThursday, 23), false)});
    TwEventPiece* piece = Timed(view, u"e");
    ASSERT_NE(piece, nullptr);
    // The row's position is in document coordinates; the origin turns it into a window y for the
    // drag.
    const int32_t lastRowY = view.Grid().rowY[static_cast<size_t>(view.Grid().rowCount - 1)] + view.GetOriginY();
    Drag(view, BottomEdge(view, *piece), {{ColumnX(view, kThursday), lastRowY + 3}});
    // The piece keeps its end as 24:00 of its own day, so it does not spill into the next one. The
    // server gets the same moment as 0:00 of the following day.
    EXPECT_EQ(piece->GetLastPiece()->GetEnd(), DateTime(kThursday, Time(24, 0)));
    ASSERT_EQ(server_->sent.size(), 1u);
    DateTime sent;
    EXPECT_TRUE(SentDateTime(server_->sent[0], u"EndDate", sent));
    EXPECT_EQ(sent, DateTime(kThursday + 1, Time(0)));
}

TEST_F(DayTrackingTest, ACancelledTrackingLeavesTheEvent) {
    TwDayView& view = StartAtEight({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    TwEventPiece* piece = Timed(view, u"e");
    ASSERT_NE(piece, nullptr);
    Mouse(view, gui::EventKind::kMouseButtonDown, BottomEdge(view, *piece));
    Mouse(view, gui::EventKind::kMouseMove, InRow(view, kThursday, Time(13, 0)));
    // Proves that the outline was there, so that its absence after the cancel means something.
    EXPECT_TRUE(view.Tracking().IsOutlineShown());
    // The button is never released; the tracking ends because the window loses the grab. Both the
    // platform's tracking and the view's must be over, the outline and any other feedback gone,
    // and the end still at 11:00.
    gui::test::LoseTrackingGrab(view.GetWindow());
    Drain();
    EXPECT_FALSE(gui::IsTracking());
    EXPECT_FALSE(view.Tracking().IsTracking());
    EXPECT_EQ(piece->GetLastPiece()->GetEnd(), At(kThursday, 11));
    EXPECT_FALSE(view.Tracking().IsOutlineShown());
    EXPECT_EQ(gui::GetFeedbackCount(view.GetWindow()), 0u);
    EXPECT_TRUE(server_->sent.empty());
}

TEST_F(DayTrackingTest, ARefusedResizeIsToldAndTheEventStays) {
    TwDayView& view = StartAtEight({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    TwEventPiece* piece = Timed(view, u"e");
    ASSERT_NE(piece, nullptr);
    (void)gui::test::TakeMessageBoxLog();
    // Set before the drag, so the store started by letting go is the one refused.
    server_->refuse = true;
    Drag(view, BottomEdge(view, *piece), {InRow(view, kThursday, Time(12, 0))});
    Drain();
    // The selected piece is asked for again instead of using the pointer from before the refusal.
    EXPECT_EQ(view.GetSelectedPiece()->GetLastPiece()->GetEnd(), At(kThursday, 11));
    EXPECT_FALSE(view.IsPieceChanged());
    const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
    // Once, saying the event went back, not that the change stays.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].resId, TwDayView::kMoveUndoneText);
    // The cached record holds the old end too: a later store sends that.
    server_->refuse = false;
    // Only the title changes here, yet the store sends EndDate too. If the refused 12:00 had
    // stayed in the record, it would reach the server now. A count of 1 also shows that the
    // refused request was not put into sent.
    view.SetChainTitle(binding::UString(u"Renamed"), view.GetSelectedPiece());
    view.StorePiece(view.GetSelectedPiece());
    ASSERT_EQ(server_->sent.size(), 1u);
    DateTime sent;
    EXPECT_TRUE(SentDateTime(server_->sent[0], u"EndDate", sent));
    EXPECT_EQ(sent, At(kThursday, 11));
}

TEST_F(DayTrackingTest, AnAllDayEndGoesToMidnightOfTheDayLetGoInsideTheBandOnly) {
    TwDayView& view = Start();
    const Date tuesday = kThursday - 2;
    // The bar covers Tuesday alone: its end is Wednesday 0:00, the first moment after it.
    Load(view, {Event(u"e", At(tuesday, 0), At(tuesday + 1, 0), true)});
    ASSERT_EQ(view.Layout().dayEventPieces.Count(), 1);
    TwEventPiece* bar = view.Layout().dayEventPieces.At(0);
    bar->AccessMode = 0xFFFF;
    const int32_t y = (bar->Rect.top + bar->Rect.bottom) / 2;
    // Pressed one pixel inside the bar's right side and moved level with the bar, so the mouse
    // stays within the all-day band. The day it is let go on is included, so the end becomes 24:00
    // on Thursday.
    Drag(view, {bar->Rect.right - 1, y}, {{ColumnX(view, kThursday), y}});
    EXPECT_EQ(view.Tracking().GetKind(), TwDayTracking::Kind::kRightEnd);
    ASSERT_NE(view.GetSelectedPiece(), nullptr);
    EXPECT_EQ(view.GetSelectedPiece()->GetStart(), At(tuesday, 0));
    EXPECT_EQ(view.GetSelectedPiece()->GetLastPiece()->GetEnd(), DateTime(kThursday, Time(24, 0)));
    ASSERT_EQ(server_->sent.size(), 1u);

    // Let go over the grid: nothing changes.
    view.PreparePaint();
    bar = view.GetSelectedPiece()->GetLastPiece();
    // Saturday noon lies below the band. The end stays on Thursday, no second request goes out and
    // the outline is taken away.
    Drag(view, {bar->Rect.right - 1, y}, {{ColumnX(view, kThursday + 2), TimeY(view, Time(12, 0))}});
    EXPECT_EQ(view.GetSelectedPiece()->GetLastPiece()->GetEnd(), DateTime(kThursday, Time(24, 0)));
    EXPECT_EQ(server_->sent.size(), 1u);
    EXPECT_FALSE(view.Tracking().IsOutlineShown());

    // The left end goes to the start of the day let go on.
    view.PreparePaint();
    bar = view.GetSelectedPiece();
    // Pulling the left end to Monday moves the start to Monday 0:00 and must leave the end alone;
    // this is the second request.
    Drag(view, {bar->Rect.left + 1, y}, {{ColumnX(view, tuesday - 1), y}});
    EXPECT_EQ(view.Tracking().GetKind(), TwDayTracking::Kind::kLeftEnd);
    EXPECT_EQ(view.GetSelectedPiece()->GetStart(), At(tuesday - 1, 0));
    EXPECT_EQ(view.GetSelectedPiece()->GetLastPiece()->GetEnd(), DateTime(kThursday, Time(24, 0)));
    EXPECT_EQ(server_->sent.size(), 2u);
}

TEST_F(DayTrackingTest, TheBandsBorderStopsAtOneLineAndAtItsBarsPlusARow) {
    TwDayView& view = Start();
    const gui::Rect splitter = view.GetSplitterRect();
    const gui::Point from{(splitter.left + splitter.right) / 2, (splitter.top + splitter.bottom) / 2};
    Mouse(view, gui::EventKind::kMouseButtonDown, from);
    ASSERT_EQ(view.Tracking().GetKind(), TwDayTracking::Kind::kSplitter);
    // Taking hold of the border already switches the automatic height off, before any move, so the
    // band does not size itself while it is dragged.
    EXPECT_FALSE(view.IsAutoSizeDayRegion());
    // A y of 0 would leave the band no height; it stops at one line.
    Mouse(view, gui::EventKind::kMouseMove, {from.x, 0});
    EXPECT_EQ(view.Grid().dayRegionHeight, view.Grid().lineHeight);
    // Far below what the bars need, the band stops at their bottom plus one row.
    Mouse(view, gui::EventKind::kMouseMove, {from.x, 500});
    EXPECT_EQ(view.Grid().dayRegionHeight, view.GetNeededDayRegionBottom() + view.Grid().rowHeight);
    Mouse(view, gui::EventKind::kMouseButtonUp, {from.x, 500});
    EXPECT_EQ(view.GetWindow().GetPointer(), gui::kPointerArrow);
    // The header height changes with the border, so the origin has to follow. Their difference
    // must still be the visible top, or the rows would no longer start right beneath the header.
    EXPECT_EQ(view.Grid().headerHeight - view.GetOriginY(), view.GetVisibleTop());
}

TEST_F(DayTrackingTest, TheTopBandScrollsOnlyWhileTheGridIsScrolledDown) {
    TwDayView& view = Start();
    const gui::Window window = view.GetWindow();
    const int32_t x = ColumnX(view, kThursday);
    // Three pixels below the header, inside the strip that sets off scrolling upwards.
    const int32_t band = view.Grid().headerHeight + 3;

    // At the very top there is nothing to scroll to, so no timer starts. The mouse is simply over
    // the first time row, and the selection reaches from 2:00 up to row 1 in column 4, Thursday's
    // with Monday as column 1.
    view.ScrollToTime(Time(0));
    Mouse(view, gui::EventKind::kMouseButtonDown, InRow(view, kThursday, Time(2, 0)));
    Mouse(view, gui::EventKind::kMouseMove, {x, band});
    EXPECT_FALSE(view.Tracking().AutoScrollTimer().IsActive());
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{4, 1}));
    Mouse(view, gui::EventKind::kMouseButtonUp, {x, band});

    view.ScrollToTime(Time(8, 0));
    const int32_t top = view.GetVisibleTop();
    Mouse(view, gui::EventKind::kMouseButtonDown, InRow(view, kThursday, Time(9, 0)));
    Mouse(view, gui::EventKind::kMouseMove, {x, band});
    ASSERT_TRUE(view.Tracking().AutoScrollTimer().IsActive());
    // Fires the timer by hand instead of waiting; one firing scrolls by one row.
    ASSERT_TRUE(gui::test::FireTimer(view.Tracking().AutoScrollTimer()));
    EXPECT_EQ(view.GetVisibleTop(), top - view.Grid().rowHeight);
    // The selection follows the row that came into view.
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{4, view.Grid().SlotOfTime(Time(7, 30))}));
    // The pressed cell at 9:00 stays the fixed end; only the other end went up, from 8:00 to 7:30.
    EXPECT_EQ(view.Grid().selectionEnd, (TwDayGrid::Cell{4, view.Grid().SlotOfTime(Time(9, 0))}));
    // The timer goes on as long as the mouse is held in the strip, and letting go must stop it.
    EXPECT_TRUE(view.Tracking().AutoScrollTimer().IsActive());
    Mouse(view, gui::EventKind::kMouseButtonUp, {x, band});
    EXPECT_FALSE(view.Tracking().AutoScrollTimer().IsActive());
    (void)window;
}

TEST_F(DayTrackingTest, AnEdgeHeldAtTheBottomScrollsAndEndsInTheRowThatCameIntoView) {
    TwDayView& view = StartAtEight({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    TwEventPiece* piece = Timed(view, u"e");
    ASSERT_NE(piece, nullptr);
    const int32_t h = view.GetWindow().GetOutputSize().height;
    // Three pixels above the window's bottom, the counterpart of the strip below the header.
    const gui::Point band{ColumnX(view, kThursday), h - 3};
    Mouse(view, gui::EventKind::kMouseButtonDown, BottomEdge(view, *piece));
    Mouse(view, gui::EventKind::kMouseMove, band);
    ASSERT_TRUE(view.Tracking().AutoScrollTimer().IsActive());
    const int32_t top = view.GetVisibleTop();
    ASSERT_TRUE(gui::test::FireTimer(view.Tracking().AutoScrollTimer()));
    EXPECT_EQ(view.GetVisibleTop(), top + view.Grid().rowHeight);
    EXPECT_TRUE(view.Tracking().IsOutlineShown());
    EXPECT_TRUE(view.Tracking().AutoScrollTimer().IsActive());
    Mouse(view, gui::EventKind::kMouseButtonUp, band);
    EXPECT_FALSE(view.Tracking().AutoScrollTimer().IsActive());
    // The cell is looked up only after the scroll: the mouse has not moved, but with the new
    // origin the same window point lies in a row further down. False asks for the end of that row,
    // where a bottom edge lands.
    const TwDayGrid::Cell cell = view.Grid().CellFromPoint({band.x, band.y - view.GetOriginY()}, true);
    EXPECT_EQ(piece->GetLastPiece()->GetEnd(), view.Grid().CellToDateTime(cell, false));
    // Rules out that the edge simply stayed where it was, which the comparison above would not
    // tell by itself.
    EXPECT_GT(piece->GetLastPiece()->GetEnd(), At(kThursday, 11));
    EXPECT_FALSE(view.Tracking().IsOutlineShown());
}

TEST_F(DayTrackingTest, DraggingOverHeadingsOrCellsSelectsFromThePressedOne) {
    TwDayView& view = Start();
    view.ScrollToTime(Time(8, 0));
    const Date tuesday = kThursday - 2;
    const int32_t heading = view.Grid().headerRowHeight / 2;
    // The drag goes one day to the right and then back past its start. Friday must drop out again:
    // the selection runs from the pressed heading to the current one, not over all headings
    // touched.
    Drag(view, {ColumnX(view, kThursday), heading}, {{ColumnX(view, kThursday + 1), heading},
                                                    {ColumnX(view, tuesday), heading}});
    EXPECT_TRUE(view.Grid().daySelectionActive);
    // Starts at 1 because column 0 is the ruler. Each column is checked both ways: marked from
    // Tuesday to Thursday, unmarked elsewhere.
    for (int32_t c = 1; c < view.Grid().columnCount; ++c) {
        const Date day = view.Grid().GetColumnDate(c);
        EXPECT_EQ(view.Grid().dayKinds[static_cast<size_t>(c)] > 0, day >= tuesday && day <= kThursday) << c;
    }
    EXPECT_EQ(view.Grid().cursorCell, (TwDayGrid::Cell{view.Grid().ColumnOfDate(tuesday), 0}));

    // Let go before the pressed cell, so the ends swap: the start is Tuesday 9:00, where the mouse
    // is, and the end Thursday 10:00, where it was pressed. The time selection also replaces the
    // day selection left from the headings.
    Drag(view, InRow(view, kThursday, Time(10, 0)), {InRow(view, kThursday + 1, Time(11, 0)),
                                                     InRow(view, tuesday, Time(9, 0))});
    EXPECT_TRUE(view.Grid().timeSelectionActive);
    EXPECT_FALSE(view.Grid().daySelectionActive);
    EXPECT_EQ(view.Grid().selectionStart, view.Grid().CellOfDateTime(DateTime(tuesday, Time(9, 0)), true));
    EXPECT_EQ(view.Grid().selectionEnd, view.Grid().CellOfDateTime(DateTime(kThursday, Time(10, 0)), true));
    EXPECT_FALSE(gui::IsTracking());
}

// The limit of one step between both ends applies across midnight too: the moved edge goes over to
// the neighbour day instead of being cut at the day's border.
TEST_F(DayTrackingTest, EdgesPastMidnightCarryIntoTheNeighbourDay) {
    TwDayView& view = Start();
    const Date wednesday = kThursday - 1;
    Load(view, {Event(u"late", At(kThursday, 23, 50), DateTime(kThursday + 1, Time(0)), false),
                Event(u"early", At(wednesday, 0), At(wednesday, 0, 10), false)});

    view.ScrollTopTo(5000);
    TwEventPiece* late = Timed(view, u"late");
    ASSERT_NE(late, nullptr);
    Begin(view, *late, TwDayTracking::Kind::kBottomEdge, InRow(view, kThursday, Time(23, 30)));
    // The 23:00 row would end the event at 23:30, before its start at 23:50. One raster step after
    // the start is 23:50 + 30 minutes, 0:20 on Friday.
    Call(view, InRow(view, kThursday, Time(23, 0)), 0);
    Call(view, InRow(view, kThursday, Time(23, 0)), gui::kTrackingEnd);
    EXPECT_EQ(view.GetSelectedPiece()->GetStart(), At(kThursday, 23, 50));
    EXPECT_EQ(view.GetSelectedPiece()->GetLastPiece()->GetEnd(), At(kThursday + 1, 0, 20));

    view.ScrollToTime(Time(0));
    TwEventPiece* early = Timed(view, u"early");
    ASSERT_NE(early, nullptr);
    Begin(view, *early, TwDayTracking::Kind::kTopEdge, InRow(view, wednesday, Time(0)));
    // The 0:30 row would start the event after its end at 0:10. One step before the end is 23:40
    // on Tuesday, and that day must reach the server in StartDate as well.
    Call(view, InRow(view, wednesday, Time(0, 30)), 0);
    Call(view, InRow(view, wednesday, Time(0, 30)), gui::kTrackingEnd);
    EXPECT_EQ(view.GetSelectedPiece()->GetStart(), At(wednesday - 1, 23, 40));
    EXPECT_EQ(view.GetSelectedPiece()->GetLastPiece()->GetEnd(), At(wednesday, 0, 10));
    ASSERT_EQ(server_->sent.size(), 2u);
    DateTime sent;
    EXPECT_TRUE(SentDateTime(server_->sent[1], u"StartDate", sent));
    EXPECT_EQ(sent, At(wednesday - 1, 23, 40));
}

TEST_F(DayTrackingTest, WithoutAShownDateEndsAndStartsStayOnTheEventsOwnDays) {
    TwDayView& view = Start();
    // Loose pieces, as the tracking's copies are.
    TwEventPiece later;
    // Eleven days on is outside the shown week, so the piece has no column of its own in the grid.
    later.StartDate = later.EndDate = kThursday + 11;
    later.StartTime = Time(10, 0);
    later.EndTime = Time(11, 0);
    // Only the time of the given date-time is used, on the piece's own day: Thursday 12:00 becomes
    // 12:00 eleven days later. The 9:00 below lies before the start at 10:00, so the end stops one
    // raster step after it, at 10:30.
    EXPECT_TRUE(view.Tracking().SetPieceEnd(later, At(kThursday, 12), true, true));
    EXPECT_EQ(later.GetEnd(), At(kThursday + 11, 12));
    EXPECT_TRUE(view.Tracking().SetPieceEnd(later, At(kThursday - 1, 9), true, true));
    EXPECT_EQ(later.GetEnd(), At(kThursday + 11, 10, 30));

    TwEventPiece earlier;
    earlier.StartDate = earlier.EndDate = kThursday - 11;
    earlier.StartTime = Time(10, 0);
    earlier.EndTime = Time(11, 0);
    // The last argument picks the step. False means 5 minutes: 12:00 lies past the end at 11:00,
    // so the start stops at 10:55. With true the step above was the raster's 30 minutes.
    EXPECT_TRUE(view.Tracking().SetPieceStart(earlier, At(kThursday, 12), true, false));
    EXPECT_EQ(earlier.GetStart(), At(kThursday - 11, 10, 55));
    // Without the keep flag the time is taken as given.
    EXPECT_TRUE(view.Tracking().SetPieceStart(earlier, At(kThursday - 12, 8), false, false));
    EXPECT_EQ(earlier.GetStart(), At(kThursday - 12, 8));
    // The same start a second time changes nothing, and the result says so with false.
    EXPECT_FALSE(view.Tracking().SetPieceStart(earlier, At(kThursday - 12, 8), false, false));
}

}  // namespace
