// The small month calendar of a schedule window: the GUI layer's month
// calendar with the user's first weekday and week-count rule, busy-day
// marks kept current through a client data view on the BusyDays layer, a
// context menu whose commands go to the window's frames, and drops of the
// shown user's events onto a date (moved there, or copied there). The
// calendar views read and set its selected dates; it scrolls so that the
// selection shows.
//
// Dropped data is untrusted: a "ScheduleItem" is read as a bounded
// key-value list and taken only when it names an event of the control's own
// user in a container of events; every read and write goes through the
// frame's data view under the logged-in user's rights. GUI thread only.
#pragma once

#include <cstdint>

#include "client/frame/CDateList.h"
#include "client/session/TwDataViewListener.h"
#include "platform/binding/ustring.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/geometry.h"
#include "platform/gui/month_calendar.h"
#include "platform/tools/date_time.h"

class TwClientDataView;
class TwFrame;
class TwObject;
struct TwSmallCalendarOptions;

class TwCalendarControl : public gui::MonthCalendar, public TwDataViewListener {
public:
    using UString = binding::UString;

    static constexpr uint32_t kStyle = 0x40C040;
    static constexpr uint32_t kStyleWeekNumbers = gui::MonthCalendar::kStyleWeekNumbers;
    static constexpr uint16_t kContextMenu = 262;
    // Shown when the calendar refused a dropped event's move or copy.
    static constexpr uint16_t kDropFailed = 3675;

    // A child of the frame's window; frame and options are not owned and
    // must outlive the control. No busy-day view until RefreshBusyDays.
    TwCalendarControl(TwFrame& frame, const UString& containerPath, const UString& userUid,
                      TwSmallCalendarOptions* options);
    ~TwCalendarControl() override;
    TwCalendarControl(const TwCalendarControl&) = delete;
    TwCalendarControl& operator=(const TwCalendarControl&) = delete;

    // out gets the selected dates, ascending.
    void GetSelectedDates(CDateList& out) const;
    // Selects dates and scrolls them into view; nothing when the list is
    // not empty and has as many dates as the selection with the same last
    // one. direction: < 0 the user went back, > 0 forward, 0 neither.
    void SetSelectedDates(const CDateList& dates, int16_t direction);
    // Moves every selected date by days; the shown months stay.
    void MoveSelection(int32_t days);
    // Scrolls the shown months so that the selection shows; true when it set
    // a new current date.
    bool ShowSelection(int16_t direction);
    // Shows the months from the one that brings date into view on.
    void ShowDate(tools::Date date);

    // Whether a drop at the event's position would be taken; may choose the
    // move for a drop whose receiver may choose.
    bool AcceptDrop(gui::DropEvent& event) override;
    // Moves (action 1) or copies (2) the dropped event to the date at the
    // event's position, keeping its times of day and its span of days.
    // Exceptions of the data view pass through.
    bool ExecuteDrop(gui::DropEvent& event) override;

    // Replaces the busy-day view for the shown range (none while ShowEvents
    // is off) and, unless Ctrl was held at the last click, tells the
    // range-changed handler.
    void RefreshBusyDays();
    // The busy-day view's records become marks.
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;

    // point in window's pixels as a point in ancestor's: the offsets of
    // every window between added.
    static gui::Point MapToAncestor(const gui::Window& window, const gui::Window& ancestor, gui::Point point);

    uint16_t GetFirstWeekDay() const { return firstWeekDay_; }
    bool IsCtrlHeld() const { return ctrlHeld_; }
    TwClientDataView* GetBusyDayView() const { return busyDays_; }

protected:
    void MouseButtonDown(const gui::MouseEvent& event) override;
    void Resize() override;
    void Command(const gui::CommandEvent& event) override;
    void RangeChanged() override;
    // A drop from the window: what the server refuses is shown, not thrown
    // into the GUI's event loop.
    bool DropArrived(gui::DropEvent& event) override;

private:
    // The dragged item's keys when it is an event of the control's user at a
    // date of the control; false otherwise.
    struct DraggedEvent {
        tools::Date date;
        UString uid;
        UString container;
        UString itemText;  // the whole item, for the times it may carry
    };
    bool ReadDraggedEvent(gui::DropEvent& event, DraggedEvent& out) const;
    void OpenContextMenu(gui::Point point);
    void CloseBusyDays();

    TwFrame& frame_;
    TwClientDataView* busyDays_ = nullptr;  // owned: closed, never deleted
    UString containerPath_;
    UString userUid_;
    TwSmallCalendarOptions* options_;
    uint16_t firstWeekDay_ = 0;  // 0 Monday .. 6 Sunday
    bool ctrlHeld_ = false;
    bool ready_ = false;  // construction done: range notices count from here
};
