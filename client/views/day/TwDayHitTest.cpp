/*
 * Answers which area of the day view and which event piece lie under a point, reading the grid's
 * edges and the pieces' rectangles and changing neither. HitPiece picks the area first, lets
 * PieceAt search that area's list and hands back the first piece of the chain it found. The handle
 * and edge tests also depend on the selected piece held in view_, because a selection can be
 * grabbed just outside its own rectangle. The rectangles must have been placed before a query can
 * find anything.
 */
#include "client/views/day/TwDayHitTest.h"

#include <algorithm>

namespace {

// Clamps the column, so a count larger than the edge table reads the last edge: with 3 edges,
// column 5 gives columnX[2]. An empty table gives 0.
int32_t ColumnEdge(const TwDayGrid& grid, int32_t column) {
    if (grid.columnX.empty()) return 0;
    const auto last = static_cast<int32_t>(grid.columnX.size()) - 1;
    return grid.columnX[static_cast<size_t>(std::clamp(column, 0, last))];
}

int32_t FirstDayX(const TwDayGrid& grid) { return ColumnEdge(grid, 1); }
int32_t LastDayX(const TwDayGrid& grid) { return ColumnEdge(grid, grid.columnCount); }

}  // namespace

// ---- areas ----

bool TwDayHitTest::IsInTimeArea(gui::Point document) const {
    if (grid_.rowY.empty()) return false;
    // The header hides part of the document, so the upper limit is tested in window y and the
    // grid's end in document y. With originY -100, document y 150 is window y 50.
    const int32_t windowY = document.y + view_.originY;
    const auto lastRow = static_cast<int32_t>(grid_.rowY.size()) - 1;
    const int32_t gridBottom = grid_.rowY[static_cast<size_t>(std::clamp(grid_.rowCount, 0, lastRow))];
    return FirstDayX(grid_) < document.x && document.x < LastDayX(grid_) && windowY > grid_.headerHeight + 1 &&
           document.y < gridBottom && windowY <= view_.outputHeight;
}

bool TwDayHitTest::IsInDayRegion(gui::Point window) const {
    // Meets the splitter without overlap: with headerHeight 60 and splitterHeight 4 the region
    // ends at y 56 and SplitterRect starts at 57.
    return grid_.headerRowHeight < window.y && window.y < grid_.headerHeight - grid_.splitterHeight + 1 &&
           FirstDayX(grid_) < window.x && window.x < LastDayX(grid_);
}

bool TwDayHitTest::IsInDayHeading(gui::Point window) const {
    return 0 <= window.y && window.y <= grid_.headerRowHeight && FirstDayX(grid_) <= window.x &&
           window.x < LastDayX(grid_);
}

gui::Rect TwDayHitTest::SplitterRect(const TwDayGrid& grid) {
    return {FirstDayX(grid) - 1, grid.headerHeight - grid.splitterHeight + 1, LastDayX(grid) + 1, grid.headerHeight};
}

bool TwDayHitTest::IsOnSplitter(gui::Point window) const { return SplitterRect(grid_).Contains(window); }

bool TwDayHitTest::IsOnCornerButton(gui::Point window) const {
    return gui::Rect{2, 3, FirstDayX(grid_) - 1, grid_.headerRowHeight - 2}.Contains(window);
}

// ---- pieces ----

gui::Rect TwDayHitTest::TopHandle(const TwEventPiece& piece) const {
    const gui::Rect& r = piece.Rect;
    // Lies wholly outside the box: with top 100 and handleSize 5 it spans y 95 to 99.
    return {r.left, r.top - grid_.handleSize, r.right, r.top - 1};
}

gui::Rect TwDayHitTest::BottomHandle(const TwEventPiece& piece) const {
    const gui::Rect& r = piece.Rect;
    return {r.left, r.bottom + 1, r.right, r.bottom + grid_.handleSize};
}

bool TwDayHitTest::OnHandle(const gui::Rect& handle, gui::Point p) const {
    return handle.Contains(p) && view_.visibleGrid.Contains(p);
}

bool TwDayHitTest::IsOnSelectedHandle(gui::Point document) const {
    const TwEventPiece* selected = view_.selected;
    if (selected == nullptr || selected->DayEvent != 0) return false;
    return OnHandle(TopHandle(*selected), document) || OnHandle(BottomHandle(*selected->GetLastPiece()), document);
}

TwEventPiece* TwDayHitTest::PieceAt(gui::Point p, const TwEventPieceList& list) const {
    // Handles belong to a timed selection: they count only in its own list,
    // whose points are document points.
    const TwEventPiece* selected = view_.selected;
    if (selected != nullptr && list.GetPos(selected) < list.Count() && IsOnSelectedHandle(p))
        return const_cast<TwEventPiece*>(selected);
    // Searches from the back, so of two overlapping pieces the later one in the list wins. The
    // counter stays one above the index, which keeps the unsigned value from wrapping at an empty
    // list.
    for (uint16_t i = list.Count(); i > 0; --i) {
        TwEventPiece* piece = list.At(static_cast<uint16_t>(i - 1));
        if (piece->Rect.Contains(p)) return piece;
    }
    return nullptr;
}

TwDayHitTest::Hit TwDayHitTest::HitPiece(gui::Point document, gui::Point window, const TwEventPieceList& timed,
                                         const TwEventPieceList& allDay) const {
    if (IsInTimeArea(document)) {
        if (TwEventPiece* piece = PieceAt(document, timed)) return {piece->GetFirstPiece(), false};
    }
    if (IsInDayRegion(window)) {
        if (TwEventPiece* piece = PieceAt(window, allDay)) return {piece->GetFirstPiece(), true};
    }
    return {};
}

bool TwDayHitTest::IsOnTopEdge(const TwEventPiece& piece, gui::Point p) const {
    // Tests the chain's first piece whichever piece was passed, since that is where the event
    // starts. With top 100 and grabZone 4, y 100 to 103 inside the box count.
    const TwEventPiece* first = piece.GetFirstPiece();
    if (first == view_.selected && OnHandle(TopHandle(*first), p)) return true;
    return first->Rect.Contains(p) && p.y < first->Rect.top + grid_.grabZone;
}

bool TwDayHitTest::IsOnBottomEdge(const TwEventPiece& piece, gui::Point p) const {
    // The end of the event belongs to the chain's last piece, so the selection is compared by its
    // last piece too.
    const TwEventPiece* last = piece.GetLastPiece();
    if (view_.selected != nullptr && last == view_.selected->GetLastPiece() && OnHandle(BottomHandle(*last), p))
        return true;
    return last->Rect.Contains(p) && p.y > last->Rect.bottom - grid_.grabZone;
}

bool TwDayHitTest::IsOnLeftEdge(const TwEventPiece& piece, gui::Point p) const {
    return piece.Previous == nullptr && piece.Rect.Contains(p) && p.x < piece.Rect.left + grid_.grabZone;
}

bool TwDayHitTest::IsOnRightEdge(const TwEventPiece& piece, gui::Point p) const {
    // An event that runs on into hidden days has no end on screen to drag, even when the chain has
    // no further piece.
    const bool continues = piece.Next != nullptr || !grid_.IsDateShown(piece.EndDate);
    return !continues && piece.Rect.Contains(p) && p.x > piece.Rect.right - grid_.grabZone;
}

gui::Rect TwDayHitTest::TextRect(const TwDayGrid& grid, const TwEventPiece& piece) {
    const gui::Rect& r = piece.Rect;
    return {r.left + grid.handleSize + 2, r.top + grid.textMargin, r.right - grid.textMargin,
            r.bottom - grid.textMargin};
}

bool TwDayHitTest::IsOnPieceBody(const TwEventPiece& piece, gui::Point p) const {
    return TextRect(grid_, piece).Contains(p);
}
