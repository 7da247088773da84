/*
 * Turns a held mouse button over the day view into a cell or day selection, a shifted all-day
 * border, or a new place for the selected event. HandleTracking passes each event to the Track
 * function of the armed kind, while DragOver serves the view's own drag. Until the button is
 * released, an event's moves go to unlinked copies and show only as an inverted outline. The final
 * call of an edge tracking writes the selected piece through Place and hands it to StoreOrRestore.
 * In a scroll zone the one-shot timer takes over and draws the feedback after each scrolled line.
 */
#include "client/views/day/TwDayTracking.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/common/TwEventRangeCache.h"
#include "client/views/common/TwRectangleList.h"
#include "client/views/day/TwDayCellSelection.h"
#include "client/views/day/TwDayView.h"
#include "platform/gui/help_box.h"
#include "platform/gui/output_device.h"
#include "platform/gui/tracking.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

constexpr Time kMidnight{0};
// A time of its own beside 0:00, so an event can end with its day and keep that day's date as its
// end date.
constexpr Time kDayEnd{24, 0};
constexpr int32_t kFiveMinutes = 300;
constexpr gui::Rect kNotPlaced{-10, -10, -10, -10};
// The fine drag's tip: "       9:05 - 10:05 ".
constexpr char16_t kTipLead[] = u"       ";
constexpr char16_t kTipJoin[] = u" - ";
constexpr char16_t kTipEnd[] = u" ";

// The pointer x strictly inside the day columns.
bool InDayColumns(const TwDayGrid& grid, int32_t x) {
    // Column 0 has no day, so the left bound is the edge of column 1; with a single column it
    // falls back to the only edge there is. Both bounds are exclusive.
    return grid.columnX[1 < grid.columnCount ? 1 : 0] < x && x < grid.columnX[static_cast<size_t>(grid.columnCount)];
}

// In seconds: one raster step, or 300 for fine positioning.
int32_t MinimumLength(const TwDayView& view, bool rasterMinimum) {
    return rasterMinimum ? view.Grid().rasterStep.GetWholeSeconds() : kFiveMinutes;
}

// An end on 0:00 after its start date reads as 24:00 of the day before.
DateTime AsEnd(DateTime end, Date startDate) {
    // Start 3 May and end 4 May 0:00 give 3 May 24:00, so the event does not reach into a day it
    // has no time on. An end at 0:00 on the start date itself stays as it is.
    if (end.GetTime() == kMidnight && end.GetDate() > startDate) return {end.GetDate() - 1, kDayEnd};
    return end;
}

}  // namespace

// ---- limits and moves ----

void TwDayTracking::Place(TwEventPiece& piece, DateTime start, DateTime end, bool allDay) {
    TwDayView& view = view_;
    TwEventPiece* first = piece.GetFirstPiece();
    // Any piece but the selected one is a working copy: its values are written and the view is
    // left alone. The start goes to the first piece and the end to the last, which are the same
    // piece in a copy from MakeWholeEventPiece.
    if (first != view.GetSelectedPiece()) {
        TwEventPiece* last = first->GetLastPiece();
        first->StartDate = start.GetDate();
        first->StartTime = start.GetTime();
        last->EndDate = end.GetDate();
        last->EndTime = end.GetTime();
        for (TwEventPiece* p = first; p != nullptr; p = p->Next) p->DayEvent = allDay ? 1 : 0;
        return;
    }
    TwDayLayout& layout = view.Layout();
    // Must come before the chain is collapsed, while the pieces still hold the old place; the call
    // at the end covers the new one.
    view.InvalidatePiece(*first);
    // Leaves the event as one piece, which is why the end can be written to first below.
    // InsertPiece cuts it again for the new place.
    layout.CollapsePieceChain(first);
    first->StartDate = start.GetDate();
    first->StartTime = start.GetTime();
    first->EndDate = end.GetDate();
    first->EndTime = end.GetTime();
    TwEventPieceList& other = allDay ? layout.dayEventPieces : layout.timedEventPieces;
    // A full list keeps the event where it is.
    if ((first->DayEvent != 0) != allDay && other.Count() < TwEventPieceList::kMaxCount) {
        // Ownership passes from one list to the other through owned, while first keeps pointing to
        // the same object and can still be used after the move.
        std::unique_ptr<TwEventPiece> owned = layout.RemovePieceFromList(first, false);
        if (owned != nullptr) {
            owned->DayEvent = allDay ? 1 : 0;
            owned->Previous = owned->Next = nullptr;
            // The same object: the cached record's piece stays valid.
            (void)other.Append(std::move(owned));
            layout.InsertPiece(first);
            if (allDay) view.HideCellCursor();
        }
    } else {
        layout.InsertPiece(first);
    }
    // A change of kind touches both lists, so both are marked before PreparePaint runs. The last
    // InvalidatePiece follows it in order to work from the new layout.
    layout.dayPiecesDirty = layout.timedPiecesDirty = 1;
    view.SetPieceChanged(true);
    view.PreparePaint();
    view.InvalidatePiece(*first);
}

// Returns true only when the end really changed. The end is compared twice, before and after the
// limits, because a target beyond the limit may be cut back to the end the event already has;
// TrackEdge then skips the redraw.
bool TwDayTracking::SetPieceEnd(TwEventPiece& piece, DateTime at, bool keepAfterStart,
                                bool rasterMinimum) {
    TwDayView& view = view_;
    const TwEventPiece* first = piece.GetFirstPiece();
    if (first->GetLastPiece()->GetEnd() == at) return false;
    const DateTime start = first->GetStart();
    if (keepAfterStart) {
        // A target on or before the start's day is first brought to a shown day, keeping its time
        // of day; only then are the times compared.
        if (start.GetDate() >= at.GetDate()) {
            Date date = view.Grid().FirstShownOnOrAfter(piece.StartDate);
            // No shown date qualifies: the event's own start date.
            if (date == TwDayGrid::kNoShownDate && !view.Grid().IsDateShown(date)) date = start.GetDate();
            at.SetDate(date);
        }
        // With a raster of 30 minutes and a start at 9:00, a target of 8:30 becomes 9:30. A start
        // at 23:30 gives 0:00 of the next day, which AsEnd turns into 24:00 of the start date; a
        // start at 23:45 gives 0:15 of the next day.
        if (at <= start) at = AsEnd(AddDurationToDateTime(start, MinimumLength(view, rasterMinimum)), start.GetDate());
    }
    if (first->GetLastPiece()->GetEnd() == at) return false;
    Place(piece, start, at, first->DayEvent != 0);
    return true;
}

// The mirror of SetPieceEnd: the end stays fixed and the start is held before it, with the same
// two comparisons.
bool TwDayTracking::SetPieceStart(TwEventPiece& piece, DateTime at, bool keepBeforeEnd,
                                  bool rasterMinimum) {
    TwDayView& view = view_;
    const TwEventPiece* first = piece.GetFirstPiece();
    if (first->GetStart() == at) return false;
    const DateTime end = first->GetLastPiece()->GetEnd();
    if (keepBeforeEnd) {
        if (at.GetDate() >= end.GetDate()) {
            Date date = view.Grid().LastShownOnOrBefore(end.GetDate());
            if (date == TwDayGrid::kNoShownDate && !view.Grid().IsDateShown(date)) date = end.GetDate();
            at.SetDate(date);
        }
        // An end at 10:00 and a target of 10:15 give 9:30 with a 30-minute raster and 9:55 with
        // the fine minimum. The result is a start, so AsEnd is not applied.
        if (at >= end) at = AddDurationToDateTime(end, -MinimumLength(view, rasterMinimum));
    }
    if (first->GetStart() == at) return false;
    Place(piece, at, end, first->DayEvent != 0);
    return true;
}

// Shifts both ends by the same duration, so the length stays. An event from 22:00 to 23:00 moved
// by one hour ends at 24:00 of its own day, not at 0:00 of the next. Without a shift or a change
// of kind nothing is touched, not even the view's changed mark.
void TwDayTracking::MovePiece(TwEventPiece& piece, TwDuration shift, bool allDay) {
    const TwEventPiece* first = piece.GetFirstPiece();
    if (shift == 0 && (first->DayEvent != 0) == allDay) return;
    const DateTime start = AddDurationToDateTime(first->GetStart(), shift);
    DateTime end = AddDurationToDateTime(first->GetLastPiece()->GetEnd(), shift);
    if (end != start) end = AsEnd(end, start.GetDate());
    Place(piece, start, end, allDay);
}

// ---- feedback ----

void TwDayTracking::BuildOutline(std::vector<gui::Rect>& out, const TwEventPiece& piece,
                                 bool allDay) {
    TwDayView& view = view_;
    // The outline is computed from the layout, so pending layout work has to be done first.
    view.PreparePaint();
    TwRectangleList list(8, 8);
    view.Layout().BuildOutline(list, piece, allDay);
    out.clear();
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
    // The list is left with at least one rectangle, here the one placed nowhere.
    if (out.empty()) ResetOutline(out);
}

// Reads the rectangles the chain has now, where BuildOutline works out those a changed copy would
// get. It therefore needs the real piece and not a copy.
void TwDayTracking::BuildPlacedOutline(std::vector<gui::Rect>& out, const TwEventPiece& piece) {
    TwDayView& view = view_;
    view.PreparePaint();
    TwRectangleList list(8, 8);
    const TwEventPiece* first = piece.GetFirstPiece();
    view.Layout().OutlineOfPlacedChain(list, *first, first->DayEvent != 0);
    out.clear();
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
    if (out.empty()) ResetOutline(out);
}

void TwDayTracking::RemoveFeedback() {
    TwDayView& view = view_;
    if (outlineShown_) InvertOutline();
    view.HideCellCursor();
    ResetOutline(startOutline_);
}

void TwDayTracking::ShowEdgeTimeText(const binding::UString& text, bool atStart,
                                     const gui::Rect& rect) {
    TwDayView& view = view_;
    // Adding the origin turns document into window coordinates, the reverse of the subtraction
    // done for pointer positions. With an origin of -200, a bottom edge at 500 puts the text at
    // 298.
    const int32_t originY = view.GetOriginY();
    const gui::Point at = atStart ? gui::Point{rect.left + 2, rect.top + originY + 2}
                                  : gui::Point{rect.left + 2, rect.bottom + originY - 2};
    gui::ShowHelpBox(view.GetWindow(), gui::Rect{at.x, at.y, at.x, at.y}, binding::Narrow(text),
                     atStart ? gui::kHelpBoxTop : gui::kHelpBoxBottom);
}

void TwDayTracking::StoreOrRestore(const TwEventPiece& before) {
    TwDayView& view = view_;
    TwEventPiece* piece = view.GetSelectedPiece();
    if (piece == nullptr) return;
    // Taken before the store, so that the decisions below go by what the piece was when the call
    // began.
    const bool wasNew = view.IsNewPiece();
    // A stored event's move that is refused goes back (below), and its box
    // says so; a new event stays as typed.
    view.SetRefusalUndoesTheChange(!wasNew);
    view.StorePlace(piece);
    view.SetRefusalUndoesTheChange(false);
    // The store may have changed the selection. Only the pointers are compared here, so piece is
    // not read unless it is still the selected one.
    if (view.GetSelectedPiece() != piece) return;
    // The next tracking or drag starts from the event as it is now.
    wholePiece_ = MakeWholeEventPiece(*piece);
    // A refusal leaves the piece changed with its failure told.
    if (wasNew || !view.IsPieceChanged() || !view.IsStoreFailurePosted()) return;
    Place(*piece, before.GetStart(), before.GetEnd(), before.DayEvent != 0);
    // The cached record took the refused values on the way out.
    if (TwEventRangeCache* cache = view.ItemCache()) {
        if (TwVEvent* record = cache->FindEventOfPiece(piece)) piece->StoreTo(*record);
    }
    // Has to follow Place, which marks the piece as changed; otherwise the restored event would
    // count as edited. The whole piece is taken again for the same reason: the copy made above
    // holds the refused place.
    view.SetPieceChanged(false);
    wholePiece_ = MakeWholeEventPiece(*piece);
    view.MoveCellCursorToPiece(*piece);
}

// ---- the press ----

void TwDayTracking::Press(gui::Point window, TwDayGrid::Cell anchor) {
    pressWindow_ = window;
    pressDocument_ = {window.x, window.y - view_.GetOriginY()};
    anchor_ = anchor;
}

void TwDayTracking::Arm(Kind kind) {
    kind_ = kind;
    isTracking_ = true;
    // The edge tracking changes this copy from event to event and starts anew from the whole piece
    // with each press.
    edgePiece_ = wholePiece_;
}

void TwDayTracking::Begin(Kind kind) {
    Arm(kind);
    // A tracking that never got its final call left the flag behind.
    fresh_ = true;
    const bool onEdge = kind == Kind::kTopEdge || kind == Kind::kBottomEdge || kind == Kind::kLeftEnd ||
                        kind == Kind::kRightEnd;
    TwEventPiece* selected = view_.GetSelectedPiece();
    // Built before the platform's tracking starts, because the first move copies it into outline_
    // as the place the event is leaving.
    if (onEdge && selected != nullptr) BuildPlacedOutline(startOutline_, *selected);
    (void)gui::StartTracking(view_.GetWindow());
}

// ---- the outline ----

void TwDayTracking::InvertOutline() {
    // Inverting the same rectangles twice restores the picture, so one function both shows and
    // removes the outline and the flag flips with each call. Callers check the flag first and take
    // a shown outline away before building other rectangles; otherwise the old frame would stay on
    // the screen.
    outlineShown_ = !outlineShown_;
    gui::OutputDevice device(view_.GetWindow());
    device.SetRasterMode(gui::kRasterInvert);
    for (auto it = outline_.rbegin(); it != outline_.rend(); ++it) {
        const gui::Rect& r = *it;
        if (r.right == gui::Rect::kEmpty || r.bottom == gui::Rect::kEmpty) continue;
        // Tracking style 2: a frame two pixels wide.
        device.OutlineRect(r);
        const gui::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        if (!inner.IsEmpty()) device.OutlineRect(inner);
    }
}

void TwDayTracking::SetOutline(std::vector<gui::Rect> outline) {
    // Removed while outline_ still holds the rectangles that were drawn. The new outline is left
    // hidden for the caller to show.
    if (outlineShown_) InvertOutline();
    outline_ = std::move(outline);
}

void TwDayTracking::ResetOutline(std::vector<gui::Rect>& list) {
    list.clear();
    list.push_back(kNotPlaced);
}

// ---- the view's own drag ----

void TwDayTracking::BeginDrag(gui::Point at, bool inDayRegion) {
    TwDayView& view = view_;
    TwEventPiece* selected = view.GetSelectedPiece();
    if (selected == nullptr) return;
    dragPiece_ = MakeWholeEventPiece(*selected);
    // A press in the all-day band has no time row, so the row of the event's start time serves as
    // anchor. A drop into the time area then counts its rows from there.
    if (inDayRegion) {
        anchor_.column = view.Grid().ColumnFromX(at.x);
        anchor_.row = view.Grid().SlotOfTime(dragPiece_.StartTime);
    }
    pressWindow_ = at;
    pressDocument_ = {at.x, at.y - view.GetOriginY()};
    BuildPlacedOutline(startOutline_, *selected);
}

void TwDayTracking::EndDrag() {
    if (outlineShown_) {
        InvertOutline();
        view_.HideCellCursor();
    }
    ResetOutline(startOutline_);
}

TwDuration TwDayTracking::DropShift(gui::Point at, bool withRows, bool fine) const {
    const TwDayGrid& grid = view_.Grid();
    TwDuration shift = 0;
    // The shift comes from the columns' dates, not their number: from a Friday column to a
    // neighbour that shows Monday it is three days. Outside the day columns the day part stays 0
    // and the rows may still count.
    if (InDayColumns(grid, at.x))
        shift = DaysBetween(grid.GetColumnDate(grid.ColumnFromX(pressWindow_.x)),
                            grid.GetColumnDate(grid.ColumnFromX(at.x)));
    if (!withRows) return shift;
    const gui::Point document{at.x, at.y - view_.GetOriginY()};
    // Positive when the pointer is above the anchor; RowsToDuration turns the sign round. Anchor
    // row 18 and pointer row 20 give -2, which is one hour later with a 30-minute raster.
    const int32_t rows = anchor_.row - grid.CellFromPoint(document, false).row;
    return AddDurations(shift, fine ? FineRowsToDuration(rows, document.y) : RowsToDuration(rows));
}

bool TwDayTracking::DragOver(gui::Point at, bool fine, bool leaving) {
    TwDayView& view = view_;
    // The first call after ArmMove shows the event's present place, before any shift is worked
    // out.
    if (moveArmed_) {
        outline_ = startOutline_;
        if (!outlineShown_) InvertOutline();
    }
    // Each call starts from the whole piece and applies the full shift from the press, so shifts
    // do not add up. dragPiece_ only remembers the place last drawn.
    TwEventPiece moved = wholePiece_;
    if (leaving) {
        if (outlineShown_) InvertOutline();
        view.HideCellCursor();
        return true;
    }
    moveArmed_ = false;
    const gui::Point document{at.x, at.y - view.GetOriginY()};
    const TwDayHitTest hits = view.HitTest();
    if (hits.IsInTimeArea(document)) {
        const bool inZone = view.IsInScrollZone(at, true);
        // An event that was last outlined in the band needs a new outline here even if its dates
        // and times are the same.
        bool changed = dragPiece_.DayEvent != 0;
        if (inZone) {
            StartAutoScroll(at, true);
        } else {
            MovePiece(moved, DropShift(at, true, fine), false);
            changed = !IsSamePlace(moved, dragPiece_);
        }
        // The old outline goes before the tip is shown and before outline_ is rebuilt. In the
        // scroll zone this is left to the timer, which draws its own outline after scrolling.
        if (changed && !inZone) {
            dragPiece_ = moved;
            if (outlineShown_) InvertOutline();
            view.HideCellCursor();
        }
        if (fine) {
            const binding::UString text = binding::UString(kTipLead) + FormatTimeText(moved.StartTime, false) +
                                          binding::UString(kTipJoin) + FormatTimeText(moved.EndTime, false) +
                                          binding::UString(kTipEnd);
            view.ShowTipAtPoint(text, at);
        }
        if (changed && !inZone) {
            BuildOutline(outline_, moved, false);
            InvertOutline();
            view.MoveCellCursorToPiece(moved);
        } else if (!outlineShown_) {
            InvertOutline();
            view.ShowCellCursor();
        }
        return true;
    }
    // The band is tested with the window point and the time area with the document point, as only
    // the latter moves with the scroll origin. A drop here counts whole days and no rows, and
    // makes the event all-day.
    if (hits.IsInDayRegion(at)) {
        view.HideCellCursor();
        MovePiece(moved, DropShift(at, false, fine), true);
        if (!IsSamePlace(moved, dragPiece_)) {
            dragPiece_ = moved;
            if (outlineShown_) InvertOutline();
            BuildOutline(outline_, moved, true);
        }
        if (!outlineShown_) InvertOutline();
        return true;
    }
    if (outlineShown_) InvertOutline();
    view.HideCellCursor();
    return false;
}

// ---- durations ----

TwEventPiece TwDayTracking::MakeWholeEventPiece(const TwEventPiece& piece) {
    const TwEventPiece* first = piece.GetFirstPiece();
    TwEventPiece whole = *first;
    whole.EndDate = first->GetLastPiece()->EndDate;
    whole.EndTime = first->GetLastPiece()->EndTime;
    // Without links the copy is its own first and last piece, so writing to it through Place
    // cannot reach the real chain.
    whole.Previous = whole.Next = nullptr;
    return whole;
}

TwDuration TwDayTracking::RowsToDuration(int32_t rows) const {
    // The product is formed in 64 bits and clamped, so an extreme row count cannot overflow the
    // 32-bit duration.
    const int64_t seconds = static_cast<int64_t>(rows) * view_.Grid().rasterStep.GetWholeSeconds();
    return TwDuration(static_cast<int32_t>(std::clamp<int64_t>(-seconds, INT32_MIN, INT32_MAX)));
}

TwDuration TwDayTracking::FineRowsToDuration(int32_t rows, int32_t y) const {
    const TwDayGrid& grid = view_.Grid();
    // The pointer's distance from the top of its row, added forwards in either direction. At 10
    // minutes into a 30-minute row, two rows below the anchor give +70 minutes and one row above
    // gives -20.
    const int32_t within =
        grid.TimeFromY(y, true).GetWholeSeconds() - grid.TimeFromY(grid.RowTopAt(y), true).GetWholeSeconds();
    return AddDurations(RowsToDuration(rows), within);
}

TwDuration TwDayTracking::DaysBetween(Date from, Date to) {
    return DurationBetween(DateTime(from, Time(0)), DateTime(to, Time(0)));
}

bool TwDayTracking::IsSamePlace(const TwEventPiece& a, const TwEventPiece& b) {
    return a.StartDate == b.StartDate && a.EndDate == b.EndDate && a.StartTime == b.StartTime &&
           a.EndTime == b.EndTime && a.DayEvent == b.DayEvent;
}

// ---- the tracking handler ----

void TwDayTracking::HandleTracking(const gui::TrackingEvent& event) {
    TwDayView& view = view_;
    gui::Window window = view.GetWindow();
    window.GrabFocus();
    const bool final = (event.flags & gui::kTrackingEnd) != 0;
    // Cleared before the dispatch, so the handlers run their final call with no tracking active.
    if (final) isTracking_ = false;
    const bool inZone = view.IsInScrollZone({event.x, event.y}, false);
    // A pointer that has left the zone must not go on scrolling; inside it, the handlers start the
    // timer again.
    if (!inZone || final) autoScrollTimer_.Stop();
    switch (kind_) {
        case Kind::kCells: TrackCells(event, inZone); break;
        case Kind::kDays: TrackDays(event); break;
        case Kind::kTopEdge:
        case Kind::kBottomEdge: TrackEdge(event, inZone); break;
        case Kind::kLeftEnd:
        case Kind::kRightEnd: TrackDayEdge(event); break;
        case Kind::kSplitter: TrackBorder(event); break;
    }
}

void TwDayTracking::TrackBorder(const gui::TrackingEvent& event) {
    TwDayView& view = view_;
    gui::Window window = view.GetWindow();
    if ((event.flags & gui::kTrackingEnd) != 0) window.SetPointer(gui::kPointerArrow);
    int32_t dy = event.y - pressWindow_.y;
    if (dy == 0) return;
    (void)view.MoveDayRegionBorder(dy);
    // The next event counts from here, so no movement is applied twice: a press at 100 followed by
    // events at 104 and 107 moves the border by 4 and then by 3.
    pressWindow_.y += dy;
    if (dy != 0) window.Invalidate();
}

void TwDayTracking::TrackCells(const gui::TrackingEvent& event, bool inZone) {
    TwDayView& view = view_;
    // The selection already stands from the last move, so the final call has nothing to add.
    if ((event.flags & gui::kTrackingEnd) != 0) return;
    const TwDayGrid::Cell cell = view.Grid().CellFromPoint({event.x, event.y - view.GetOriginY()}, true);
    view.Grid().cursorCell = cell;
    if (inZone) {
        StartAutoScroll({event.x, event.y}, false);
        return;
    }
    // Copies, because OrderCells may swap its arguments while the anchor has to stay where the
    // press was.
    TwDayGrid::Cell from{anchor_.column, anchor_.row};
    TwDayGrid::Cell to = cell;
    TwDayCellSelection::OrderCells(from, to);
    view.SelectCells(from, to);
}

void TwDayTracking::TrackDays(const gui::TrackingEvent& event) {
    TwDayView& view = view_;
    if ((event.flags & gui::kTrackingEnd) != 0) return;
    const int32_t pressed = view.Grid().ColumnFromX(pressWindow_.x);
    const int32_t column = view.Grid().ColumnFromX(event.x);
    view.Grid().cursorCell = {column, 0};
    // A press outside the day columns has no day to run from either.
    if (column <= 0 || pressed <= 0) return;
    // Ordered, so dragging to the left selects as well as dragging to the right.
    view.SelectDays(std::min(pressed, column), std::max(pressed, column));
}

DateTime TwDayTracking::EdgeTarget(const gui::TrackingEvent& event) {
    TwDayView& view = view_;
    const gui::Point p{event.x, event.y - view.GetOriginY()};
    // The fine modifier takes the time at the pointer itself; without it the target is an edge of
    // the cell, chosen by which end is being dragged.
    if (IsFine(event.code)) return view.Grid().PointToDateTime(p, true);
    return view.Grid().CellToDateTime(view.Grid().CellFromPoint(p, true), kind_ == Kind::kTopEdge);
}

void TwDayTracking::TrackEdge(const gui::TrackingEvent& event, bool inZone) {
    TwDayView& view = view_;
    // The selection can go away while the button is held; the tracking then ends without storing.
    if (view.GetSelectedPiece() == nullptr) {
        RemoveFeedback();
        isTracking_ = false;
        return;
    }
    const bool end = kind_ == Kind::kBottomEdge;
    const bool fine = IsFine(event.code);
    if ((event.flags & gui::kTrackingEnd) == 0) {
        if (fresh_) {
            outline_ = startOutline_;
            if (!outlineShown_) InvertOutline();
            fresh_ = false;
        }
        if (inZone) {
            StartAutoScroll({event.x, event.y}, false);
            return;
        }
        const DateTime target = EdgeTarget(event);
        // Only the working copy changes here. It keeps its place between events, so a false result
        // means that the outline on the screen is still right.
        const bool changed = end ? SetPieceEnd(edgePiece_, target, true, !fine)
                                 : SetPieceStart(edgePiece_, target, true, !fine);
        if (!changed) return;
        const TwEventPiece& moved = edgePiece_;
        view.HideCellCursor();
        if (outlineShown_) InvertOutline();
        if (fine) {
            const binding::UString text = FormatTimeText(end ? moved.EndTime : moved.StartTime, false);
            if (end) ShowEdgeTimeText(text, false, view.Layout().DayRect(moved.EndDate, kMidnight, moved.EndTime));
            else ShowEdgeTimeText(text, true, view.Layout().DayRect(moved.StartDate, moved.StartTime, kDayEnd));
        }
        BuildOutline(outline_, moved, false);
        InvertOutline();
        view.MoveCellCursorToPiece(moved);
        return;
    }
    const TwDayGrid::Cell cell = view.Grid().CellFromPoint({event.x, event.y - view.GetOriginY()}, true);
    // A release on the pressed cell before any move was drawn is a plain click: the event is
    // neither changed nor stored.
    if (IsAnchor(cell) && fresh_) return;
    RemoveFeedback();
    TwEventPiece& piece = *view.GetSelectedPiece();
    // Has to be taken before the end or start is set below, as StoreOrRestore returns the event to
    // this place after a refusal.
    const TwEventPiece before = MakeWholeEventPiece(piece);
    if ((event.flags & gui::kTrackingCancel) == 0) {
        const DateTime target = EdgeTarget(event);
        if (end) (void)SetPieceEnd(piece, target, true, !fine);
        else (void)SetPieceStart(piece, target, true, !fine);
        view.MoveCellCursorToPiece(*view.GetSelectedPiece());
        view.GetWindow().SetPointer(gui::kPointerArrow);
    }
    view.InvalidatePiece(*view.GetSelectedPiece());
    StoreOrRestore(before);
    fresh_ = true;
}

void TwDayTracking::TrackDayEdge(const gui::TrackingEvent& event) {
    TwDayView& view = view_;
    if (view.GetSelectedPiece() == nullptr) {
        RemoveFeedback();
        isTracking_ = false;
        return;
    }
    const bool end = kind_ == Kind::kRightEnd;
    view.PreparePaint();
    const bool inRegion = view.HitTest().IsInDayRegion({event.x, event.y});
    const Date date = view.Grid().GetColumnDate(view.Grid().ColumnFromX(event.x));
    if ((event.flags & gui::kTrackingEnd) == 0) {
        if (fresh_) {
            outline_ = startOutline_;
            if (!outlineShown_) InvertOutline();
        }
        if (outlineShown_) InvertOutline();
        fresh_ = false;
        // A new copy for each event, unlike the edge tracking: once the pointer leaves the band,
        // the outline goes back to the event's present place.
        TwEventPiece copy = wholePiece_;
        if (inRegion) {
            // Day edges land on whole days. If the bar starts on 3 May and the pointer is over 1
            // May, SetPieceEnd brings the end back to 3 May 24:00, a bar of one day, provided that
            // 3 May is shown.
            if (end) (void)SetPieceEnd(copy, {date, kDayEnd}, true, true);
            else (void)SetPieceStart(copy, {date, kMidnight}, true, true);
        }
        BuildOutline(outline_, copy, true);
        if (!outlineShown_) InvertOutline();
        return;
    }
    if (outlineShown_) InvertOutline();
    ResetOutline(startOutline_);
    TwEventPiece& piece = *view.GetSelectedPiece();
    const TwEventPiece before = MakeWholeEventPiece(piece);
    // A cancel or a release outside the band leaves the piece where it was.
    if ((event.flags & gui::kTrackingCancel) == 0 && inRegion) {
        view.GetWindow().SetPointer(gui::kPointerArrow);
        if (end) (void)SetPieceEnd(piece, {date, kDayEnd}, true, true);
        else (void)SetPieceStart(piece, {date, kMidnight}, true, true);
    }
    StoreOrRestore(before);
    fresh_ = true;
}

// ---- auto-scroll ----

void TwDayTracking::StartAutoScroll(gui::Point at, bool narrow) {
    // Kept as a window point: after a scroll the same point lies over another row, so the
    // selection or outline grows while the mouse rests.
    autoScrollPos_ = at;
    autoScrollNarrow_ = narrow;
    autoScrollTimer_.SetTimeout(kAutoScrollInterval);
    autoScrollTimer_.SetHandler([this] { OnAutoScrollTimer(); });
    autoScrollTimer_.Start();
}

void TwDayTracking::OnAutoScrollTimer() {
    TwDayView& view = view_;
    // The feedback is taken away before the grid scrolls under it, and is drawn again at the new
    // position further down.
    if (outlineShown_) InvertOutline();
    view.HideCellCursor();
    const gui::Point at = autoScrollPos_;
    bool scrolled = false;
    const bool narrow = autoScrollNarrow_;
    if (view.IsInScrollZone(at, narrow)) {
        // The wide top zone scrolls up; everything else down.
        const bool up = at.y <= view.Grid().headerHeight + 5 && view.GetVisibleTop() != 0;
        scrolled = view.ScrollLine(up);
        if (scrolled) view.GetWindow().Update();
    }
    TwDayGrid& grid = view.Grid();
    // Worked out after the scroll, since the origin may have changed.
    const TwDayGrid::Cell cell = grid.CellFromPoint({at.x, at.y - view.GetOriginY()}, true);
    const TwDayGrid::Cell anchor{anchor_.column, anchor_.row};
    if (isTracking_ && kind_ == Kind::kCells) {
        // The timer is started again only after a line was scrolled, so the run ends at the edge
        // of the grid or once the point is out of the zone.
        if (scrolled && grid.IsValidCell(anchor) && grid.IsValidCell(cell)) {
            TwDayGrid::Cell from = anchor;
            TwDayGrid::Cell to = cell;
            TwDayCellSelection::OrderCells(from, to);
            view.SelectCells(from, to);
            grid.cursorCell = cell;
            autoScrollTimer_.Start();
        }
        return;
    }
    // With no cell under the pointer the previous outline is shown again and the timer is not
    // restarted.
    if (!grid.IsValidCell(cell)) {
        InvertOutline();
        view.ShowCellCursor();
        return;
    }
    TwEventPiece copy = wholePiece_;
    const Date date = grid.GetColumnDate(cell.column);
    if (isTracking_ && kind_ == Kind::kBottomEdge) {
        const DateTime rowStart{date, grid.GetRowTime(cell.row)};
        DateTime end{date, grid.GetRowTime(cell.row + 1)};
        // A row above the start gives the end of the start's own row: start 9:00 and pointer row
        // 8:00 give 9:30 with a 30-minute raster.
        if (rowStart < copy.GetStart()) end = {copy.StartDate, grid.GetRowTime(grid.SlotOfTime(copy.StartTime) + 1)};
        copy.EndDate = end.GetDate();
        copy.EndTime = end.GetTime();
    } else if (isTracking_ && kind_ == Kind::kTopEdge) {
        // The mirror case: with an end at 10:00, a pointer row of 10:00 or later gives a start of
        // 9:30, one row before the end.
        DateTime start{date, grid.GetRowTime(cell.row)};
        if (copy.GetEnd() <= DateTime(date, grid.GetRowTime(cell.row + 1)))
            start = {copy.EndDate, grid.GetRowTime(grid.SlotOfTime(copy.EndTime) - 1)};
        copy.StartDate = start.GetDate();
        copy.StartTime = start.GetTime();
    } else if (!isTracking_) {
        // No tracking means the view's own drag. The shift is the same sum as in DropShift, taken
        // in whole rows, and the event keeps its kind.
        const TwDuration shift = AddDurations(DaysBetween(grid.GetColumnDate(anchor.column), date),
                                              RowsToDuration(anchor.row - cell.row));
        MovePiece(copy, shift, copy.DayEvent != 0);
    }
    BuildOutline(outline_, copy, false);
    InvertOutline();
    view.MoveCellCursorToPiece(copy);
    if (scrolled) autoScrollTimer_.Start();
}
