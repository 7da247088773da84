/*
 * Extends the toolkit's month calendar with marks for days that have events, and lets events be
 * dropped on a day to move or copy them. Whenever the shown range changes, RefreshBusyDays closes
 * the old data view, clears the marks and opens a new view filtered to that range; its notices
 * come back through DataViewChanged, which adds and removes marks. A drop goes through AcceptDrop
 * while it is judged and DropArrived when it is made, and both rely on ReadDraggedEvent to decode
 * it.
 */
#include "client/browsers/TwCalendarControl.h"

#include <string>
#include <string_view>
#include <utility>

#include "client/browsers/TwCalendarControlQueryRecord.h"
#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwFrame.h"
#include "client/frame/WeekArithmetic.h"
#include "client/options/TwOptions.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "client/session/EventWriter.h"
#include "client/session/LocalDataView.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwKeyValueList.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/message_box.h"
#include "platform/gui/settings.h"
#include "platform/tools/diagnostics.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;

using item_names::kEndDate;
using item_names::kStartDate;
constexpr char16_t kEventType[] = u"event";
constexpr std::u16string_view kEventsSuffix = u"Events";
constexpr uint16_t kGreater = 1;
constexpr uint16_t kLess = 0x4010;
// The null ends the list. These are the two properties that DataViewChanged reads from a record.
constexpr const char16_t* kBusyDayNames[] = {u"Date", u"Titles", nullptr};

// Null options are allowed and give the style without week numbers.
uint32_t StyleOf(const TwSmallCalendarOptions* options) {
    const bool weeks = options != nullptr && options->ShowWeekNumbers != 0;
    return TwCalendarControl::kStyle | (weeks ? TwCalendarControl::kStyleWeekNumbers : 0u);
}

}  // namespace

TwCalendarControl::TwCalendarControl(TwFrame& frame, const UString& containerPath, const UString& userUid,
                                     TwSmallCalendarOptions* options)
    : gui::MonthCalendar(frame.GetWindow(), StyleOf(options)),
      frame_(frame),
      containerPath_(containerPath),
      userUid_(userUid),
      options_(options) {
    const TwOptions& config = TwClientSession::Get().GetOptions();
    // Adding 6 instead of subtracting 1 keeps the sum from going below zero: 1 becomes 0 and 7
    // becomes 6.
    firstWeekDay_ = static_cast<uint16_t>((config.FirstWeekDay + 6u) % 7u);  // counted from 1 there
    gui::International international = gui::Settings::GetInternational();
    international.firstWeekday = firstWeekDay_;
    international.weekCountStart = static_cast<uint16_t>(config.WeekCountStart & 0xFFu);
    SetInternational(international);
    // The window keeps the application's font: the toolkit has one standard
    // font and no kinds of it to adjust the calendar's from.
    ready_ = true;
}

TwCalendarControl::~TwCalendarControl() {
    CloseBusyDays();
}

void TwCalendarControl::CloseBusyDays() {
    if (busyDays_ == nullptr) return;
    // The member is cleared before anything is called on the view, so a nested or repeated call
    // finds null and returns. The listener goes before Close, so that closing sends no notices
    // here.
    TwClientDataView* view = std::exchange(busyDays_, nullptr);
    view->SetListener(nullptr);
    try {
        view->Close();
    } catch (const binding::Exception&) {
        // Gone with its connection: nothing left to release.
    }
}

void TwCalendarControl::GetSelectedDates(CDateList& out) const {
    // Emptied first, so the result holds the selection alone, in the calendar's own order.
    out.Remove(0, out.Count());
    for (uint16_t i = 0; i < GetSelectedDateCount(); ++i) {
        // A selection never holds more dates than a list takes.
        (void)out.Insert(GetSelectedDate(i), out.Count());
    }
}

// An empty list clears the selection and leaves the view where it is, because ShowSelection
// returns at once when nothing is selected.
void TwCalendarControl::SetSelectedDates(const CDateList& dates, int16_t direction) {
    const uint16_t count = dates.Count();
    if (count != 0 && GetSelectedDateCount() == count && GetSelectedDate(count - 1) == dates.At(count - 1)) return;
    SelectNone();
    // i runs from count down to 1 and i - 1 is the index, since an unsigned i tested for >= 0
    // would never end the loop.
    for (uint16_t i = count; i > 0; --i) SelectDate(dates.At(i - 1));
    ShowSelection(direction);
    gui::Window(GetWindow()).Update();  // repaint at once
}

// Works from a copy, because SelectNone empties the selection the dates come from. With days at 7,
// a selection of 3 and 4 March becomes 10 and 11 March. The view is not scrolled here.
void TwCalendarControl::MoveSelection(int32_t days) {
    if (days == 0 || GetSelectedDateCount() == 0) return;
    CDateList moved(0, 5);
    GetSelectedDates(moved);
    SelectNone();
    for (uint16_t i = moved.Count(); i > 0; --i) SelectDate(moved.At(i - 1) + days);
    gui::Window(GetWindow()).Update();  // repaint at once
}

// Brings the selection into view and returns whether it set a new current date. A positive
// direction means moving forward, a negative one backward, and 0 no preference. It takes the first
// and last selected dates as the ends of the selection, so they have to be in ascending order.
bool TwCalendarControl::ShowSelection(int16_t direction) {
    const uint16_t count = GetSelectedDateCount();
    if (count == 0) return false;
    const Date first = GetSelectedDate(0);
    const Date last = GetSelectedDate(count - 1);
    const Date start = GetFirstShownDate();
    const Date end = GetLastShownDate();
    Date firstWeekEnd = first;
    SetToWeekEnd(firstWeekEnd, firstWeekDay_);
    // Equality counts as well: with 30 June as the last day shown, a selection ending on 30 June
    // already moves the view.
    if (direction >= 0 && last >= end) {
        Date probe = last;
        const Date current = MoveViewStartToMonthOf(probe, this, firstWeekDay_);
        // The month's date is used only when moving forward and only if it does not lie after the
        // first selected date; otherwise the end of that date's week is used.
        SetCurrentDate(direction > 0 && current <= first ? current : firstWeekEnd);
        return true;
    }
    if ((direction < 0 && first < start) || (direction == 0 && last < start)) {
        SetCurrentDate(firstWeekEnd);
        return true;
    }
    // Past this test the direction is negative: with any other, a first date at or beyond the end
    // would have put last there too and returned above.
    if (first < end) return false;
    SetCurrentDate(firstWeekEnd);
    return true;
}

void TwCalendarControl::ShowDate(Date date) {
    SetCurrentDate(MoveViewStartToMonthOf(date, this, firstWeekDay_));
}

void TwCalendarControl::MouseButtonDown(const gui::MouseEvent& event) {
    // Stored before the base class handles the press, because a range change during that press
    // reaches RefreshBusyDays, which reads it. It keeps its value after the button is released.
    ctrlHeld_ = (event.code & gui::kModControl) != 0;
    gui::MonthCalendar::MouseButtonDown(event);
}

void TwCalendarControl::Resize() {
    gui::MonthCalendar::Resize();
    // A new size can change which days are shown, so the selection is checked again without a
    // preferred direction.
    ShowSelection(0);
}

void TwCalendarControl::Command(const gui::CommandEvent& event) {
    if (event.code == gui::kCommandContextMenu) {
        OpenContextMenu({event.x, event.y});
        return;
    }
    gui::MonthCalendar::Command(event);
}

// Adds up each window's position within its parent, leaving out the ancestor's own. For a window
// at (5, 10) inside a parent at (20, 30) in the ancestor, the point (1, 1) becomes (26, 41).
gui::Point TwCalendarControl::MapToAncestor(const gui::Window& window, const gui::Window& ancestor,
                                            gui::Point point) {
    for (gui::Window at = window; !at.IsEmpty() && !(at == ancestor); at = at.GetParent()) {
        const gui::Point pos = at.GetPos();
        point.x += pos.x;
        point.y += pos.y;
    }
    return point;
}

void TwCalendarControl::OpenContextMenu(gui::Point point) {
    TwFrame* root = frame_.GetRoot();
    const gui::Window rootWindow = root->GetWindow();
    TwCommandMenu menu(&root->GetWindowProvider(), TwResId(kContextMenu));
    // The menu runs in the root frame's window, so the point has to be in that window's pixels.
    menu.Execute(rootWindow, MapToAncestor(GetWindow(), rootWindow, point));
}

// Until the constructor sets ready_ at its end, range changes open no data view.
void TwCalendarControl::RangeChanged() {
    if (ready_) RefreshBusyDays();
}

void TwCalendarControl::RefreshBusyDays() {
    if (!ctrlHeld_) gui::MonthCalendar::RangeChanged();
    const DateTime first(GetFirstShownDate(), tools::Time(0, 0));
    const DateTime last(GetLastShownDate(), tools::Time(23, 59));
    // Closed before the marks are cleared, so the old view cannot add any afterwards. When events
    // are not to be shown, the calendar is left without marks.
    CloseBusyDays();
    RemoveAllDateInfo();
    if (options_ == nullptr || options_->ShowEvents == 0) return;
    LocalDataView* dataView = frame_.GetLocalDataView().object;
    if (dataView == nullptr) return;
    try {
        binding::Reference<TwClientDataView> view = tools::Make<TwClientDataView>(
            binding::Reference<XRemoteScheduleDataView>(dataView), containerPath_, userUid_,
            GetTwCalendarControlQueryRecordClass(), kBusyDayNames);
        // The start is compared with the end of the range and the end with its beginning, so an
        // event that runs across either edge of the shown days is found too.
        TwValueHolder value;
        InsertDateTime(value, last);
        view->AddFilter(UString(kStartDate), kLess, value);
        InsertDateTime(value, first);
        view->AddFilter(UString(kEndDate), kGreater, value);
        // Stored before connecting and refreshing, so that if either throws, CloseBusyDays in the
        // handler below finds the view and closes it.
        busyDays_ = view.get();
        frame_.ConnectDataView(*view, true);
        // Set before Refresh, or the rows it reports would go unmarked.
        view->SetListener(this);
        view->Refresh(false);
    } catch (const binding::Exception& e) {
        // Called from scrolls and clicks: a server that cannot answer leaves
        // the calendar without marks, never an exception in the event loop.
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "browsers",
                        "the busy days of the small calendar cannot be read: " + binding::Narrow(e.Message()));
        CloseBusyDays();
    }
}

void TwCalendarControl::DataViewChanged(TwClientDataView* /*view*/, TwObject* item, uint32_t kind) {
    // Null for a null item or one of another class. Inserting and removing skip such an item,
    // while a reset needs none.
    const auto* record = dynamic_cast<const TwCalendarControlQueryRecord*>(item);
    switch (kind) {
        case TwClientDataView::kInserted: {
            if (record == nullptr) return;
            const Date day = record->Date.GetDate();
            // The text is the date on one line and then each title on its own. Every object in
            // Titles has to be a UString, as the cast below is unchecked.
            std::string text = gui::Settings::GetInternational().FormatDate(day, false) + "\n";
            for (uint16_t i = 0; i < record->Titles.Count(); ++i) {
                text += binding::Narrow(*static_cast<const UString*>(record->Titles.GetObject(i)));
                text += '\n';
            }
            AddDateInfo(day, text);
            return;
        }
        case TwClientDataView::kChanged:
            DataViewChanged(nullptr, item, TwClientDataView::kRemoving);
            DataViewChanged(nullptr, item, TwClientDataView::kInserted);
            return;
        case TwClientDataView::kRemoving:
            if (record != nullptr) RemoveDateInfo(record->Date.GetDate());
            return;
        case TwClientDataView::kResetting:
            RemoveAllDateInfo();
            return;
        default:
            return;
    }
}

// Fills out from the drop's text entry. On false, out may be partly filled and must not be used.
bool TwCalendarControl::ReadDraggedEvent(gui::DropEvent& event, DraggedEvent& out) const {
    out.date = GetDateAt(event.GetPosition());
    // An empty date means the pointer is not over a day.
    if (out.date == Date()) return false;
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    if (data == nullptr) return false;
    const uint32_t format = gui::RegisterFormat(gui::kScheduleItemFormat);
    const gui::DropEntry* entry = nullptr;
    for (const gui::DropEntry& candidate : data->entries) {
        if (candidate.format == format) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) return false;
    const TwKeyValueList keys(binding::Wide(entry->text));
    // Events of another user and items of other types are refused.
    if (keys.GetValue(u"user") != userUid_ || keys.GetValue(u"type") != UString(kEventType)) return false;
    out.uid = keys.GetValue(u"uid");
    out.container = keys.GetValue(u"container");
    out.itemText = binding::Wide(entry->text);
    // The drop names the container it writes to: only one of events.
    return out.container.View().ends_with(kEventsSuffix);
}

bool TwCalendarControl::AcceptDrop(gui::DropEvent& event) {
    DraggedEvent dragged;
    if (!ReadDraggedEvent(event, dragged)) return false;
    if ((event.GetAction() & (gui::kDropMove | gui::kDropCopy)) != 0) return true;
    // Neither move nor copy is proposed here. If the receiver may choose and the source allows a
    // link, the drop becomes a move, provided the source allows that too.
    if (event.ReceiverMayChoose() && event.SourceAllows(gui::kDropLink)) {
        if (!event.SourceAllows(gui::kDropMove)) return false;
        event.SetAction(gui::kDropMove);
        return true;
    }
    return false;
}

// Failures end here as a warning, a posted message and false, so no binding exception leaves the
// drop handler.
bool TwCalendarControl::DropArrived(gui::DropEvent& event) {
    try {
        return ExecuteDrop(event);
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "browsers",
                        "a dropped event was not moved or copied: " + binding::Narrow(e.Message()));
        // A drop handler runs no modal loop: told once the drop is over.
        std::string text = binding::Narrow(TwResId(kDropFailed).LoadUString());
        if (!e.Message().IsEmpty()) text += "\n\n" + binding::Narrow(e.Message());
        PostMessageBox(gui::kMessageError, text, kDropFailed);
        return false;
    }
}

bool TwCalendarControl::ExecuteDrop(gui::DropEvent& event) {
    DraggedEvent dragged;
    if (!ReadDraggedEvent(event, dragged)) return false;
    const uint8_t action = event.GetAction();
    // Needs exactly one action: with both bits set it would be unclear whether the original stays.
    if (action != gui::kDropMove && action != gui::kDropCopy) return false;
    LocalDataView* dataView = frame_.GetLocalDataView().object;
    if (dataView == nullptr) return false;

    // The writer and the calls below all name the event's own container, so a drop changes its day
    // and not where it is kept.
    const EventWriter writer(*dataView, dragged.container, userUid_);
    const TwKeyValueList item(dragged.itemText);
    EventWriter::Times times;
    if (!writer.ReadTimes(dragged.container, userUid_, dragged.uid, &item, times)) return false;
    // Only the day moves: the times of day and the span of days stay, and
    // so does the all-day flag.
    const Date date = dragged.date;
    return writer.ShiftAndCopyOrMove(
        dragged.container, userUid_, dragged.uid, times,
        [date](EventWriter::Times& t) {
            // Taken before start is overwritten. An event from 3 May 22:00 to 4 May 01:00 dropped
            // on 10 May has days at 1 and becomes 10 May 22:00 to 11 May 01:00.
            const int32_t days = t.end.GetDate() - t.start.GetDate();
            t.start = DateTime(date, t.start.GetTime());
            t.end = DateTime(date + days, t.end.GetTime());
            return true;
        },
        action == gui::kDropCopy, false);
}
