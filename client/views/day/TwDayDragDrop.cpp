/*
 * Runs both ends of a drag for the day view, along with its wheel, scroll and context commands.
 * StartDrag marks the view as source and blocks until the drag ends; meanwhile drags over the view
 * come back through HandleDragOver and HandleDrop. Both compare the dropped uid with the selected
 * event, because the view's own event is moved by a shift while a foreign one is placed at the
 * pointer. DragOver leaves the modifiers for the drop to use, and Tracking holds the outline and
 * the start point between the calls.
 */
#include "client/views/day/TwDayDragDrop.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "client/frame/TwFrame.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/EventWriter.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwScheduleItemDataObject.h"
#include "client/session/TwScheduleItemDropManager.h"
#include "client/views/common/TwEventRangeCache.h"
#include "client/views/day/TwDayCellSelection.h"
#include "client/views/day/TwDayTracking.h"
#include "client/views/day/TwDayView.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwResId.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/message_box.h"
#include "platform/gui/scroll_input.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

// The code bits of the modifiers: 0x1000 refuses drops, 0x4000 alone
// places an event in 5-minute steps.
constexpr uint16_t kModifierBits = 0x7000;

// The first entry of the format wins. The pointer leads into data, so the caller must keep its
// shared pointer for as long as the entry is used.
const gui::DropEntry* FindEntry(const gui::DropData& data, const char* format) {
    const uint32_t id = gui::RegisterFormat(format);
    for (const gui::DropEntry& entry : data.entries) {
        if (entry.format == id) return &entry;
    }
    return nullptr;
}

// A drag source with nothing to offer.
class EmptyDataObject final : public gui::DataObject {
public:
    const std::vector<uint32_t>& GetFormats() override { return formats_; }
    bool GetData(gui::DataRequest&) override { return false; }

private:
    std::vector<uint32_t> formats_;
};

}  // namespace

// ---- dropped data ----

bool TwDayDragDrop::ReadDroppedEvent(const std::string& text, DroppedEvent& out) {
    // The length is checked before the text is widened and parsed, so an oversized text costs
    // nothing.
    if (text.size() > kMaxItemText) return false;
    const TwKeyValueList values(binding::Wide(text));
    if (values.GetValue(UString(u"type")) != UString(u"event")) return false;
    const UString container = values.GetValue(UString(u"container"));
    // Only events: any other container would let the data pick what is
    // read and written.
    if (!TwCalendarView::IsEventsContainer(container)) return false;
    out.uid = values.GetValue(UString(u"uid"));
    out.user = values.GetValue(UString(u"user"));
    out.container = container;
    // Missing times do not refuse the event: DropItem then reads the stored ones.
    out.hasTimes = EventWriter::TimesFromItem(values, out.times);
    // out may be partly filled when this returns false, so callers must go by the result.
    return out.uid.Length() > 0;
}

// The table ascends and a positive delta zooms in: from 15, a delta of 1 leads to 10 and a delta
// of -1 to 20. The ends 5 and 60 stay where they are, and so does a step that is not in the table.
int32_t TwDayDragDrop::ZoomStep(int32_t step, int32_t delta) {
    const int32_t* begin = std::begin(kZoomSteps);
    const int32_t* end = std::end(kZoomSteps);
    const int32_t* at = std::find(begin, end, step);
    if (at == end) return step;
    if (delta >= 1) return at == begin ? step : *(at - 1);
    return at + 1 == end ? step : *(at + 1);
}

// ---- commands ----

bool TwDayDragDrop::HandleCommand(const gui::CommandEvent& command) {
    TwDayView& view = view_;
    switch (command.code) {
        case gui::kCommandContextMenu: {
            // The menu key has no place of its own to act on.
            if (!command.byMouse) return false;
            const gui::Point at{command.x, command.y};
            // The splitter is tested before the selection, so a click on it resets the region's
            // height even while an event is selected.
            if (view.GetSplitterRect().Contains(at)) {
                view.SetAutoSizeDayRegion(true);
                if (view.FitDayRegion()) view.GetWindow().Invalidate();
                return true;
            }
            // The selected item's controller shows its own menu.
            const bool onItem = view.GetSelectedPiece() != nullptr && !view.IsNewPiece();
            // With a stored event selected the command counts as handled even if no menu was shown
            // here.
            return view.ShowContextMenu(at, onItem) || onItem;
        }
        case gui::kCommandStartDrag: return StartDrag(command);
        case gui::kCommandWheel: return Wheel(command);
        case gui::kCommandStartAutoScroll:
            return gui::StartAutoScroll(view.GetWindow(), {command.x, command.y}, gui::kAutoScrollVertical);
        case gui::kCommandAutoScroll:
            if ((command.flags & gui::kAutoScrollVertical) == 0 || command.deltaY == 0) return false;
            // One command moves at most 100 lines, so a huge delta cannot hold up the GUI thread.
            for (int32_t i = 0; i < std::min(std::abs(command.deltaY), 100); ++i) (void)view.ScrollLine(command.deltaY < 0);
            return true;
        default: return false;
    }
}

bool TwDayDragDrop::Wheel(const gui::CommandEvent& command) {
    TwDayView& view = view_;
    switch (command.mode) {
        case gui::kWheelScroll: {
            // The grid scrolls only upright: a sideways turn moves nothing.
            if (command.delta == 0 || (command.flags & gui::kWheelHorizontal) != 0) return false;
            for (int32_t i = 0; i < std::min(std::abs(command.delta), 100); ++i) (void)view.ScrollLine(command.delta > 0);
            return true;
        }
        case gui::kWheelZoom: {
            // The grid keeps the step as a time and the zoom table counts minutes: 1800 seconds
            // become 30. The way back splits it again, 60 giving Time(1, 0).
            const int32_t step = view.Grid().rasterStep.GetWholeSeconds() / 60;
            const int32_t next = ZoomStep(step, command.delta);
            if (next != step) view.ChangeRasterStep(Time(next / 60, next % 60));
            return true;
        }
        case gui::kWheelViewStep: {
            // StepViewMode takes a whole event, so the command is wrapped in one.
            gui::Event event;
            event.kind = gui::EventKind::kCommand;
            event.command = command;
            view.StepViewMode(event);
            return true;
        }
        default: return false;
    }
}

bool TwDayDragDrop::StartDrag(const gui::CommandEvent& command) {
    TwDayView& view = view_;
    TwEventPiece* selected = view.GetSelectedPiece();
    // True means the command is dealt with, not that a drag began; the later early exits follow
    // the same rule.
    if (selected == nullptr || view.Tracking().IsTracking()) return true;
    // A new piece has no stored event to offer yet, so the gesture stores it and a later one can
    // drag it.
    if (view.IsNewPiece()) {
        view.StorePiece(selected);
        return true;
    }
    const gui::Point at{command.x, command.y};
    // Two coordinate systems are in use: the day region is tested in window coordinates, the time
    // area in document coordinates. With an origin of -200, a window y of 50 is a document y of
    // 250.
    const gui::Point document{at.x, at.y - view.GetOriginY()};
    view.PreparePaint();
    const TwDayHitTest hits = view.HitTest();
    const bool inRegion = hits.IsInDayRegion(at);
    if (!hits.IsInTimeArea(document) && !inRegion) return true;
    // Tracking must know the start point before the drag runs, since the drag-over calls and
    // DropShift work from it.
    view.Tracking().BeginDrag(at, inRegion);

    std::unique_ptr<gui::DataObject> object;
    TwEventRangeCache* cache = view.ItemCache();
    TwVEvent* record = cache != nullptr ? cache->FindEventOfPiece(selected) : nullptr;
    // A record can only come from the cache, so cache is not null in this branch.
    if (record != nullptr) {
        // The stored times, as a drop writes them back.
        object = std::make_unique<TwScheduleItemDataObject>(
            view.GetFrame().GetLocalDataView(), selected->Title, UString(TwCalendarView::kEventsPath),
            view.GetCalendarUid(), cache->GetItemKey(record),
            EventWriter::Times{record->StartDate, record->EndDate, record->DayEvent != 0});
    } else {
        // Without a record the drag still runs, but it offers no formats, so no target finds an
        // event in it.
        object = std::make_unique<EmptyDataObject>();
    }
    // An event the user may not change can still be copied elsewhere, but not moved.
    const uint8_t allowed = view.MayModify(selected) ? kAllActions : gui::kDropCopy;
    // The drag runs its own loop, in which the view may be destroyed. The shared flag outlives it;
    // once it reads false, neither the view nor a member here may be touched.
    const std::shared_ptr<bool> living = view.Alive();
    // Set before the drag starts, because IsOwnEvent reads it during the drag and the drop.
    isDragSource_ = true;
    (void)gui::StartDrag(view.GetWindow(), *object, allowed);
    if (!*living) return true;
    isDragSource_ = false;
    view.Tracking().EndDrag();
    return true;
}

// ---- drags over the view ----

bool TwDayDragDrop::HandleDragOver(gui::DropEvent& event) {
    // A store or a read that fails refuses the drop at this place.
    try {
        // DragOver may store the selected event when it deselects it, so an exception can come
        // from a mere pointer move.
        return DragOver(event);
    } catch (const std::exception&) {
        return false;
    }
}

bool TwDayDragDrop::DragOver(gui::DropEvent& event) {
    TwDayView& view = view_;
    // Whatever the keys held now, a leave takes the feedback away.
    TwDayTracking& tracking = view.Tracking();
    // Tested before the keys and the data, as both may lead to an early return that would leave
    // the outline standing.
    if (event.IsLeaving()) {
        tracking.AutoScrollTimer().Stop();
        if (tracking.IsOutlineShown()) tracking.InvertOutline();
        view.HideCellCursor();
        return isDragSource_;
    }
    const uint16_t code = event.GetDragCode();
    dropModifiers_ = static_cast<uint16_t>(code & kModifierBits);
    // Shift alone refuses. Together with another modifier the bits differ from kModShift and the
    // drag goes on.
    if (dropModifiers_ == gui::kModShift) return false;
    // Later tests compare with kModAlt exactly, so a copy with alt held is reduced to alt.
    // Otherwise the key that asks for the copy would switch off the 5-minute steps.
    if (event.GetAction() == gui::kDropCopy && (code & gui::kModAlt) != 0) dropModifiers_ = gui::kModAlt;
    tracking.AutoScrollTimer().Stop();
    // Held to the end of the function, since item and vCalendar point into it.
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    if (data == nullptr) return false;
    const gui::DropEntry* item = FindEntry(*data, gui::kScheduleItemFormat);
    const gui::DropEntry* vCalendar = FindEntry(*data, gui::kVCalendarFormat);
    DroppedEvent dropped;
    const bool isEvent = item != nullptr && ReadDroppedEvent(item->text, dropped);
    const gui::Point at = event.GetPosition();
    const gui::Point document{at.x, at.y - view.GetOriginY()};
    view.PreparePaint();
    const TwDayHitTest hits = view.HitTest();
    const bool onGrid = hits.IsInTimeArea(document) || hits.IsInDayRegion(at);
    // Proposes a copy for data from elsewhere, but only where the receiver has the choice and the
    // source permits copying.
    auto mayChooseCopy = [&event] {
        if (event.ReceiverMayChoose() && event.SourceAllows(gui::kDropCopy)) event.SetAction(gui::kDropCopy);
    };

    if (isEvent) {
        // MayModify(nullptr) is asked wherever a drop would add an event instead of changing a
        // given one. A copy adds one, even of the view's own event.
        if (event.GetAction() == gui::kDropCopy && !view.MayModify(nullptr)) return false;
        // Must come before the Deselect below: the own event is known by the selection, and losing
        // it would turn the rest of the drag into a foreign one.
        if (IsOwnEvent(dropped)) return DragOwnEvent(event);
        if (view.GetSelectedPiece() != nullptr) view.Deselect(true);
        if (!onGrid || !view.MayModify(nullptr)) return false;
        mayChooseCopy();
        return true;
    }
    // Data too large to take is taken only to be refused in words.
    if (vCalendar != nullptr || TwCalendarView::HoldsOnlyRefused(*data)) {
        if (!view.MayModify(nullptr)) return false;
        mayChooseCopy();
        return true;
    }
    // What remains is other data, such as links or participants. Over an event it would be added
    // to that event, over an empty place it would make a new one.
    TwDayHitTest::Hit hit = hits.HitPiece(document, at, view.Layout().timedEventPieces, view.Layout().dayEventPieces);
    if (hit.piece != nullptr) {
        // A piece without a record in the cache could not be written back, so it takes no data.
        if (!view.MayModify(hit.piece) || view.ItemCache() == nullptr ||
            view.ItemCache()->FindEventOfPiece(hit.piece) == nullptr)
            return false;
        TwScheduleItemDropManager manager(7);
        // The manager gets the event's present lists, so its answer takes them into account.
        manager.Links = hit.piece->Links;
        manager.Participants = hit.piece->Participants;
        return manager.QueryDrop(event);
    }
    if (!view.MayModify(nullptr) || !onGrid) return false;
    TwScheduleItemDropManager manager(15);
    return manager.QueryDrop(event);
}

// Holds only while the view's own drag runs and its event is still selected. The uid is compared
// too, so a different selection does not pass for the dragged event.
bool TwDayDragDrop::IsOwnEvent(const DroppedEvent& dropped) const {
    TwDayView& view = view_;
    TwEventRangeCache* cache = view.ItemCache();
    TwEventPiece* selected = view.GetSelectedPiece();
    if (!isDragSource_ || cache == nullptr || selected == nullptr) return false;
    TwVEvent* record = cache->FindEventOfPiece(selected);
    return record != nullptr && cache->GetItemKey(record) == dropped.uid;
}

bool TwDayDragDrop::DragOwnEvent(gui::DropEvent& event) {
    TwDayView& view = view_;
    const bool copy = event.GetAction() == gui::kDropCopy;
    // Without the right to change the event a move is refused and its outline removed; a copy
    // leaves the original alone and may go on.
    if (!view.MayModify(view.GetSelectedPiece()) && !copy) {
        view.Tracking().RemoveFeedback();
        return false;
    }
    return view.Tracking().DragOver(event.GetPosition(), dropModifiers_ == gui::kModAlt, event.IsLeaving());
}

// ---- drops ----

bool TwDayDragDrop::HandleDrop(gui::DropEvent& event) {
    TwDayView& view = view_;
    // The timer and the outline go first, so none of the returns below can leave them behind.
    view.Tracking().AutoScrollTimer().Stop();
    view.Tracking().RemoveFeedback();
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    if (data == nullptr) return false;
    if (TwCalendarView::HoldsOnlyRefused(*data)) {
        if (!event.IsLeaving()) view.TellRefusedData(*data);
        return false;
    }
    const gui::DropEntry* item = FindEntry(*data, gui::kScheduleItemFormat);
    const gui::DropEntry* vCalendar = FindEntry(*data, gui::kVCalendarFormat);
    DroppedEvent dropped;
    const bool isEvent = item != nullptr && ReadDroppedEvent(item->text, dropped);
    // Data that carries both formats is handled as a schedule item when that names an event; the
    // vCalendar text serves when it does not.
    if (!isEvent && vCalendar != nullptr) return view.InsertVCalendarData(event);
    if (event.IsLeaving()) {
        view.GetWindow().SetPointer(gui::kPointerArrow);
        return false;
    }
    // A refused read or write is told; the event stays where it was.
    try {
        // Reads and writes throw on failure. The catch covers both kinds of drop, then falls
        // through to restore the pointer.
        if (!isEvent) return DropOther(event);
        if (!DropItem(event, dropped)) return false;
    } catch (const std::exception&) {
        // Told once the drop is over: no modal loop inside the drag's own.
        PostMessageBox(gui::kMessageOk | gui::kMessageError, binding::Narrow(TwResId(kDropFailedText).LoadUString()),
                       kDropFailedText);
    }
    view.GetWindow().SetPointer(gui::kPointerArrow);
    return false;
}

bool TwDayDragDrop::DropItem(gui::DropEvent& event, const DroppedEvent& dropped) {
    TwDayView& view = view_;
    LocalDataView* server = view.GetFrame().GetLocalDataView().object;
    if (server == nullptr) return false;
    // Into the view's own calendar, read under the user's rights.
    const EventWriter writer(*server, UString(TwCalendarView::kEventsPath), view.GetCalendarUid());
    EventWriter::Times times = dropped.times;
    // Times carried by the drag spare a read. Otherwise the stored ones are read, and if that
    // fails the vCalendar text, when present, is inserted instead.
    if (!dropped.hasTimes &&
        !writer.ReadTimes(dropped.container, view.GetCalendarUid(), dropped.uid, nullptr, times)) {
        const std::shared_ptr<const gui::DropData> data = event.GetData();
        if (data != nullptr && FindEntry(*data, gui::kVCalendarFormat) != nullptr) (void)view.InsertVCalendarData(event);
        return true;
    }
    // Starts as the event's own kind; a copy takes the kind of the place it lands on.
    bool dayEvent = times.dayEvent;

    TwDayGrid& grid = view.Grid();
    const gui::Point at = event.GetPosition();
    const gui::Point document{at.x, at.y - view.GetOriginY()};
    const TwDayGrid::Cell cell = grid.CellFromPoint(document, false);
    view.PreparePaint();
    const TwDayHitTest hits = view.HitTest();
    const bool inRegion = hits.IsInDayRegion(at);
    const bool inGrid = hits.IsInTimeArea(document);
    const bool copy = event.GetAction() == gui::kDropCopy;

    if (IsOwnEvent(dropped)) {
        TwEventPiece* piece = view.GetSelectedPiece();
        // Taken before the piece moves. The second argument says whether the target is the time
        // area, the third asks for 5-minute steps.
        const TwDuration shift = view.Tracking().DropShift(at, !inRegion && inGrid, dropModifiers_ == gui::kModAlt);
        // A snapshot from before the move, so StoreOrRestore has the old state to compare with or
        // return to.
        const TwEventPiece before = TwDayTracking::MakeWholeEventPiece(*piece);
        if (inRegion) {
            if (copy) {
                // In a copy the piece itself stays put: its pending changes are stored here, and
                // the shifted copy is written further down.
                view.StorePiece(piece);
                dayEvent = true;
            } else {
                if (view.MayModify(piece)) {
                    view.Tracking().MovePiece(*piece, shift, true);
                    view.Tracking().StoreOrRestore(before);
                }
                view.Deselect(true);
            }
        } else if (inGrid) {
            if (copy) {
                view.StorePiece(piece);
                dayEvent = false;
            } else if (view.MayModify(piece)) {
                view.Tracking().MovePiece(*piece, shift, false);
                // The selection is read again after the move, and may be null, instead of relying
                // on piece.
                if (view.GetSelectedPiece() != nullptr) view.MoveCellCursorToPiece(*view.GetSelectedPiece());
                view.Tracking().StoreOrRestore(before);
            }
        }
        // Start and end get the same shift, so the length is kept: 9:00 to 10:00 shifted by a day
        // and two hours becomes 11:00 to 12:00 on the next day. A move has already been stored
        // through the piece and must not be written a second time.
        if (copy && view.MayModify(nullptr))
            (void)writer.ShiftAndCopyOrMove(dropped.container, view.GetCalendarUid(), dropped.uid, times,
                                            [shift, dayEvent](EventWriter::Times& t) {
                                                t.start = AddDurationToDateTime(t.start, shift);
                                                t.end = AddDurationToDateTime(t.end, shift);
                                                t.dayEvent = dayEvent;
                                                return true;
                                            },
                                            true);
        return true;
    }
    // DragOver normally deselects before a foreign event lands. If one is still selected, it is
    // stored and the drop ends there.
    if (view.GetSelectedPiece() != nullptr) {
        view.StorePiece(view.GetSelectedPiece());
        return true;
    }
    view.Deselect(true);
    if ((!inRegion && !inGrid) || !view.MayModify(nullptr)) return true;
    const Date date = grid.GetColumnDate(grid.ColumnFromX(at.x));
    // A drop on the day region starts at midnight, one on the grid at the time of the row under
    // the pointer.
    const Time time = inRegion ? Time(0) : grid.GetRowTime(cell.row);
    (void)writer.ShiftAndCopyOrMove(dropped.container, view.GetCalendarUid(), dropped.uid, times,
                                    [date, time, inRegion](EventWriter::Times& t) {
                                        // The length must be measured before start is overwritten.
                                        // An event from 9:00 to 10:30 dropped on 14:00 then ends
                                        // at 15:30.
                                        const TwDuration length = DurationBetween(t.start, t.end);
                                        t.start = DateTime(date, time);
                                        t.end = AddDurationToDateTime(t.start, length);
                                        t.dayEvent = inRegion;
                                        return true;
                                    },
                                    copy);
    return true;
}

bool TwDayDragDrop::DropOther(gui::DropEvent& event) {
    TwDayView& view = view_;
    TwDayGrid& grid = view.Grid();
    const gui::Point at = event.GetPosition();
    const gui::Point document{at.x, at.y - view.GetOriginY()};
    const TwDayGrid::Cell cell = grid.CellFromPoint(document, false);
    view.PreparePaint();
    const TwDayHitTest hits = view.HitTest();
    TwDayHitTest::Hit hit = hits.HitPiece(document, at, view.Layout().timedEventPieces, view.Layout().dayEventPieces);
    if (hit.piece != nullptr && view.MayModify(hit.piece)) {
        // An event can be drawn in several pieces. Selection and edits go to the first, whichever
        // was hit.
        TwEventPiece* piece = hit.piece->GetFirstPiece();
        if (view.GetSelectedPiece() != nullptr && view.GetSelectedPiece() != piece) view.Deselect(true);
        // Storing the other event may have changed the lists.
        hit = view.HitTest().HitPiece(document, at, view.Layout().timedEventPieces, view.Layout().dayEventPieces);
        // The fresh layout may have nothing at this point any more; the pointer from the first hit
        // must not be used after the Deselect.
        if (hit.piece == nullptr) return false;
        piece = hit.piece->GetFirstPiece();
        view.SelectPiece(piece, true);
        view.MoveCellCursorToPiece(*piece);
        TwScheduleItemDropManager manager(15);
        manager.Links = piece->Links;
        manager.Participants = piece->Participants;
        const bool taken = manager.ExecuteDrop(event);
        // The lists go back to the piece only if the manager changed something, and an empty list
        // leaves the piece's own untouched. The changed mark is set before storing.
        if (manager.Modified != 0) {
            if (manager.Links.Count() != 0) piece->Links = manager.Links;
            if (manager.Participants.Count() != 0) piece->Participants = manager.Participants;
            view.SetPieceChanged(true);
            view.StorePiece(piece);
        }
        return taken;
    }
    if (!view.MayModify(nullptr)) return false;
    const bool inGrid = hits.IsInTimeArea(document);
    const bool inRegion = hits.IsInDayRegion(at);
    if (!inGrid && !inRegion) return false;
    TwScheduleItemDropManager manager(15);
    // Closes the selected event before a new piece takes its place.
    view.Deselect(true);
    TwDayGrid::Cell first = cell;
    TwDayGrid::Cell last = cell;
    if (inGrid) {
        // A drop inside the active time selection fills the whole selected range; beside it, just
        // the cell under the pointer.
        if (grid.timeSelectionActive != 0 && TwDayCellSelection::IsCellInSelection(grid, cell)) {
            first = grid.selectionStart;
            last = grid.selectionEnd;
        }
    } else {
        int32_t from = grid.ColumnFromX(at.x);
        int32_t to = from;
        // A selection may have been drawn backwards, so its columns are ordered first. With
        // columns 4 to 2 selected, a drop on column 3 covers 2 to 4.
        const int32_t low = std::min(grid.selectionStart.column, grid.selectionEnd.column);
        const int32_t high = std::max(grid.selectionStart.column, grid.selectionEnd.column);
        if (grid.daySelectionActive != 0 && low <= from && from <= high) {
            from = low;
            to = high;
        }
        first = {from, 1};
        last = {to, grid.rowCount - 1};
    }
    // Runs before the piece is made, because the title, links and participants come from what it
    // took.
    const bool taken = manager.ExecuteDrop(event);
    // Nothing taken makes no event.
    if (!taken) return false;
    TwEventPiece model = view.MakeNewPiece(first, last);
    model.DayEvent = inRegion ? 1 : 0;
    if (inRegion) model.BusyType = 1;
    model.Title = manager.Title;
    model.Links = manager.Links;
    model.Participants = manager.Participants;
    (void)view.InsertNewPiece(model);
    // The selected range has become an event, so its marking is dropped.
    view.ClearCellSelection();
    return taken;
}
