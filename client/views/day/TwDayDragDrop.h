// The day view as a drag source and a drop target, and its commands: the
// selected event offered for a drag, drags over the view shown as an
// outline where the event would land, drops that move or copy an event,
// insert vCalendar text or give other data to the drop manager; the
// context command, the wheel and the scroll commands.
//
// Dropped data is untrusted: a schedule item's text is read only up to a
// fixed length and counts as an event only when it names an events
// container; every read and write goes to the view's own calendar under
// the user's rights, never to a calendar the data names. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/session/EventWriter.h"
#include "platform/binding/ustring.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"

class TwDayView;

class TwDayDragDrop {
public:
    explicit TwDayDragDrop(TwDayView& view) : view_(view) {}
    TwDayDragDrop(const TwDayDragDrop&) = delete;
    TwDayDragDrop& operator=(const TwDayDragDrop&) = delete;

    static constexpr uint16_t kDropFailedText = 3965;
    // Longer schedule item texts carry no event.
    static constexpr size_t kMaxItemText = 4096;
    // Allowed actions of a drag: all, or copy only.
    static constexpr uint8_t kAllActions = 31;
    // The raster steps the zoom wheel goes through, in minutes.
    static constexpr int32_t kZoomSteps[] = {5, 10, 15, 20, 30, 60};

    // An event as a "ScheduleItem" text names it.
    struct DroppedEvent {
        binding::UString uid;
        binding::UString user;
        binding::UString container;
        bool hasTimes = false;  // the drag source wrote the event's times
        EventWriter::Times times;
    };
    // The event of the text; false for another item, no uid, a container
    // other than the events', or a text past kMaxItemText.
    static bool ReadDroppedEvent(const std::string& text, DroppedEvent& out);
    // The raster step (minutes) a zoom by delta leads to from step.
    static int32_t ZoomStep(int32_t step, int32_t delta);

    bool HandleCommand(const gui::CommandEvent& command);
    bool HandleDragOver(gui::DropEvent& event);
    bool HandleDrop(gui::DropEvent& event);
    // The view's own drag is running.
    bool IsDragSource() const { return isDragSource_; }

private:
    bool StartDrag(const gui::CommandEvent& command);
    bool Wheel(const gui::CommandEvent& command);
    bool DragOver(gui::DropEvent& event);
    // The dropped event is the one the view itself drags.
    bool IsOwnEvent(const DroppedEvent& dropped) const;
    bool DragOwnEvent(gui::DropEvent& event);
    // False when nothing was dropped.
    bool DropItem(gui::DropEvent& event, const DroppedEvent& dropped);
    bool DropOther(gui::DropEvent& event);

    TwDayView& view_;
    // The modifiers of the last drag over the view: shift refuses, alt
    // places in 5-minute steps.
    uint16_t dropModifiers_ = 0;
    bool isDragSource_ = false;
};
