// What lies under a point of the day view: its areas (time cells, all-day
// region, day headings, splitter band, corner cell) and the event pieces
// with their grab zones. Plain queries over the grid and the placed pieces,
// so they run without a window. Timed pieces are hit with document points,
// all-day pieces and the header areas with window points.
#pragma once

#include <cstdint>

#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwEventPieceList.h"
#include "client/views/day/TwDayGrid.h"
#include "platform/gui/geometry.h"

class TwDayHitTest {
public:
    // The view's state the answers depend on.
    struct View {
        int32_t originY = 0;       // window y = document y + originY
        int32_t outputHeight = 0;  // of the view window
        gui::Rect visibleGrid;     // document coordinates
        const TwEventPiece* selected = nullptr;  // the selected piece, if any
    };
    // A piece under a point: the first of its chain.
    struct Hit {
        TwEventPiece* piece = nullptr;
        bool allDay = false;
    };

    TwDayHitTest(const TwDayGrid& grid, View view) : grid_(grid), view_(view) {}

    // ---- areas ----
    bool IsInTimeArea(gui::Point document) const;
    bool IsInDayRegion(gui::Point window) const;
    bool IsInDayHeading(gui::Point window) const;
    bool IsOnSplitter(gui::Point window) const;
    bool IsOnCornerButton(gui::Point window) const;
    static gui::Rect SplitterRect(const TwDayGrid& grid);

    // ---- pieces ----
    // On the top bar of the selected timed piece or the bottom bar of its
    // chain's last piece, inside the visible grid.
    bool IsOnSelectedHandle(gui::Point document) const;
    // The selected piece on a handle; else the last piece of the list
    // holding the point.
    TwEventPiece* PieceAt(gui::Point p, const TwEventPieceList& list) const;
    Hit HitPiece(gui::Point document, gui::Point window, const TwEventPieceList& timed,
                 const TwEventPieceList& allDay) const;
    bool IsOnTopEdge(const TwEventPiece& piece, gui::Point p) const;
    bool IsOnBottomEdge(const TwEventPiece& piece, gui::Point p) const;
    bool IsOnLeftEdge(const TwEventPiece& piece, gui::Point p) const;
    bool IsOnRightEdge(const TwEventPiece& piece, gui::Point p) const;
    // Inside the piece's text rectangle.
    bool IsOnPieceBody(const TwEventPiece& piece, gui::Point p) const;
    // The box less its busy strip and inner margins.
    static gui::Rect TextRect(const TwDayGrid& grid, const TwEventPiece& piece);

    // The pointer shape (gui::kPointer...) over a point; mayModify tells
    // whether the user may change a piece's event.
    template <typename MayModify>
    uint16_t PointerAt(gui::Point document, gui::Point window, const TwEventPieceList& timed,
                       const TwEventPieceList& allDay, MayModify mayModify) const {
        if (IsInTimeArea(document)) {
            const TwEventPiece* piece = PieceAt(document, timed);
            if (piece == nullptr || !mayModify(*piece)) return 0;
            if (IsOnTopEdge(*piece, document)) return 7;
            return IsOnBottomEdge(*piece, document) ? 8 : 6;
        }
        if (IsInDayRegion(window)) {
            const TwEventPiece* piece = PieceAt(window, allDay);
            if (piece == nullptr || !mayModify(*piece)) return 0;
            if (IsOnLeftEdge(*piece, window)) return 9;
            return IsOnRightEdge(*piece, window) ? 10 : 6;
        }
        return IsOnSplitter(window) ? 24 : 0;
    }

private:
    gui::Rect TopHandle(const TwEventPiece& piece) const;
    gui::Rect BottomHandle(const TwEventPiece& piece) const;
    bool OnHandle(const gui::Rect& handle, gui::Point p) const;

    const TwDayGrid& grid_;
    View view_;
};
