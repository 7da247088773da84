#include "client/views/day/TwDayTracking.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/common/TwEventRangeCache.h"
#include "client/views/common/TwRectangleList.h"
#include "client/views/day/TwDayCellSelection.h"
#include "client/views/day/TwDayView.h"
#include "platform/gui/help_box.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;
using Kind = TwDayView::TrackKind;

constexpr Time kMidnight{0};
constexpr Time kDayEnd{24, 0};
constexpr int32_t kFiveMinutes = 300;

bool IsAnchor(const TwDayView& view, TwDayGrid::Cell cell) {
    return cell.column == view.trackStartRect.left && cell.row == view.trackStartRect.top;
}

int32_t MinimumLength(const TwDayView& view, bool rasterMinimum) {
    return rasterMinimum ? view.grid.rasterStep.GetWholeSeconds() : kFiveMinutes;
}

// An end on 0:00 after its start date reads as 24:00 of the day before.
DateTime AsEnd(DateTime end, Date startDate) {
    if (end.GetTime() == kMidnight && end.GetDate() > startDate) return {end.GetDate() - 1, kDayEnd};
    return end;
}

}  // namespace

// ---- limits and moves ----

void TwDayTracking::Place(TwEventPiece& piece, DateTime start, DateTime end, bool allDay) {
    TwDayView& view = view_;
    TwEventPiece* first = piece.GetFirstPiece();
    if (first != view.selectedPiece) {
        TwEventPiece* last = first->GetLastPiece();
        first->StartDate = start.GetDate();
        first->StartTime = start.GetTime();
        last->EndDate = end.GetDate();
        last->EndTime = end.GetTime();
        for (TwEventPiece* p = first; p != nullptr; p = p->Next) p->DayEvent = allDay ? 1 : 0;
        return;
    }
    TwDayLayout& layout = view.layout;
    view.InvalidatePiece(*first);
    layout.CollapsePieceChain(first);
    first->StartDate = start.GetDate();
    first->StartTime = start.GetTime();
    first->EndDate = end.GetDate();
    first->EndTime = end.GetTime();
    TwEventPieceList& other = allDay ? layout.dayEventPieces : layout.timedEventPieces;
    // A full list keeps the event where it is.
    if ((first->DayEvent != 0) != allDay && other.Count() < TwEventPieceList::kMaxCount) {
        std::unique_ptr<TwEventPiece> owned = layout.RemovePieceFromList(first, false);
        if (owned != nullptr) {
            owned->DayEvent = allDay ? 1 : 0;
            owned->Previous = owned->Next = nullptr;
            // The same object: the cached record's piece stays valid.
            (void)other.Append(std::move(owned));
            layout.InsertPiece(first);
            view.selectedPieceAllDay = allDay ? 1 : 0;
            if (allDay) view.HideCellCursor();
        }
    } else {
        layout.InsertPiece(first);
    }
    layout.dayPiecesDirty = layout.timedPiecesDirty = 1;
    view.pieceChanged = 1;
    view.PreparePaint();
    view.InvalidatePiece(*first);
}

bool TwDayTracking::SetPieceEnd(TwEventPiece& piece, DateTime at, bool keepAfterStart,
                                bool rasterMinimum) {
    TwDayView& view = view_;
    const TwEventPiece* first = piece.GetFirstPiece();
    if (first->GetLastPiece()->GetEnd() == at) return false;
    const DateTime start = first->GetStart();
    if (keepAfterStart) {
        if (start.GetDate() >= at.GetDate()) {
            Date date = view.grid.FirstShownOnOrAfter(piece.StartDate);
            // No shown date qualifies: the event's own start date.
            if (date == TwDayGrid::kNoShownDate && !view.grid.IsDateShown(date)) date = start.GetDate();
            at.SetDate(date);
        }
        if (at <= start) at = AsEnd(AddDurationToDateTime(start, MinimumLength(view, rasterMinimum)), start.GetDate());
    }
    if (first->GetLastPiece()->GetEnd() == at) return false;
    Place(piece, start, at, first->DayEvent != 0);
    return true;
}

bool TwDayTracking::SetPieceStart(TwEventPiece& piece, DateTime at, bool keepBeforeEnd,
                                  bool rasterMinimum) {
    TwDayView& view = view_;
    const TwEventPiece* first = piece.GetFirstPiece();
    if (first->GetStart() == at) return false;
    const DateTime end = first->GetLastPiece()->GetEnd();
    if (keepBeforeEnd) {
        if (at.GetDate() >= end.GetDate()) {
            Date date = view.grid.LastShownOnOrBefore(end.GetDate());
            if (date == TwDayGrid::kNoShownDate && !view.grid.IsDateShown(date)) date = end.GetDate();
            at.SetDate(date);
        }
        if (at >= end) at = AddDurationToDateTime(end, -MinimumLength(view, rasterMinimum));
    }
    if (first->GetStart() == at) return false;
    Place(piece, at, end, first->DayEvent != 0);
    return true;
}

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
    view.PreparePaint();
    TwRectangleList list(8, 8);
    view.layout.BuildOutline(list, piece, allDay);
    out.clear();
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
    if (out.empty()) TwDayView::ResetTrackOutline(out);
}

void TwDayTracking::BuildPlacedOutline(std::vector<gui::Rect>& out, const TwEventPiece& piece) {
    TwDayView& view = view_;
    view.PreparePaint();
    TwRectangleList list(8, 8);
    const TwEventPiece* first = piece.GetFirstPiece();
    view.layout.OutlineOfPlacedChain(list, *first, first->DayEvent != 0);
    out.clear();
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
    if (out.empty()) TwDayView::ResetTrackOutline(out);
}

void TwDayTracking::RemoveFeedback() {
    TwDayView& view = view_;
    if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
    view.HideCellCursor();
    TwDayView::ResetTrackOutline(view.trackStartOutline);
}

void TwDayTracking::ShowEdgeTimeText(const binding::UString& text, bool atStart,
                                     const gui::Rect& rect) {
    TwDayView& view = view_;
    const int32_t originY = view.GetOriginY();
    const gui::Point at = atStart ? gui::Point{rect.left + 2, rect.top + originY + 2}
                                  : gui::Point{rect.left + 2, rect.bottom + originY - 2};
    gui::ShowHelpBox(view.GetWindow(), gui::Rect{at.x, at.y, at.x, at.y}, binding::Narrow(text),
                     atStart ? gui::kHelpBoxTop : gui::kHelpBoxBottom);
}

void TwDayTracking::StoreOrRestore(const TwEventPiece& before) {
    TwDayView& view = view_;
    TwEventPiece* piece = view.selectedPiece;
    if (view.hasSelectedPiece == 0 || piece == nullptr) return;
    const bool wasNew = view.isNewPiece != 0;
    view.StorePiece(piece);
    if (view.hasSelectedPiece == 0 || view.selectedPiece != piece) return;
    // The next tracking or drag starts from the event as it is now.
    view.trackPiece = view.MakeWholeEventPiece(*piece);
    // A refusal leaves the piece changed with its failure told.
    if (wasNew || view.pieceChanged == 0 || view.storeFailurePosted == 0) return;
    Place(*piece, before.GetStart(), before.GetEnd(), before.DayEvent != 0);
    // The cached record took the refused values on the way out.
    if (view.data.itemCache != nullptr) {
        if (TwVEvent* record = view.data.itemCache->FindEventOfPiece(view.selectedPiece)) piece->StoreTo(*record);
    }
    view.pieceChanged = 0;
    view.trackPiece = view.MakeWholeEventPiece(*piece);
    view.MoveCellCursorToPiece(*piece);
}

// ---- the tracking handler ----

void TwDayTracking::HandleTracking(const gui::TrackingEvent& event) {
    TwDayView& view = view_;
    gui::Window window = view.GetWindow();
    window.GrabFocus();
    const bool final = (event.flags & gui::kTrackingEnd) != 0;
    if (final) view.isTracking = 0;
    const bool inZone = view.IsInScrollZone({event.x, event.y}, false);
    if (!inZone || final) view.autoScrollTimer.Stop();
    switch (view.trackKind) {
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
    int32_t dy = event.y - view.trackCurrentRect.bottom;
    if (dy == 0) return;
    (void)view.MoveDayRegionBorder(dy);
    view.trackCurrentRect.bottom += dy;
    if (dy != 0) window.Invalidate();
}

void TwDayTracking::TrackCells(const gui::TrackingEvent& event, bool inZone) {
    TwDayView& view = view_;
    if ((event.flags & gui::kTrackingEnd) != 0) return;
    const TwDayGrid::Cell cell = view.grid.CellFromPoint({event.x, event.y - view.GetOriginY()}, true);
    view.grid.cursorCell = cell;
    if (inZone) {
        StartAutoScroll({event.x, event.y}, false);
        return;
    }
    TwDayGrid::Cell from{view.trackStartRect.left, view.trackStartRect.top};
    TwDayGrid::Cell to = cell;
    TwDayCellSelection::OrderCells(from, to);
    view.SelectCells(from, to);
}

void TwDayTracking::TrackDays(const gui::TrackingEvent& event) {
    TwDayView& view = view_;
    if ((event.flags & gui::kTrackingEnd) != 0) return;
    const int32_t pressed = view.grid.ColumnFromX(view.trackCurrentRect.right);
    const int32_t column = view.grid.ColumnFromX(event.x);
    view.grid.cursorCell = {column, 0};
    if (column <= 0 || pressed <= 0) return;
    view.SelectDays(std::min(pressed, column), std::max(pressed, column));
}

DateTime TwDayTracking::EdgeTarget(const gui::TrackingEvent& event) {
    TwDayView& view = view_;
    const gui::Point p{event.x, event.y - view.GetOriginY()};
    if (IsFine(event.code)) return view.grid.PointToDateTime(p, true);
    return view.grid.CellToDateTime(view.grid.CellFromPoint(p, true), view.trackKind == Kind::kTopEdge);
}

void TwDayTracking::TrackEdge(const gui::TrackingEvent& event, bool inZone) {
    TwDayView& view = view_;
    if (view.hasSelectedPiece == 0 || view.selectedPiece == nullptr) {
        RemoveFeedback();
        view.isTracking = 0;
        return;
    }
    const bool end = view.trackKind == Kind::kBottomEdge;
    const bool fine = IsFine(event.code);
    if ((event.flags & gui::kTrackingEnd) == 0) {
        if (TwDayView::trackFresh != 0) {
            view.trackOutline = view.trackStartOutline;
            if (view.trackOutlineShown == 0) view.InvertTrackOutline(view.trackOutline);
            TwDayView::trackFresh = 0;
        }
        if (inZone) {
            StartAutoScroll({event.x, event.y}, false);
            return;
        }
        const DateTime target = EdgeTarget(event);
        const bool changed = end ? SetPieceEnd(view.trackPiece2, target, true, !fine)
                                 : SetPieceStart(view.trackPiece2, target, true, !fine);
        if (!changed) return;
        const TwEventPiece& moved = view.trackPiece2;
        view.HideCellCursor();
        if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
        if (fine) {
            const binding::UString text = FormatTimeText(end ? moved.EndTime : moved.StartTime, false);
            if (end) ShowEdgeTimeText(text, false, view.layout.DayRect(moved.EndDate, kMidnight, moved.EndTime));
            else ShowEdgeTimeText(text, true, view.layout.DayRect(moved.StartDate, moved.StartTime, kDayEnd));
        }
        BuildOutline(view.trackOutline, moved, false);
        view.InvertTrackOutline(view.trackOutline);
        view.MoveCellCursorToPiece(moved);
        return;
    }
    const TwDayGrid::Cell cell = view.grid.CellFromPoint({event.x, event.y - view.GetOriginY()}, true);
    if (IsAnchor(view, cell) && TwDayView::trackFresh != 0) return;
    RemoveFeedback();
    TwEventPiece& piece = *view.selectedPiece;
    const TwEventPiece before = view.MakeWholeEventPiece(piece);
    if ((event.flags & gui::kTrackingCancel) == 0) {
        const DateTime target = EdgeTarget(event);
        if (end) (void)SetPieceEnd(piece, target, true, !fine);
        else (void)SetPieceStart(piece, target, true, !fine);
        view.MoveCellCursorToPiece(*view.selectedPiece);
        view.GetWindow().SetPointer(gui::kPointerArrow);
    }
    view.InvalidatePiece(*view.selectedPiece);
    StoreOrRestore(before);
    TwDayView::trackFresh = 1;
}

void TwDayTracking::TrackDayEdge(const gui::TrackingEvent& event) {
    TwDayView& view = view_;
    if (view.hasSelectedPiece == 0 || view.selectedPiece == nullptr) {
        RemoveFeedback();
        view.isTracking = 0;
        return;
    }
    const bool end = view.trackKind == Kind::kRightEnd;
    view.PreparePaint();
    const bool inRegion = view.HitTest().IsInDayRegion({event.x, event.y});
    const Date date = view.grid.GetColumnDate(view.grid.ColumnFromX(event.x));
    if ((event.flags & gui::kTrackingEnd) == 0) {
        if (TwDayView::trackFresh != 0) {
            view.trackOutline = view.trackStartOutline;
            if (view.trackOutlineShown == 0) view.InvertTrackOutline(view.trackOutline);
        }
        if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
        TwDayView::trackFresh = 0;
        TwEventPiece copy = view.trackPiece;
        if (inRegion) {
            if (end) (void)SetPieceEnd(copy, {date, kDayEnd}, true, true);
            else (void)SetPieceStart(copy, {date, kMidnight}, true, true);
        }
        BuildOutline(view.trackOutline, copy, true);
        if (view.trackOutlineShown == 0) view.InvertTrackOutline(view.trackOutline);
        return;
    }
    if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
    TwDayView::ResetTrackOutline(view.trackStartOutline);
    TwEventPiece& piece = *view.selectedPiece;
    const TwEventPiece before = view.MakeWholeEventPiece(piece);
    if ((event.flags & gui::kTrackingCancel) == 0 && inRegion) {
        view.GetWindow().SetPointer(gui::kPointerArrow);
        if (end) (void)SetPieceEnd(piece, {date, kDayEnd}, true, true);
        else (void)SetPieceStart(piece, {date, kMidnight}, true, true);
    }
    StoreOrRestore(before);
    TwDayView::trackFresh = 1;
}

// ---- auto-scroll ----

void TwDayTracking::StartAutoScroll(gui::Point at, bool narrow) {
    TwDayView& view = view_;
    view.autoScrollPos = at;
    view.autoScrollNarrow = narrow ? 1 : 0;
    view.autoScrollTimer.SetTimeout(kAutoScrollInterval);
    view.autoScrollTimer.SetHandler([&view] { view.OnAutoScrollTimer(); });
    view.autoScrollTimer.Start();
}

void TwDayTracking::OnAutoScrollTimer() {
    TwDayView& view = view_;
    if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
    view.HideCellCursor();
    const gui::Point at = view.autoScrollPos;
    bool scrolled = false;
    const bool narrow = view.autoScrollNarrow != 0;
    if (view.IsInScrollZone(at, narrow)) {
        // The wide top zone scrolls up; everything else down.
        const bool up = at.y <= view.grid.headerHeight + 5 && view.GetVisibleTop() != 0;
        scrolled = view.ScrollLine(up);
        if (scrolled) view.GetWindow().Update();
    }
    TwDayGrid& grid = view.grid;
    const TwDayGrid::Cell cell = grid.CellFromPoint({at.x, at.y - view.GetOriginY()}, true);
    const TwDayGrid::Cell anchor{view.trackStartRect.left, view.trackStartRect.top};
    if (view.isTracking != 0 && view.trackKind == Kind::kCells) {
        if (scrolled && grid.IsValidCell(anchor) && grid.IsValidCell(cell)) {
            TwDayGrid::Cell from = anchor;
            TwDayGrid::Cell to = cell;
            TwDayCellSelection::OrderCells(from, to);
            view.SelectCells(from, to);
            grid.cursorCell = cell;
            view.autoScrollTimer.Start();
        }
        return;
    }
    if (!grid.IsValidCell(cell)) {
        view.InvertTrackOutline(view.trackOutline);
        view.ShowCellCursor();
        return;
    }
    TwEventPiece copy = view.trackPiece;
    const Date date = grid.GetColumnDate(cell.column);
    if (view.isTracking != 0 && view.trackKind == Kind::kBottomEdge) {
        const DateTime rowStart{date, grid.GetRowTime(cell.row)};
        DateTime end{date, grid.GetRowTime(cell.row + 1)};
        if (rowStart < copy.GetStart()) end = {copy.StartDate, grid.GetRowTime(grid.SlotOfTime(copy.StartTime) + 1)};
        copy.EndDate = end.GetDate();
        copy.EndTime = end.GetTime();
    } else if (view.isTracking != 0 && view.trackKind == Kind::kTopEdge) {
        DateTime start{date, grid.GetRowTime(cell.row)};
        if (copy.GetEnd() <= DateTime(date, grid.GetRowTime(cell.row + 1)))
            start = {copy.EndDate, grid.GetRowTime(grid.SlotOfTime(copy.EndTime) - 1)};
        copy.StartDate = start.GetDate();
        copy.StartTime = start.GetTime();
    } else if (view.isTracking == 0) {
        const TwDuration shift = AddDurations(TwDayView::DaysBetween(grid.GetColumnDate(anchor.column), date),
                                              view.RowsToDuration(anchor.row - cell.row));
        MovePiece(copy, shift, copy.DayEvent != 0);
    }
    BuildOutline(view.trackOutline, copy, false);
    view.InvertTrackOutline(view.trackOutline);
    view.MoveCellCursorToPiece(copy);
    if (scrolled) view.autoScrollTimer.Start();
}
