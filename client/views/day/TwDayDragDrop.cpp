#include "client/views/day/TwDayDragDrop.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "client/frame/TwFrame.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/EventWriter.h"
#include "client/session/TwScheduleItemDataObject.h"
#include "client/session/TwScheduleItemDropManager.h"
#include "client/views/common/TimeAndDateTexts.h"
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
// The fine drag's tip: "       9:05 - 10:05 ".
constexpr char16_t kTipLead[] = u"       ";
constexpr char16_t kTipJoin[] = u" - ";
constexpr char16_t kTipEnd[] = u" ";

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

// The pointer x strictly inside the day columns.
bool InDayColumns(const TwDayGrid& grid, int32_t x) {
    return grid.columnX[1 < grid.columnCount ? 1 : 0] < x && x < grid.columnX[static_cast<size_t>(grid.columnCount)];
}

}  // namespace

// ---- dropped data ----

bool TwDayDragDrop::ReadDroppedEvent(const std::string& text, DroppedEvent& out) {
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
    out.hasTimes = EventWriter::TimesFromItem(values, out.times);
    return out.uid.Length() > 0;
}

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
            if (view.GetSplitterRect().Contains(at)) {
                view.autoSizeDayRegion = 1;
                if (view.FitDayRegion()) view.GetWindow().Invalidate();
                return true;
            }
            // The selected item's controller shows its own menu.
            const bool onItem = view.hasSelectedPiece != 0 && view.isNewPiece == 0;
            return view.ShowContextMenu(at, onItem) || onItem;
        }
        case gui::kCommandStartDrag: return StartDrag(command);
        case gui::kCommandWheel: return Wheel(command);
        case gui::kCommandStartAutoScroll:
            return gui::StartAutoScroll(view.GetWindow(), {command.x, command.y}, gui::kAutoScrollVertical);
        case gui::kCommandAutoScroll:
            if ((command.flags & gui::kAutoScrollVertical) == 0 || command.deltaY == 0) return false;
            for (int32_t i = 0; i < std::min(std::abs(command.deltaY), 100); ++i) (void)view.ScrollLine(command.deltaY < 0);
            return true;
        default: return false;
    }
}

bool TwDayDragDrop::Wheel(const gui::CommandEvent& command) {
    TwDayView& view = view_;
    switch (command.mode) {
        case gui::kWheelScroll: {
            if (command.delta == 0) return false;
            for (int32_t i = 0; i < std::min(std::abs(command.delta), 100); ++i) (void)view.ScrollLine(command.delta > 0);
            return true;
        }
        case gui::kWheelZoom: {
            const int32_t step = view.grid.rasterStep.GetWholeSeconds() / 60;
            const int32_t next = ZoomStep(step, command.delta);
            if (next != step) view.ChangeRasterStep(Time(next / 60, next % 60));
            return true;
        }
        case gui::kWheelViewStep: {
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
    if (view.hasSelectedPiece == 0 || view.selectedPiece == nullptr || view.isTracking != 0) return true;
    if (view.isNewPiece != 0) {
        view.StorePiece(view.selectedPiece);
        return true;
    }
    view.dragPiece = TwDayView::MakeWholeEventPiece(*view.selectedPiece);
    const gui::Point at{command.x, command.y};
    const gui::Point document{at.x, at.y - view.GetOriginY()};
    view.PreparePaint();
    const TwDayHitTest hits = view.HitTest();
    const bool inRegion = hits.IsInDayRegion(at);
    if (!hits.IsInTimeArea(document) && !inRegion) return true;
    if (inRegion) {
        view.trackStartRect.left = view.grid.ColumnFromX(at.x);
        view.trackStartRect.top = view.grid.SlotOfTime(view.dragPiece.StartTime);
    }
    view.trackCurrentRect = {document.x, document.y, at.x, at.y};
    view.Tracking().BuildPlacedOutline(view.trackStartOutline, *view.selectedPiece);

    std::unique_ptr<gui::DataObject> object;
    TwVEvent* record = view.data.itemCache != nullptr ? view.data.itemCache->FindEventOfPiece(view.selectedPiece)
                                                      : nullptr;
    if (record != nullptr) {
        // The stored times, as a drop writes them back.
        object = std::make_unique<TwScheduleItemDataObject>(
            view.GetFrame().GetLocalDataView(), view.selectedPiece->Title, UString(TwCalendarView::kEventsPath),
            view.GetCalendarUid(), view.data.itemCache->GetItemKey(record),
            EventWriter::Times{record->StartDate, record->EndDate, record->DayEvent != 0});
    } else {
        object = std::make_unique<EmptyDataObject>();
    }
    const uint8_t allowed = view.MayModify(view.selectedPiece) ? kAllActions : gui::kDropCopy;
    const std::shared_ptr<bool> living = view.alive;
    view.isDragSource = 1;
    (void)gui::StartDrag(view.GetWindow(), *object, allowed);
    if (!*living) return true;
    view.isDragSource = 0;
    if (view.trackOutlineShown != 0) {
        view.InvertTrackOutline(view.trackOutline);
        view.HideCellCursor();
    }
    TwDayView::ResetTrackOutline(view.trackStartOutline);
    return true;
}

// ---- drags over the view ----

bool TwDayDragDrop::HandleDragOver(gui::DropEvent& event) {
    // A store or a read that fails refuses the drop at this place.
    try {
        return DragOver(event);
    } catch (const std::exception&) {
        return false;
    }
}

bool TwDayDragDrop::DragOver(gui::DropEvent& event) {
    TwDayView& view = view_;
    // Whatever the keys held now, a leave takes the feedback away.
    if (event.IsLeaving()) {
        view.autoScrollTimer.Stop();
        if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
        view.HideCellCursor();
        return view.isDragSource != 0;
    }
    const uint16_t code = event.GetDragCode();
    view.dropModifiers = static_cast<uint16_t>(code & kModifierBits);
    if (view.dropModifiers == gui::kModShift) return false;
    if (event.GetAction() == gui::kDropCopy && (code & gui::kModAlt) != 0) view.dropModifiers = gui::kModAlt;
    view.autoScrollTimer.Stop();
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
    auto mayChooseCopy = [&event] {
        if (event.ReceiverMayChoose() && event.SourceAllows(gui::kDropCopy)) event.SetAction(gui::kDropCopy);
    };

    if (isEvent) {
        if (event.GetAction() == gui::kDropCopy && !view.MayModify(nullptr)) return false;
        TwVEvent* record = view.hasSelectedPiece != 0 && view.selectedPiece != nullptr && view.data.itemCache != nullptr
                               ? view.data.itemCache->FindEventOfPiece(view.selectedPiece)
                               : nullptr;
        if (record != nullptr && view.isDragSource != 0 && view.data.itemCache->GetItemKey(record) == dropped.uid)
            return DragOwnEvent(event);
        if (view.hasSelectedPiece != 0 && view.selectedPiece != nullptr) view.Deselect(true);
        if (!onGrid || !view.MayModify(nullptr)) return false;
        mayChooseCopy();
        return true;
    }
    if (vCalendar != nullptr) {
        if (!view.MayModify(nullptr)) return false;
        mayChooseCopy();
        return true;
    }
    TwDayHitTest::Hit hit = hits.HitPiece(document, at, view.layout.timedEventPieces, view.layout.dayEventPieces);
    if (hit.piece != nullptr) {
        if (!view.MayModify(hit.piece) || view.data.itemCache == nullptr ||
            view.data.itemCache->FindEventOfPiece(hit.piece) == nullptr)
            return false;
        TwScheduleItemDropManager manager(7);
        manager.Links = hit.piece->Links;
        manager.Participants = hit.piece->Participants;
        return manager.QueryDrop(event);
    }
    if (!view.MayModify(nullptr) || !onGrid) return false;
    TwScheduleItemDropManager manager(15);
    return manager.QueryDrop(event);
}

bool TwDayDragDrop::DragOwnEvent(gui::DropEvent& event) {
    TwDayView& view = view_;
    const bool copy = event.GetAction() == gui::kDropCopy;
    if (!view.MayModify(view.selectedPiece) && !copy) {
        view.Tracking().RemoveFeedback();
        return false;
    }
    if (view.trackMoveArmed != 0) {
        view.trackOutline = view.trackStartOutline;
        if (view.trackOutlineShown == 0) view.InvertTrackOutline(view.trackOutline);
    }
    TwEventPiece moved = view.trackPiece;
    if (event.IsLeaving()) {
        if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
        view.HideCellCursor();
        return true;
    }
    view.trackMoveArmed = 0;
    TwDayGrid& grid = view.grid;
    const gui::Point at = event.GetPosition();
    const gui::Point document{at.x, at.y - view.GetOriginY()};
    const TwDayGrid::Cell cell = grid.CellFromPoint(document, false);
    TwDuration shift = 0;
    if (InDayColumns(grid, at.x)) {
        shift = TwDayView::DaysBetween(grid.GetColumnDate(grid.ColumnFromX(view.trackCurrentRect.right)),
                                       grid.GetColumnDate(grid.ColumnFromX(at.x)));
    }
    const TwDayHitTest hits = view.HitTest();
    if (hits.IsInTimeArea(document)) {
        const bool inZone = view.IsInScrollZone(at, true);
        bool changed = view.dragPiece.DayEvent != 0;
        if (inZone) {
            view.Tracking().StartAutoScroll(at, true);
        } else {
            const int32_t rows = view.trackStartRect.top - cell.row;
            shift = AddDurations(shift, view.dropModifiers == gui::kModAlt ? view.FineRowsToDuration(rows, document.y)
                                                                          : view.RowsToDuration(rows));
            view.Tracking().MovePiece(moved, shift, false);
            changed = !TwDayView::IsSamePlace(moved, view.dragPiece);
        }
        if (changed && !inZone) {
            view.dragPiece = moved;
            if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
            view.HideCellCursor();
        }
        if (view.dropModifiers == gui::kModAlt) {
            const UString text = UString(kTipLead) + FormatTimeText(moved.StartTime, false) + UString(kTipJoin) +
                                 FormatTimeText(moved.EndTime, false) + UString(kTipEnd);
            view.ShowTipAtPoint(text, at);
        }
        if (changed && !inZone) {
            view.Tracking().BuildOutline(view.trackOutline, moved, false);
            view.InvertTrackOutline(view.trackOutline);
            view.MoveCellCursorToPiece(moved);
        } else if (view.trackOutlineShown == 0) {
            view.InvertTrackOutline(view.trackOutline);
            view.ShowCellCursor();
        }
        return true;
    }
    if (hits.IsInDayRegion(at)) {
        view.HideCellCursor();
        view.Tracking().MovePiece(moved, shift, true);
        if (!TwDayView::IsSamePlace(moved, view.dragPiece)) {
            view.dragPiece = moved;
            if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
            view.Tracking().BuildOutline(view.trackOutline, moved, true);
        }
        if (view.trackOutlineShown == 0) view.InvertTrackOutline(view.trackOutline);
        return true;
    }
    if (view.trackOutlineShown != 0) view.InvertTrackOutline(view.trackOutline);
    view.HideCellCursor();
    return false;
}

// ---- drops ----

bool TwDayDragDrop::HandleDrop(gui::DropEvent& event) {
    TwDayView& view = view_;
    view.autoScrollTimer.Stop();
    view.Tracking().RemoveFeedback();
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    if (data == nullptr) return false;
    const gui::DropEntry* item = FindEntry(*data, gui::kScheduleItemFormat);
    const gui::DropEntry* vCalendar = FindEntry(*data, gui::kVCalendarFormat);
    DroppedEvent dropped;
    const bool isEvent = item != nullptr && ReadDroppedEvent(item->text, dropped);
    if (!isEvent && vCalendar != nullptr) return view.InsertVCalendarData(event);
    if (event.IsLeaving()) {
        view.GetWindow().SetPointer(gui::kPointerArrow);
        return false;
    }
    // A refused read or write is told; the event stays where it was.
    try {
        if (!isEvent) return DropOther(event);
        if (!DropItem(event, dropped)) return false;
    } catch (const std::exception&) {
        (void)gui::MessageBox(view.GetWindow(), gui::kMessageOk | gui::kMessageError,
                              binding::Narrow(TwResId(kDropFailedText).LoadUString()), kDropFailedText)
            .Execute();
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
    if (!dropped.hasTimes &&
        !writer.ReadTimes(dropped.container, view.GetCalendarUid(), dropped.uid, nullptr, times)) {
        const std::shared_ptr<const gui::DropData> data = event.GetData();
        if (data != nullptr && FindEntry(*data, gui::kVCalendarFormat) != nullptr) (void)view.InsertVCalendarData(event);
        return true;
    }
    bool dayEvent = times.dayEvent;

    TwDayGrid& grid = view.grid;
    const gui::Point at = event.GetPosition();
    const gui::Point document{at.x, at.y - view.GetOriginY()};
    const TwDayGrid::Cell cell = grid.CellFromPoint(document, false);
    view.PreparePaint();
    const TwDayHitTest hits = view.HitTest();
    const bool inRegion = hits.IsInDayRegion(at);
    const bool inGrid = hits.IsInTimeArea(document);
    const bool copy = event.GetAction() == gui::kDropCopy;

    TwVEvent* record = view.hasSelectedPiece != 0 && view.selectedPiece != nullptr && view.data.itemCache != nullptr
                           ? view.data.itemCache->FindEventOfPiece(view.selectedPiece)
                           : nullptr;
    if (record != nullptr && view.isDragSource != 0 && view.data.itemCache->GetItemKey(record) == dropped.uid) {
        TwEventPiece* piece = view.selectedPiece;
        TwDuration shift = 0;
        if (InDayColumns(grid, at.x)) {
            shift = TwDayView::DaysBetween(grid.GetColumnDate(grid.ColumnFromX(view.trackCurrentRect.right)),
                                           grid.GetColumnDate(grid.ColumnFromX(at.x)));
        }
        const TwEventPiece before = TwDayView::MakeWholeEventPiece(*piece);
        if (inRegion) {
            if (copy) {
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
            const int32_t rows = view.trackStartRect.top - cell.row;
            shift = AddDurations(shift, view.dropModifiers == gui::kModAlt ? view.FineRowsToDuration(rows, document.y)
                                                                          : view.RowsToDuration(rows));
            if (copy) {
                view.StorePiece(piece);
                dayEvent = false;
            } else if (view.MayModify(piece)) {
                view.Tracking().MovePiece(*piece, shift, false);
                if (view.selectedPiece != nullptr) view.MoveCellCursorToPiece(*view.selectedPiece);
                view.Tracking().StoreOrRestore(before);
            }
        }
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
    if (view.hasSelectedPiece != 0 && view.selectedPiece != nullptr) {
        view.StorePiece(view.selectedPiece);
        return true;
    }
    view.Deselect(true);
    if ((!inRegion && !inGrid) || !view.MayModify(nullptr)) return true;
    const Date date = grid.GetColumnDate(grid.ColumnFromX(at.x));
    const Time time = inRegion ? Time(0) : grid.GetRowTime(cell.row);
    (void)writer.ShiftAndCopyOrMove(dropped.container, view.GetCalendarUid(), dropped.uid, times,
                                    [date, time, inRegion](EventWriter::Times& t) {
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
    TwDayGrid& grid = view.grid;
    const gui::Point at = event.GetPosition();
    const gui::Point document{at.x, at.y - view.GetOriginY()};
    const TwDayGrid::Cell cell = grid.CellFromPoint(document, false);
    view.PreparePaint();
    const TwDayHitTest hits = view.HitTest();
    TwDayHitTest::Hit hit = hits.HitPiece(document, at, view.layout.timedEventPieces, view.layout.dayEventPieces);
    if (hit.piece != nullptr && view.MayModify(hit.piece)) {
        TwEventPiece* piece = hit.piece->GetFirstPiece();
        if (view.hasSelectedPiece != 0 && view.selectedPiece != nullptr && view.selectedPiece != piece)
            view.Deselect(true);
        // Storing the other event may have changed the lists.
        hit = view.HitTest().HitPiece(document, at, view.layout.timedEventPieces, view.layout.dayEventPieces);
        if (hit.piece == nullptr) return false;
        piece = hit.piece->GetFirstPiece();
        view.SelectPiece(piece, hit.allDay, true);
        view.MoveCellCursorToPiece(*piece);
        TwScheduleItemDropManager manager(15);
        manager.Links = piece->Links;
        manager.Participants = piece->Participants;
        const bool taken = manager.ExecuteDrop(event);
        if (manager.Modified != 0) {
            if (manager.Links.Count() != 0) piece->Links = manager.Links;
            if (manager.Participants.Count() != 0) piece->Participants = manager.Participants;
            view.pieceChanged = 1;
            view.StorePiece(piece);
        }
        return taken;
    }
    if (!view.MayModify(nullptr)) return false;
    const bool inGrid = hits.IsInTimeArea(document);
    const bool inRegion = hits.IsInDayRegion(at);
    if (!inGrid && !inRegion) return false;
    TwScheduleItemDropManager manager(15);
    view.Deselect(true);
    TwDayGrid::Cell first = cell;
    TwDayGrid::Cell last = cell;
    if (inGrid) {
        if (grid.timeSelectionActive != 0 && TwDayCellSelection::IsCellInSelection(grid, cell)) {
            first = grid.selectionStart;
            last = grid.selectionEnd;
        }
    } else {
        int32_t from = grid.ColumnFromX(at.x);
        int32_t to = from;
        const int32_t low = std::min(grid.selectionStart.column, grid.selectionEnd.column);
        const int32_t high = std::max(grid.selectionStart.column, grid.selectionEnd.column);
        if (grid.daySelectionActive != 0 && low <= from && from <= high) {
            from = low;
            to = high;
        }
        first = {from, 1};
        last = {to, grid.rowCount - 1};
    }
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
    view.ClearCellSelection();
    return taken;
}
