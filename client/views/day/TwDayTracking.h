// The day view following a held mouse button: a range of cells or days, the
// start or end of the selected event dragged by an edge, or the border
// below the all-day band; the auto-scroll near the grid's top and bottom;
// the setting of an event's start and end within their limits; and the
// moving of an event by a duration. The feedback is an inverted outline;
// the selected event changes only on the final call and is stored then.
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/views/common/TwEventPiece.h"
#include "core/values/TwDuration.h"
#include "platform/binding/ustring.h"
#include "platform/gui/event.h"
#include "platform/gui/geometry.h"
#include "platform/tools/date_time.h"

class TwDayView;

class TwDayTracking {
public:
    explicit TwDayTracking(TwDayView& view) : view_(view) {}
    TwDayTracking(const TwDayTracking&) = delete;
    TwDayTracking& operator=(const TwDayTracking&) = delete;

    // The auto-scroll timer's period.
    static constexpr uint32_t kAutoScrollInterval = 60;

    // The fine-positioning modifier held alone.
    static bool IsFine(uint16_t code) { return (code & 0x7000) == gui::kModAlt; }

    void HandleTracking(const gui::TrackingEvent& event);
    void OnAutoScrollTimer();
    // Saves the window position and (re)starts the one-shot timer.
    void StartAutoScroll(gui::Point at, bool narrow);

    // Limits: with keep the end stays after the start (the start before the
    // end) by the minimum length, one raster step or 5 minutes; an
    // adjusted time is a date-time sum, so it may fall on a neighbour day.
    bool SetPieceStart(TwEventPiece& piece, tools::DateTime at, bool keepBeforeEnd,
                              bool rasterMinimum);
    bool SetPieceEnd(TwEventPiece& piece, tools::DateTime at, bool keepAfterStart,
                            bool rasterMinimum);
    // Moves the event by shift and gives it the all-day flag; an end moved
    // onto 0:00 becomes 24:00 of the day before.
    void MovePiece(TwEventPiece& piece, TwDuration shift, bool allDay);
    // rect in document coordinates; a start edge shows the text below its
    // top, an end edge above its bottom.
    void ShowEdgeTimeText(const binding::UString& text, bool atStart, const gui::Rect& rect);

    // ---- shared with the drags ----
    // The outline of the piece as timed boxes or an all-day bar (document
    // coordinates).
    void BuildOutline(std::vector<gui::Rect>& out, const TwEventPiece& piece, bool allDay);
    // The outline of the piece's chain where it is placed now.
    void BuildPlacedOutline(std::vector<gui::Rect>& out, const TwEventPiece& piece);
    // The inverted outline off, the span marker hidden, the start outline
    // reset.
    void RemoveFeedback();
    // Stores the selected piece; when the server refuses the change, the
    // event goes back to where before puts it (the whole event as one
    // piece), in the view and in its cached record.
    void StoreOrRestore(const TwEventPiece& before);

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

    TwDayView& view_;
};
