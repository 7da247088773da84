// The events of the day and week grid as pieces: the all-day pieces (bars in
// the all-day region, window coordinates) and the timed pieces (boxes in the
// day columns, document coordinates), how an event is cut into pieces, how
// overlapping pieces share lanes, where each piece lies, the outlines
// tracking draws, and the frames and busy strips of the boxes.
//
// It reads the grid and the view state below and measures nothing, so the
// arithmetic runs without a window. A timed chain is cut per day only over
// the shown span: the days before the first shown date and after the last
// are one piece each, so a chain has at most the span's days + 2 pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwEventPieceList.h"
#include "client/views/common/TwRectangleList.h"
#include "client/views/day/TwDayGrid.h"
#include "client/views/day/TwDayPieceMarks.h"
#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/tools/date_time.h"

class TwDayLayout {
public:
    // The rectangle of a piece, or of an outline day, that is not placed.
    static constexpr gui::Rect kNotPlaced{-10, -10, -10, -10};
    // The insert flags: all-day chains are cut at the shown dates, timed
    // chains per day.
    static constexpr bool dayPiecesInsertFlag = false;
    static constexpr bool timedPiecesInsertFlag = true;

    explicit TwDayLayout(const TwDayGrid& grid) : grid_(grid) {}
    TwDayLayout(const TwDayLayout&) = delete;
    TwDayLayout& operator=(const TwDayLayout&) = delete;

    // Cutting and lanes. first must be in list already; the new pieces are
    // appended behind it.
    void SplitIntoPieces(TwEventPiece* first, TwEventPieceList& list, bool perDay);
    void LayoutTimedLanes();
    void LayoutDayLanes();
    // The lane pass over a sorted list: timed with raster snapping, else by
    // dates. Plain, so tests and the month view can run it on any list.
    static void LayoutLanes(TwEventPieceList& list, const TwDayGrid& grid, bool timed);

    // Rectangles.
    void PlaceTimedPiece(TwEventPiece& piece, bool snap) const;
    void PlaceDayPiece(TwEventPiece& piece) const;
    // Timed pieces last to first, then the all-day pieces. The view places
    // its title editor again afterwards.
    void PlaceAllPieces();

    // Outlines: the rectangles tracking and dragging draw.
    gui::Rect DayRect(tools::Date date, tools::Time start, tools::Time end) const;
    void BuildOutline(TwRectangleList& list, const TwEventPiece& piece, bool allDay) const;
    void OutlineOfPlacedChain(TwRectangleList& list, const TwEventPiece& piece, bool allDay) const;
    static void CopyOutline(const TwRectangleList& from, TwRectangleList& to);

    // Drawing. The device draws in the coordinates of the piece's rectangle
    // (document for timed, window for all-day pieces); colours and clip are
    // as they were afterwards.
    void DrawTimedPiece(gui::OutputDevice& device, const TwEventPiece& piece, bool selected, bool overlayOnly) const;
    void DrawDayPiece(gui::OutputDevice& device, const TwEventPiece& piece, const gui::Rect& update, bool selected,
                      bool overlayOnly) const;
    // The limits are the visible grid's top and bottom for timed pieces; an
    // all-day strip has none.
    void DrawBusyStrip(gui::OutputDevice& device, const TwEventPiece& piece, bool selected, const int32_t* topLimit,
                       const int32_t* bottomLimit) const;
    // The more marks of every shown day column (after the painter cleared
    // the strips).
    void RedrawScrollIndicators(gui::OutputDevice& device) const;
    // The unselected boxes cut by the visible grid's edges after it scrolled
    // from one top to the other; the view draws its selection over them.
    std::vector<const TwEventPiece*> BoxesAtEdges(int32_t oldTop, int32_t newTop) const;
    void RedrawBoxesAtEdges(gui::OutputDevice& device, int32_t oldTop, int32_t newTop) const;
    // The busy strips of the event's shown days over the whole day: the
    // view invalidates them.
    std::vector<gui::Rect> InvalidateBusyStrips(const TwEventPiece& piece) const;

    // Queries.
    gui::Rect EventBounds(const TwEventPiece& piece, bool regionOnly) const;
    bool IsEventShown(const TwEventPiece& piece) const;
    // Whether a date from the piece's date to its end date is shown; only
    // shown dates are looked at.
    bool AnyDayShown(const TwEventPiece& piece) const;
    // First pieces of both lists by start, all-day first on a tie.
    void GetAllPieces(std::vector<TwEventPiece*>& out) const;
    // The first timed piece's start, its time cut to the raster; no date
    // when there is none.
    tools::DateTime FirstTimedStart() const;
    static bool PieceHasPrevious(const TwEventPiece& piece) { return piece.Previous != nullptr; }
    bool PieceContinues(const TwEventPiece& piece) const;
    bool IsInSelectedChain(const TwEventPiece* piece) const;
    static tools::Date LatestEndDate(const TwEventPieceList& list);
    static void CopyPiece(TwEventPiece& to, const TwEventPiece& from) { to = from; }

    // The visible grid and region rectangles (document coordinates).
    gui::Rect GetVisibleGridRect() const;
    bool ClipToVisibleGrid(gui::Rect& rect) const;
    gui::Rect GetDayRegionRect() const;
    gui::Rect GetBusyStripRect(int32_t column) const;

    // Piece lists. The piece goes to the list of its kind.
    TwEventPieceList& ListOf(const TwEventPiece& piece) { return piece.DayEvent ? dayEventPieces : timedEventPieces; }
    // Cuts a piece that is in its list already and marks the list dirty.
    void InsertPiece(TwEventPiece* piece);
    // Takes the piece into its list and cuts it; null when the list is full.
    TwEventPiece* AppendPiece(std::unique_ptr<TwEventPiece> piece);
    bool FindPieceList(const TwEventPiece* piece, bool& isAllDay) const;
    // Without remove the piece is handed back to the caller.
    std::unique_ptr<TwEventPiece> RemovePieceFromList(TwEventPiece* piece, bool remove);
    // Makes the chain one piece again (its first) spanning the whole event.
    void CollapsePieceChain(TwEventPiece* piece);
    void CollapseAllChains();
    void ReinsertAllPieces();
    void RelayoutAllPieces();

    TwEventPieceList dayEventPieces;
    TwEventPieceList timedEventPieces;
    uint8_t dayPiecesDirty = 1;
    uint8_t timedPiecesDirty = 1;
    // View state the drawing reads; the view keeps it current.
    int32_t visibleTop = 0;
    int32_t visibleBottom = 0;
    uint8_t hasFocus = 0;
    uint8_t showSelection = 1;
    const TwEventPiece* selectedPiece = nullptr;
    const TwEventPiece* editedPiece = nullptr;  // its title is edited in place
    TwDayPieceMarks* marks = nullptr;           // null: no marks or texts
    // The style read once for a whole paint; null: each box reads it.
    const gui::StyleSettings* paintStyle = nullptr;

private:
    struct Colors;
    Colors GetColors() const;
    void DrawStrip(gui::OutputDevice& device, const TwEventPiece& piece, bool selected, const int32_t* topLimit,
                   const int32_t* bottomLimit, const Colors& colors) const;
    void SplitChain(TwEventPiece* first, TwEventPieceList& list, bool perDay);
    void RemoveFollowers(TwEventPieceList& list);

    const TwDayGrid& grid_;
};
