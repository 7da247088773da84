// The day view following a held mouse button: a range of cells or days, the
// start or end of the selected event dragged by an edge, or the border
// below the all-day band; the view's own drag of the selected event; the
// auto-scroll near the grid's top and bottom; the setting of an event's
// start and end within their limits; and the moving of an event by a
// duration. The feedback is an inverted outline; the selected event changes
// only on the final call and is stored then.
//
// It holds everything a tracking or a drag works with: the press (its
// points and the anchor cell), the kind of tracking, the selected event as
// a whole where the next tracking starts from, the working copies and the
// outlines. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/views/common/TwEventPiece.h"
#include "client/views/day/TwDayGrid.h"
#include "core/values/TwDuration.h"
#include "platform/binding/ustring.h"
#include "platform/gui/event.h"
#include "platform/gui/geometry.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"

class TwDayView;

class TwDayTracking {
public:
    // What a press armed the mouse tracking to do.
    enum class Kind : uint8_t {
        kCells,     // extend the time-cell selection
        kDays,      // extend the day selection
        kTopEdge,   // move a timed event's start
        kBottomEdge,
        kLeftEnd,   // move an all-day bar's first day
        kRightEnd,
        kSplitter,  // move the all-day band's border
    };

    explicit TwDayTracking(TwDayView& view) : view_(view) {}
    TwDayTracking(const TwDayTracking&) = delete;
    TwDayTracking& operator=(const TwDayTracking&) = delete;

    // The auto-scroll timer's period.
    static constexpr uint32_t kAutoScrollInterval = 60;

    // The fine-positioning modifier held alone.
    static bool IsFine(uint16_t code) { return (code & 0x7000) == gui::kModAlt; }

    // ---- the press and the tracking it arms ----
    // Keeps the pressed window point and the anchor cell the tracking
    // counts from.
    void Press(gui::Point window, TwDayGrid::Cell anchor);
    gui::Point GetPressPoint() const { return pressWindow_; }
    // The press in document coordinates, as the grid lay then.
    gui::Point GetPressDocumentPoint() const { return pressDocument_; }
    // A tracking of kind from the press, from the selected event as it is
    // now; the platform's tracking is not started.
    void Arm(Kind kind);
    // Arms the tracking, outlines an edge's event and starts the platform's
    // tracking.
    void Begin(Kind kind);
    // No tracking runs any more.
    void Disarm() { isTracking_ = false; }
    // A press on the selected event's body: a drag may move it.
    void ArmMove() { moveArmed_ = true; }
    bool IsTracking() const { return isTracking_; }
    bool IsMoveArmed() const { return moveArmed_; }
    Kind GetKind() const { return kind_; }
    // The selected event as one piece, where the next tracking or drag
    // starts from; empty without a selected event.
    void SetWholePiece(const TwEventPiece& piece) { wholePiece_ = MakeWholeEventPiece(piece); }
    void SetWholePieceTitle(const binding::UString& title) { wholePiece_.Title = title; }

    void HandleTracking(const gui::TrackingEvent& event);
    void OnAutoScrollTimer();
    // Saves the window position and (re)starts the one-shot timer.
    void StartAutoScroll(gui::Point at, bool narrow);
    gui::Timer& AutoScrollTimer() { return autoScrollTimer_; }

    // Limits: with keep the end stays after the start (the start before the
    // end) by the minimum length, one raster step or 5 minutes; an
    // adjusted time is a date-time sum, so it may fall on a neighbour day.
    bool SetPieceStart(TwEventPiece& piece, tools::DateTime at, bool keepBeforeEnd, bool rasterMinimum);
    bool SetPieceEnd(TwEventPiece& piece, tools::DateTime at, bool keepAfterStart, bool rasterMinimum);
    // Moves the event by shift and gives it the all-day flag; an end moved
    // onto 0:00 becomes 24:00 of the day before.
    void MovePiece(TwEventPiece& piece, TwDuration shift, bool allDay);
    // rect in document coordinates; a start edge shows the text below its
    // top, an end edge above its bottom.
    void ShowEdgeTimeText(const binding::UString& text, bool atStart, const gui::Rect& rect);

    // ---- the view's own drag ----
    // The selected event's drag starts at the window point at: its place
    // now is the outline a drop from there starts from.
    void BeginDrag(gui::Point at, bool inDayRegion);
    // The drag is over: its feedback goes.
    void EndDrag();
    // The dragged event over the window point at (fine: in 5-minute steps):
    // its outline where a drop would place it; false off the grid and band.
    bool DragOver(gui::Point at, bool fine, bool leaving);
    // What a drop at the window point at moves the event by: the days from
    // the pressed column, and with rows the rows from the anchor.
    TwDuration DropShift(gui::Point at, bool withRows, bool fine) const;

    // ---- the outline ----
    // Inverts the outline's rectangles (document coordinates) as two-pixel
    // frames in the window's feedback layer, so paints keep them until they
    // are inverted again.
    void InvertOutline();
    bool IsOutlineShown() const { return outlineShown_; }
    // The outline to show next; a shown one is taken away first.
    void SetOutline(std::vector<gui::Rect> outline);
    const std::vector<gui::Rect>& GetOutline() const { return outline_; }
    // Leaves one rectangle that is placed nowhere.
    static void ResetOutline(std::vector<gui::Rect>& list);
    // The outline of the piece as timed boxes or an all-day bar (document
    // coordinates).
    void BuildOutline(std::vector<gui::Rect>& out, const TwEventPiece& piece, bool allDay);
    // The outline of the piece's chain where it is placed now.
    void BuildPlacedOutline(std::vector<gui::Rect>& out, const TwEventPiece& piece);
    // The inverted outline off, the span marker hidden, the start outline
    // reset.
    void RemoveFeedback();
    // Stores the selected piece's new place; when the server refuses the
    // change, the event goes back to where before puts it (the whole event
    // as one piece), in the view and in its cached record.
    void StoreOrRestore(const TwEventPiece& before);

    // ---- durations ----
    // The chain as one piece: the first piece's data, the last one's end.
    static TwEventPiece MakeWholeEventPiece(const TwEventPiece& piece);
    // Minus rows raster steps: the pointer rows below the anchor move an
    // event down.
    TwDuration RowsToDuration(int32_t rows) const;
    // With the 5-minute step from the top of the row under y (document).
    TwDuration FineRowsToDuration(int32_t rows, int32_t y) const;
    static TwDuration DaysBetween(tools::Date from, tools::Date to);
    static bool IsSamePlace(const TwEventPiece& a, const TwEventPiece& b);

private:
    void TrackBorder(const gui::TrackingEvent& event);
    void TrackCells(const gui::TrackingEvent& event, bool inZone);
    void TrackDays(const gui::TrackingEvent& event);
    void TrackEdge(const gui::TrackingEvent& event, bool inZone);
    void TrackDayEdge(const gui::TrackingEvent& event);
    // The time an edge tracked to the pointer lands on.
    tools::DateTime EdgeTarget(const gui::TrackingEvent& event);
    // Writes start and end into the event: the selected piece's chain is
    // collapsed, moved into the list of its kind and cut again.
    void Place(TwEventPiece& piece, tools::DateTime start, tools::DateTime end, bool allDay);
    bool IsAnchor(TwDayGrid::Cell cell) const { return cell.column == anchor_.column && cell.row == anchor_.row; }

    TwDayView& view_;

    // The press.
    gui::Point pressWindow_{0, 0};
    gui::Point pressDocument_{0, 0};
    TwDayGrid::Cell anchor_{0, 0};
    // The tracking.
    Kind kind_ = Kind::kCells;
    bool isTracking_ = false;
    bool moveArmed_ = true;
    // Shared by every day view: no tracking move has been drawn yet.
    static inline bool fresh_ = true;
    TwEventPiece wholePiece_;  // the selected event as one piece
    TwEventPiece edgePiece_;   // the edge tracking's working copy
    TwEventPiece dragPiece_;   // where the dragged event would land now
    // The feedback, document coordinates.
    std::vector<gui::Rect> startOutline_;
    std::vector<gui::Rect> outline_;
    bool outlineShown_ = false;
    // The auto-scroll: its timer and the window point it scrolls towards.
    gui::Timer autoScrollTimer_;
    gui::Point autoScrollPos_{0, 0};
    bool autoScrollNarrow_ = false;
};
