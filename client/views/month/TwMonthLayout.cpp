/*
 * Turns the events of a range cache into the entries of a month grid and sends changes of them
 * back to the data view. Records reported to DataViewChanged become pieces in a day list or a
 * timed list, and SplitIntoList cuts them into chains linked by Previous and Next, whose first
 * piece stands for the event. Changes to the lists only mark them dirty; ArrangePieces then sorts
 * them, assigns lines to day events and fetches rectangles from the grid. Edits change the
 * selected piece and set isNewPiece, titleChanged and valuesChanged, from which CommitSelected
 * chooses between insert, update and removal. A drag moves a separate preview chain while
 * dragPiece keeps the original. Start has to run first, as it sets the grid and builds the cache.
 */
#include "client/views/month/TwMonthLayout.h"

#include "client/session/TwScheduleItemDropManager.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "client/frame/TwFrame.h"
#include "client/frame/TwItemController.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/EventWriter.h"
#include "client/session/TwScheduleItemDataObject.h"
#include "client/views/common/PieceOrders.h"
#include "client/views/month/TwMonthGrid.h"
#include "client/views/month/TwMonthViewBase.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/values/ItemPropertyNames.h"

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

namespace {

// The end of a day is written as 24:00 of that day, not 0:00 of the next. SplitIntoList converts
// ends to this form, so an end date always names a day the piece really covers.
constexpr Time kMidnight{0};
constexpr Time kDayEnd{24, 0};

// Item kinds the cache reports.
constexpr uint32_t kInserted = 4;
// DataViewChanged switches on the whole value, not on single bits: a combined value such as 4 + 16
// = 20 would match no case.
constexpr uint32_t kChanged = 16;
constexpr uint32_t kRemoving = 32;
constexpr uint32_t kAllRemoved = 64;
constexpr uint32_t kLoaded = 128;

// What a drag offers for an event that has no record (yet).
class EmptyDataObject final : public gui::DataObject {
public:
    // The result is a reference, so the empty vector is static and outlives the call.
    const std::vector<uint32_t>& GetFormats() override {
        static const std::vector<uint32_t> none;
        return none;
    }
    bool GetData(gui::DataRequest&) override { return false; }
};

// Tie-breaker for entries that compare equal otherwise: a positive result puts a highlighted a
// behind b, where the backward hit test finds it first.
int32_t HighlightedLast(const TwEventPiece& a, const TwEventPiece& b) {
    if (a.Highlighted) return 1;
    return b.Highlighted ? -1 : 0;
}

}  // namespace

TwMonthLayout::TwMonthLayout(TwMonthViewBase& view) : view_(view) {}

// The cache goes before the lists: it was given this layout to notify, and its records point into
// the lists through FirstPiece.
TwMonthLayout::~TwMonthLayout() {
    if (itemCache_) itemCache_->Clear();
    itemCache_.reset();
    itemController_.reset();
    dayPieces.Clear();
    timedPieces.Clear();
}

// The grid is kept by address and must outlive the layout or the next Start. isLoading stays set
// until kLoaded arrives; until then SelectIfChosen selects nothing.
void TwMonthLayout::Start(TwMonthGrid& grid, std::span<const Date> dates, LocalDataViewRef dataView,
                          const UString& calendarPath) {
    grid_ = &grid;
    calendarPath_ = calendarPath;
    dataView_ = std::move(dataView);
    itemCache_ = std::make_unique<TwEventRangeCache>(
        binding::Reference<XRemoteScheduleDataView>(dataView_.ref.get()), UString(TwEventRangeCache::kEventsContainer),
        calendarPath_, kTwVEventPropertyNames, &view_.GetFrame(), this);
    itemCache_->Reload(dates);
    isLoading = 1;
}

void TwMonthLayout::Reload(std::span<const Date> dates) {
    // A preview is never stored as an event of its own.
    if (dragPiece != nullptr) EndDragPreview(2);
    // The pending change is stored while its piece still exists. The call to ForgetSelectedPiece
    // then shows the stored state again if that failed, and clears the flags.
    if (hasSelectedPiece) {
        CommitSelected(selectedPiece);
        ForgetSelectedPiece();
    }
    if (!itemCache_) return;
    itemCache_->Reload(dates);
    isLoading = 1;
}

// True means the cache started a load and pieces will follow by notification. Otherwise, with a
// cache, the pieces at hand are cut again for the grid's present rows and arranged at once.
bool TwMonthLayout::SetDates(std::span<const Date> dates) {
    if (dragPiece != nullptr) EndDragPreview(2);
    if (hasSelectedPiece) {
        CommitSelected(selectedPiece);
        ForgetSelectedPiece();
    }
    if (!itemCache_) return false;
    if (itemCache_->SetDates(dates)) {
        isLoading = 1;
        return true;
    }
    ReAddPieces();
    timedPiecesDirty = dayPiecesDirty = 1;
    ArrangePieces(true);
    return false;
}

void TwMonthLayout::DataViewChanged(TwClientDataView* dataView, TwObject* item, uint32_t kind) {
    // A locate query gets the notification first; when it takes it, no piece is touched.
    if (view_.OnLocateQueryNotify(dataView, item, kind)) return;
    auto* record = dynamic_cast<TwVEvent*>(item);
    switch (kind) {
    case kChanged:
        if (record != nullptr && record->FirstPiece != nullptr) {
            // An event that changes between timed and all-day gets a new piece in the other list.
            // The drag holds a pointer to the old one, so it is cancelled before that piece is
            // removed.
            if (record->FirstPiece == dragPiece && (record->DayEvent != 0) != (dragPiece->DayEvent != 0))
                EndDragPreview(2);
            TwEventPiece* p = record->FirstPiece;
            view_.InvalidateEventPiece(*p);
            // The old kind is taken from the list that holds the piece, since that is where it has
            // to be removed from.
            bool wasDay = false;
            FindListOf(p, &wasDay);
            // Later pieces of the chain are dropped before the record is loaded again, or they
            // would stay behind with the old dates.
            JoinPieces(*p);
            if ((record->DayEvent != 0) != wasDay) {
                dayPiecesDirty = timedPiecesDirty = 1;
                // This destroys p, so FirstPiece is replaced right away by the new piece, or by
                // null when the other list is full.
                RemovePiece(p);
                record->FirstPiece = AddPiece([&] {
                    auto piece = std::make_unique<TwEventPiece>();
                    LoadPiece(*record, *piece);
                    return piece;
                }());
            } else {
                LoadPiece(*record, *p);
                SplitIntoList(*p);
                view_.InvalidateEventPiece(*p);
            }
            SelectIfChosen(*record, record->FirstPiece);
            break;
        }
        [[fallthrough]];  // a change of an event without pieces lays it out anew
    case kInserted:
        if (record != nullptr) {
            auto piece = std::make_unique<TwEventPiece>();
            LoadPiece(*record, *piece);
            record->FirstPiece = AddPiece(std::move(piece));
            SelectIfChosen(*record, record->FirstPiece);
        }
        break;
    case kRemoving:
        if (record != nullptr && record->FirstPiece != nullptr) {
            if (record->FirstPiece == dragPiece) EndDragPreview(2);
            const TwEventPiece& p = *record->FirstPiece;
            // The cell cursor moves to the event's days while the piece can still be read, so the
            // cursor is left where the event was.
            grid_->SelectEventCells(p.GetStart().GetDate(), p.GetEnd().GetDate());
            grid_->SelectCursorCell();
            RemovePiece(record->FirstPiece);
            // The piece is gone; a later change of this record must not find it and lays the event
            // out anew instead.
            record->FirstPiece = nullptr;
        }
        break;
    case kAllRemoved: {
        if (dragPiece != nullptr) EndDragPreview(2);
        // The controller and a pending change are dealt with before the lists are emptied, because
        // CommitSelected reads the selected piece.
        DeleteItemController();
        if (hasSelectedPiece) {
            CommitSelected(selectedPiece);
            ForgetSelectedPiece();
        }
        trackUndone = 0;
        const bool any = dayPieces.Count() != 0 || timedPieces.Count() != 0;
        if (dayPieces.Count() != 0) dayPiecesDirty = 1;
        if (timedPieces.Count() != 0) timedPiecesDirty = 1;
        dayPieces.Clear();
        timedPieces.Clear();
        if (any) view_.GetWindow().Invalidate();
        break;
    }
    case kLoaded:
        isLoading = 0;
        view_.LoadCompleted();
        break;
    default:
        break;
    }
}

// Gives a rebuilt piece its selection back when the view still has the event selected. SelectPiece
// is called without announcing, as the view already knows the selection.
void TwMonthLayout::SelectIfChosen(TwVEvent& record, TwEventPiece* piece) {
    if (isLoading || piece == nullptr || !itemCache_) return;
    if (!view_.IsSelected(itemCache_->GetItemKey(&record))) return;
    grid_->ClearCellSelection();
    SelectPiece(piece, piece->DayEvent != 0, false);
}

void TwMonthLayout::LoadPiece(const TwVEvent& record, TwEventPiece& piece) {
    piece.LoadFrom(record);
    piece.Color = GetCategoryColor(record.Categories);
}

// The order of the table decides, not the order in the text: with several known words in
// categories, the first table entry found gives the color. Text without a known word gets the
// style's shadow color.
uint32_t TwMonthLayout::GetCategoryColor(const UString& categories) {
    for (const CategoryColor& c : kCategoryColors)
        if (categories.Find(UString(c.word)) != -1) return c.color;
    return gui::Settings::GetStyle().shadow;
}

// Ownership passes to the list; the returned pointer is the first piece of the chain and null when
// the list is full. The rectangle is only set by the next ArrangePieces.
TwEventPiece* TwMonthLayout::AddPiece(std::unique_ptr<TwEventPiece> piece) {
    const bool day = piece->DayEvent != 0;
    TwEventPiece* added = ListOfKind(day).Append(std::move(piece));
    if (added == nullptr) return nullptr;
    MarkDirty(day);
    view_.InvalidateEventPiece(*added);
    SplitIntoList(*added);
    return added;
}

void TwMonthLayout::SplitIntoList(TwEventPiece& piece) {
    const bool day = piece.DayEvent != 0;
    TwEventPieceList& list = ListOfKind(day);
    const bool daily = (day ? dayPiecesDaily : timedPiecesDaily) != 0;
    MarkDirty(day);
    // An event from the 10th 22:00 to the 11th 0:00 now ends on the 10th at 24:00, so it neither
    // shows on the 11th nor gets an extra piece there.
    if (piece.EndTime == kMidnight) {
        piece.EndTime = kDayEnd;
        piece.EndDate -= 1;
    }
    if (grid_ == nullptr || !grid_->NeedsSplit(piece.StartDate, piece.EndDate, daily)) return;
    TwEventPiece* last = &piece;
    // Each round cuts the front off the remainder. Cut daily, an event from the 3rd 9:00 to the
    // 5th 12:00 becomes the 3rd 9:00 to 24:00, the 4th 0:00 to 24:00 and the 5th 0:00 to 12:00.
    do {
        TwEventPiece* next = list.Append(std::make_unique<TwEventPiece>());
        if (next == nullptr) return;  // a full list keeps the rest in one piece
        Split(*last, *next, daily);
        last = next;
    } while (grid_->NeedsSplit(last->StartDate, last->EndDate, daily));
}

// The copy is made before piece is shortened, so next inherits the original end, and the links are
// set after it so that the copy cannot overwrite them. The two parts meet without a gap: next
// starts at 0:00 on the day after piece ends.
void TwMonthLayout::Split(TwEventPiece& piece, TwEventPiece& next, bool daily) {
    TwEventPiece* const after = piece.Next;
    CopyPiece(next, piece);
    piece.Next = &next;
    next.Previous = &piece;
    // Normally the chain's end; a split inside a chain keeps its tail.
    next.Next = after;
    if (after != nullptr) after->Previous = &next;
    piece.EndTime = kDayEnd;
    next.StartTime = kMidnight;
    piece.EndDate = grid_->GetPieceEndDay(piece.StartDate, daily);
    next.StartDate = piece.EndDate + 1;
}

void TwMonthLayout::CopyPiece(TwEventPiece& target, const TwEventPiece& source) {
    target = source;
}

// The copy runs from the given piece to the end of its chain; it covers the whole event only when
// called with the first piece.
void TwMonthLayout::CopyWholeEvent(TwEventPiece& out, const TwEventPiece& piece) {
    CopyPiece(out, piece);
    const TwEventPiece& last = *piece.GetLastPiece();
    out.EndDate = last.EndDate;
    out.EndTime = last.EndTime;
}

// Searches both lists by address. isDay is written only when the piece is found, so callers set it
// beforehand.
TwEventPieceList* TwMonthLayout::FindListOf(const TwEventPiece* piece, bool* isDay) {
    for (bool day : {true, false}) {
        if (ListOfKind(day).GetPos(piece) != TwEventPieceList::kNotFound) {
            if (isDay != nullptr) *isDay = day;
            return &ListOfKind(day);
        }
    }
    return nullptr;
}

// Undoes SplitIntoList: the first piece survives and takes over the end of the last. With pieces
// on the 3rd, 4th and 5th, the first round drops the 4th, the second drops the 5th and copies its
// end. The removed pieces are destroyed, so a reference to a later piece is dead afterwards, while
// one to the first stays valid.
void TwMonthLayout::JoinPieces(TwEventPiece& piece) {
    TwEventPiece& first = *piece.GetFirstPiece();
    while (TwEventPiece* next = first.Next) {
        first.Next = next->Next;
        if (first.Next != nullptr) first.Next->Previous = &first;
        if (first.Next == nullptr) {
            first.EndDate = next->EndDate;
            first.EndTime = next->EndTime;
        }
        if (dragPiece == next) dragPiece = nullptr;
        TwEventPieceList* list = FindListOf(next);
        if (list != nullptr) list->Remove(list->GetPos(next), 1);
    }
}

// Unlike RemovePiece, this leaves the selection and the change flags alone, which the drag code
// needs when it discards a preview and puts the saved flags back itself.
void TwMonthLayout::RemoveChain(TwEventPiece& piece) {
    TwEventPiece& first = *piece.GetFirstPiece();
    JoinPieces(first);
    view_.InvalidateEventPiece(first);
    bool day = false;
    TwEventPieceList* list = FindListOf(&first, &day);
    MarkDirty(day);
    if (list != nullptr) list->Remove(list->GetPos(&first), 1);
}

void TwMonthLayout::SetLinks(const TwLinkList& links, TwEventPiece& piece) {
    for (TwEventPiece* p = &piece; p != nullptr; p = p->Next) p->Links = links;
    // titleChanged makes CommitSelected store the event at all; valuesChanged makes UpdateItem
    // write the full record instead of the times alone.
    titleChanged = valuesChanged = 1;
    trackUndone = 0;
}

void TwMonthLayout::SetParticipants(const TwParticipantList& participants, TwEventPiece& piece) {
    for (TwEventPiece* p = &piece; p != nullptr; p = p->Next) p->Participants = participants;
    titleChanged = valuesChanged = 1;
    trackUndone = 0;
}

void TwMonthLayout::RemovePiece(TwEventPiece* piece) {
    if (piece == nullptr) return;
    piece = piece->GetFirstPiece();
    if (piece == selectedPiece) {
        if (editingTitle != 0 && grid_ != nullptr) grid_->HideTitleEditor();
        editingTitle = 0;
        // The flags are cleared before ForgetSelectedPiece, which would otherwise take the piece
        // for an unstored change and have ShowStored remove or reload it in the middle of this
        // removal.
        isNewPiece = titleChanged = valuesChanged = 0;
        ForgetSelectedPiece();
    }
    JoinPieces(*piece);
    bool day = false;
    TwEventPieceList* list = FindListOf(piece, &day);
    MarkDirty(day);
    view_.InvalidateEventPiece(*piece);
    if (list != nullptr) list->Remove(list->GetPos(piece), 1);
}

void TwMonthLayout::ReAddPieces() {
    for (TwEventPieceList* list : {&timedPieces, &dayPieces}) {
        // First pieces stay where they are while their chains are cut anew.
        std::vector<TwEventPiece*> firsts;
        // Pointers are collected instead of walking by index, because joining and splitting remove
        // and append entries and so shift positions.
        for (uint16_t i = list->Count(); i-- > 0;)
            if (list->At(i)->Previous == nullptr) firsts.push_back(list->At(i));
        for (TwEventPiece* first : firsts) {
            JoinPieces(*first);
            SplitIntoList(*first);
        }
    }
}

int32_t TwMonthLayout::CompareTimed(const TwEventPiece& a, const TwEventPiece& b) {
    if (int32_t c = CompareTimedPieces(a, b)) return c;
    return HighlightedLast(a, b);
}

int32_t TwMonthLayout::CompareDay(const TwEventPiece& a, const TwEventPiece& b) {
    if (int32_t c = CompareDayPieces(a, b)) return c;
    return HighlightedLast(a, b);
}

void TwMonthLayout::SortTimedPieces() {
    timedPiecesDirty = 0;
    // With an empty list, Count() - 1 would become 65535 as a uint16_t, so nothing is sorted below
    // two pieces.
    if (timedPieces.Count() > 1)
        SortPieces(timedPieces, 0, static_cast<uint16_t>(timedPieces.Count() - 1),
                   timedPiecesDaily ? CompareTimed : CompareDay);
}

void TwMonthLayout::SortDayPieces() {
    dayPiecesDirty = 0;
    if (dayPieces.Count() > 1)
        SortPieces(dayPieces, 0, static_cast<uint16_t>(dayPieces.Count() - 1),
                   dayPiecesDaily ? CompareTimed : CompareDay);
}

// Gives each piece the lowest line free at its start; the list must be sorted by start. For day
// events on the 3rd to 5th, the 4th, and the 5th to 6th, the lines are 0, 1 and 1: the second has
// ended when the third begins. Without times a start counts from 0:00, so entries that share a day
// never share a line.
void TwMonthLayout::AssignLines(const TwEventPieceList& pieces, bool withTimes) {
    auto startKey = [withTimes](const TwEventPiece& p) {
        return DateTime(p.StartDate, withTimes ? p.StartTime : Time());
    };
    auto endKey = [](const TwEventPiece& p) { return DateTime(p.EndDate, p.EndTime); };
    std::vector<TwEventPiece*> running;
    std::vector<TwEventPiece*> finished;
    std::vector<bool> lines;
    uint16_t next = 0;
    const uint16_t count = pieces.Count();
    while (next < count || !running.empty() || !finished.empty()) {
        DateTime current;
        if (next < count) {
            current = startKey(*pieces.At(next));
        } else {
            // No piece is left to start, so the time jumps to the day after the latest end. That
            // finishes all running pieces and lets the loop end.
            Date latest = running.empty() ? Date() : running.front()->EndDate;
            for (const TwEventPiece* p : running) latest = std::max(latest, p->EndDate);
            current = DateTime(latest + 1, Time());
        }
        // Going backwards keeps the indices still to be visited valid after an erase.
        for (size_t k = running.size(); k-- > 0;) {
            if (endKey(*running[k]) <= current) {
                finished.push_back(running[k]);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
        // Nothing runs any more: a new group of overlapping entries begins.
        if (running.empty()) {
            finished.clear();
            lines.clear();
        }
        // Lines are marked anew from the running pieces. Those of ended pieces become free, but
        // the vector keeps its length within a group.
        std::fill(lines.begin(), lines.end(), false);
        for (const TwEventPiece* p : running) lines[p->Lane] = true;
        while (next < count && startKey(*pieces.At(next)) == current) {
            TwEventPiece* piece = pieces.At(next++);
            const auto free = std::find(lines.begin(), lines.end(), false);
            // The line number is taken before push_back, which may invalidate the iterator. When
            // no line is free, it equals the old size and so names the line about to be appended.
            piece->Lane = static_cast<uint16_t>(free - lines.begin());
            if (free == lines.end()) lines.push_back(true);
            else *free = true;
            running.push_back(piece);
        }
    }
}

void TwMonthLayout::ArrangePieces(bool all) {
    if (grid_ == nullptr) return;
    if (all) timedPiecesDirty = dayPiecesDirty = 1;
    if (!timedPiecesDirty && !dayPiecesDirty) return;
    if (grid_->showTimedEvents)
        for (const auto& cell : grid_->dayCells) cell->usedLines.clear();
    // Day entries are placed before timed ones. When only the timed list is dirty they are placed
    // again all the same, because the cells' used lines were just cleared.
    if (dayPiecesDirty) {
        ArrangeDayPieces();
        PlaceDayPieces();
    } else if (grid_->showDayEvents) {
        PlaceDayPieces();
    }
    // While timed events are hidden, timedPiecesDirty stays set, so they are sorted once they are
    // shown again.
    if (!grid_->showTimedEvents) return;
    if (timedPiecesDirty) SortTimedPieces();
    PlaceTimedPieces();
}

void TwMonthLayout::ArrangeDayPieces() {
    SortDayPieces();
    AssignLines(dayPieces, false);
}

void TwMonthLayout::ArrangeTimedPieces() {
    SortTimedPieces();
    AssignLines(timedPieces, true);
}

void TwMonthLayout::PlaceDayPieces() {
    if (grid_ == nullptr) return;
    for (uint16_t i = dayPieces.Count(); i-- > 0;) {
        TwEventPiece* piece = dayPieces.At(i);
        piece->Rect = grid_->GetDayEntryRect(*piece);
    }
}

void TwMonthLayout::PlaceTimedPieces() {
    if (grid_ == nullptr) return;
    // Timed pieces are placed in list order, so the sorting decides which are placed first in a
    // cell.
    for (uint16_t i = 0; i < timedPieces.Count(); ++i) {
        TwEventPiece* piece = timedPieces.At(i);
        piece->Rect = grid_->GetTimedEntryRect(*piece);
    }
    if (keptInSight.IsEmpty()) return;
    const TwVEvent* record = FindEventByUid(keptInSight);
    TwEventPiece* kept = record != nullptr ? record->FirstPiece : nullptr;
    if (kept == nullptr) return;
    // The lowest whole line a timed entry of the same day holds: a cut
    // last line is lower than the others.
    std::vector<TwEventPiece*> shown;
    int32_t whole = 0;
    for (uint16_t i = 0; i < timedPieces.Count(); ++i) {
        TwEventPiece* piece = timedPieces.At(i);
        if (piece == kept || piece->StartDate != kept->StartDate || piece->Rect.IsEmpty()) continue;
        shown.push_back(piece);
        whole = std::max(whole, piece->Rect.bottom - piece->Rect.top);
    }
    // On a line of its own as high as the others it shows whole; on a cut
    // last line (once the cells grew) only a sliver of it would.
    if (!kept->Rect.IsEmpty() && kept->Rect.bottom - kept->Rect.top >= whole) return;
    TwEventPiece* lowest = nullptr;
    for (TwEventPiece* piece : shown) {
        if (piece->Rect.bottom - piece->Rect.top == whole && (lowest == nullptr || piece->Lane > lowest->Lane))
            lowest = piece;
    }
    // No other entry of that day is shown, so there is no place to take.
    if (lowest == nullptr) return;
    std::swap(kept->Lane, lowest->Lane);
    kept->Rect = lowest->Rect;
    lowest->Rect = {};
    // A cut line under it would show an earlier entry below a later one.
    for (TwEventPiece* piece : shown)
        if (piece->Lane > kept->Lane) piece->Rect = {};
}

// Placing is done directly, since ArrangePieces(false) would return at once with both lists clean.
// An empty uid ends the preference.
void TwMonthLayout::KeepInSight(const UString& uid) {
    keptInSight = uid;
    RePlacePieces();
}

// Only the rectangles are fetched again; order and dirty flags stay as they are.
void TwMonthLayout::RePlacePieces() {
    if (grid_ == nullptr) return;
    for (const auto& cell : grid_->dayCells) cell->usedLines.clear();
    if (grid_->showDayEvents) PlaceDayPieces();
    if (grid_->showTimedEvents) PlaceTimedPieces();
}

void TwMonthLayout::SetHighlighted(bool flag, TwEventPiece& piece) {
    if ((piece.Highlighted != 0) == flag) return;
    piece.Highlighted = flag ? 1 : 0;
    // The copy spans the days from piece to the chain's end, so one call repaints them all.
    TwEventPiece whole;
    CopyWholeEvent(whole, piece);
    view_.InvalidateEventPiece(whole);
    for (TwEventPiece* p = piece.Next; p != nullptr; p = p->Next)
        p->Highlighted = piece.Highlighted;
}

// The piece exists only in the list until CommitSelected stores it or, without a title, removes
// it. Null when the list is full.
TwEventPiece* TwMonthLayout::NewPiece(const DateTime& start, const DateTime& end, bool allDay) {
    auto made = std::make_unique<TwEventPiece>();
    made->DayEvent = allDay ? 1 : 0;
    made->StartDate = start.GetDate();
    made->StartTime = start.GetTime();
    made->EndDate = end.GetDate();
    made->EndTime = end.GetTime();
    made->Categories = GetDefaultCategory();
    made->Color = GetCategoryColor(made->Categories);
    if (allDay) made->BusyType = 1;
    TwEventPiece* piece = ListOfKind(allDay).Append(std::move(made));
    if (piece == nullptr) return nullptr;
    SplitIntoList(*piece);
    SelectPiece(piece, allDay, false);
    // Set after SelectPiece, which may let go of the former selection and clear these flags with
    // it.
    isNewPiece = titleChanged = 1;
    return piece;
}

void TwMonthLayout::SelectPiece(TwEventPiece* piece, bool allDay, bool announce) {
    if (piece == nullptr) return;
    piece = piece->GetFirstPiece();
    // Letting go of another event discards its unstored change, so a caller that wants it kept
    // commits first. Selecting the same event again leaves the change flags as they are.
    if (hasSelectedPiece && selectedPiece != piece) ForgetSelectedPiece();
    selectedPiece = piece;
    dragPiece = nullptr;
    hasSelectedPiece = 1;
    trackUndone = 0;
    selectedIsDayPiece = allDay ? 1 : 0;
    if (announce && itemCache_) {
        const UString uid = itemCache_->GetEventUid(piece);
        if (!uid.IsEmpty()) view_.SelectOnly(uid);
    }
}

void TwMonthLayout::ForgetSelectedPiece() {
    // A change that could not be stored stays the let-go event's own: it
    // shows what is stored again, and no flag of it reaches the event
    // selected next (which would then be stored with it, or as new).
    TwEventPiece* const unstored =
        dragPiece == nullptr && (isNewPiece != 0 || titleChanged != 0) ? selectedPiece : nullptr;
    hasSelectedPiece = 0;
    selectedIsDayPiece = 0;
    selectedPiece = nullptr;
    dragPiece = nullptr;
    trackUndone = 0;
    const bool wasNew = isNewPiece != 0;
    // The flags are cleared before ShowStored runs, which may remove the piece; wasNew carries
    // over the one it needs.
    isNewPiece = titleChanged = valuesChanged = 0;
    if (unstored != nullptr) ShowStored(*unstored, wasNew);
}

// A new piece, or one whose record is gone, has nothing stored to show and is removed. Otherwise
// the record is loaded over it, and both the old and the new place are repainted.
void TwMonthLayout::ShowStored(TwEventPiece& piece, bool isNew) {
    TwEventPiece& first = *piece.GetFirstPiece();
    const TwVEvent* record = isNew ? nullptr : FindEventOfPiece(&first);
    if (record == nullptr) {
        RemovePiece(&first);
    } else {
        view_.InvalidateEventPiece(first);
        JoinPieces(first);
        LoadPiece(*record, first);
        SplitIntoList(first);
        view_.InvalidateEventPiece(first);
    }
    ArrangePieces(false);
}

void TwMonthLayout::SaveSelected() {
    // While trackUndone is set the snapshot stays; a later change clears it and allows a new one.
    if (trackUndone || selectedPiece == nullptr) return;
    CopyWholeEvent(savedPiece, *selectedPiece);
    // The snapshot belongs to no chain, so it must not lead into the list's pieces.
    savedPiece.Previous = savedPiece.Next = nullptr;
    savedIsNew = isNewPiece;
    savedTitleChanged = titleChanged;
    trackUndone = 1;
}

void TwMonthLayout::SetTitle(const UString& title, TwEventPiece& piece) {
    // An unchanged title sets no flag, so a commit has nothing to store because of it.
    if (selectedPiece != nullptr && selectedPiece->Title == title) return;
    for (TwEventPiece* p = &piece; p != nullptr; p = p->Next) p->Title = title;
    titleChanged = valuesChanged = 1;
    trackUndone = 0;
}

void TwMonthLayout::CommitSelected(TwEventPiece* piece) {
    // A drag's preview is never stored: committing it cancels the drag.
    if (dragPiece != nullptr && piece != nullptr && piece->GetFirstPiece() != dragPiece) {
        EndDragPreview(2);
        return;
    }
    // An open editor's text belongs to what is stored.
    if (editingTitle != 0 && grid_ != nullptr) grid_->EndTitleEditing();
    editingTitle = 0;
    // Checked only after the editor is closed, because taking its text may be what sets
    // titleChanged.
    if (piece == nullptr || (!isNewPiece && !titleChanged)) return;
    piece = piece->GetFirstPiece();
    if (grid_ != nullptr) grid_->SelectEventCells(piece->GetStart().GetDate(), piece->GetEnd().GetDate());
    if (!isNewPiece) {
        UpdateItem(*piece);
    } else if (!piece->Title.IsEmpty()) {
        StoreNewPiece(*piece);
    } else {
        if (grid_ != nullptr) grid_->SelectCursorCell();
        RemovePiece(piece);
    }
}

void TwMonthLayout::UpdateItem(TwEventPiece& piece) {
    TwVEvent* record = view_.MayModify(&piece) ? FindEventOfPiece(piece.GetFirstPiece()) : nullptr;
    if (record != nullptr && dataView_.object != nullptr) {
        // The cache keeps what the server holds until the server says
        // otherwise: a refused write leaves it as it was.
        const TwVEvent stored = *record;
        piece.StoreTo(*record);
        const UString key = itemCache_->GetItemKey(record);
        const UString container(TwEventRangeCache::kEventsContainer);
        try {
            const EventWriter writer(*dataView_.object, container, calendarPath_);
            // A move through MovePiece sets titleChanged but not valuesChanged, so it takes the
            // branch that sends only the times.
            if (valuesChanged != 0) {
                writer.UpdateRecord(key, *record);
            } else {
                // Moved or resized only: the times alone go, as a drop sends
                // them, so nothing else of the event is written back stale.
                writer.Move(key, EventWriter::Times{record->StartDate, record->EndDate, record->DayEvent != 0}, false);
            }
        } catch (const std::exception& e) {
            *record = stored;
            view_.StoreFailed(e.what());
            return;  // still changed: stored again at the next commit
        }
    }
    titleChanged = valuesChanged = 0;
}

// The chain is joined first so that the record gets the event's full span, and cut again when
// storing fails. After success the local piece goes, since it has no record; the event is laid out
// by the kInserted case.
void TwMonthLayout::StoreNewPiece(TwEventPiece& piece) {
    JoinPieces(piece);
    const bool stored = [&] {
        try {
            InsertItem(piece);
            return true;
        } catch (const std::exception& e) {
            view_.StoreFailed(e.what());
            return false;
        }
    }();
    if (!stored) {
        SplitIntoList(piece);
        return;
    }
    // InsertItem has cleared the flags by now, so this lets go without ShowStored and the piece is
    // still there for RemovePiece.
    if (&piece == selectedPiece) ForgetSelectedPiece();
    RemovePiece(&piece);
}

void TwMonthLayout::InsertItem(TwEventPiece& piece) {
    // Returning without an exception counts as done for StoreNewPiece, which then removes the
    // piece.
    if (!view_.MayModify(nullptr) || dataView_.object == nullptr) {
        isNewPiece = titleChanged = valuesChanged = 0;
        return;
    }
    TwVEvent record;
    piece.StoreTo(record);
    UString uid;
    MakeUniqueId(uid);
    record.Uid = uid;
    std::vector<UString> before;
    if (std::vector<UString>* selection = view_.GetSelection()) before = *selection;
    // Selected before the insert, so that SelectIfChosen can recognise the event when its
    // notification arrives. If the insert throws, the earlier selection is put back.
    view_.SelectOnly(uid);
    try {
        EventWriter(*dataView_.object, UString(TwEventRangeCache::kEventsContainer), calendarPath_)
            .Insert(record, {item_names::kStartDate, item_names::kEndDate, item_names::kTitle, item_names::kDayEvent,
                             u"BusyType", item_names::kUid, u"Categories", u"Links", u"Participants"});
    } catch (...) {
        if (std::vector<UString>* selection = view_.GetSelection()) *selection = std::move(before);
        throw;
    }
    isNewPiece = titleChanged = valuesChanged = 0;
}

UString TwMonthLayout::GetDefaultCategory() const {
    auto* options = dynamic_cast<TwFilterOptions*>(
        view_.GetFrame().FindOptions(UString(kFilterOptionsName), TwFrame::OptionSlot::kHolder));
    return options != nullptr ? options->DefaultCategory : UString();
}

void TwMonthLayout::CreateItemController(TwEventPiece& piece, bool selectUid) {
    if (!view_.IsActive() || !itemCache_) return;
    TwVEvent* record = FindEventOfPiece(piece.GetFirstPiece());
    if (record == nullptr) return;
    const UString key = itemCache_->GetItemKey(record);
    if (itemController_ && itemController_->GetUid() == key) return;
    // The old controller is destroyed before the new one is built; assigning alone would have both
    // alive for a moment.
    itemController_.reset();
    itemController_ = std::make_unique<TwItemController>(record, &view_.GetFrame(), key,
                                                         UString(TwEventRangeCache::kEventsContainer), calendarPath_,
                                                         true);
    if (selectUid) view_.SelectOnly(key);
}

void TwMonthLayout::DeleteItemController() {
    itemController_.reset();
}

// Offers the record of the original event, not of the preview, so it needs a drag begun by
// BeginDragPreview. The result is never null: an event without a record gives an object without
// formats.
std::unique_ptr<gui::DataObject> TwMonthLayout::CreateDragObject() {
    TwVEvent* record = dragPiece != nullptr ? FindEventOfPiece(dragPiece->GetFirstPiece()) : nullptr;
    if (record == nullptr) return std::make_unique<EmptyDataObject>();
    // The stored times go with the item: a drop places it without a query.
    return std::make_unique<TwScheduleItemDataObject>(
        dataView_, record->Title, UString(TwEventRangeCache::kEventsContainer), calendarPath_,
        itemCache_->GetItemKey(record), EventWriter::Times{record->StartDate, record->EndDate, record->DayEvent != 0});
}

// ---- the drag preview ----

void TwMonthLayout::BeginDragPreview() {
    if (selectedPiece == nullptr) return;
    TwEventPiece* dragged = selectedPiece->GetFirstPiece();
    dragSavedIsNew = isNewPiece;
    dragSavedTitleChanged = titleChanged;
    dragSavedValuesChanged = valuesChanged;
    auto made = std::make_unique<TwEventPiece>();
    CopyWholeEvent(*made, *dragged);
    // The copy starts a chain of its own; with the old links, joining the preview would take
    // pieces away from the dragged event.
    made->Previous = made->Next = nullptr;
    made->Highlighted = 0;
    const bool day = made->DayEvent != 0;
    TwEventPiece* preview = ListOfKind(day).Append(std::move(made));
    if (preview == nullptr) return;
    SplitIntoList(*preview);
    ArrangePieces(false);
    // The dragged event is not let go: its flags wait in the saved ones.
    hasSelectedPiece = 0;
    SelectPiece(preview, day, false);
    // Set after SelectPiece, which clears dragPiece. From here on selectedPiece is the preview and
    // dragPiece the original.
    dragPiece = dragged;
    // These flags describe the preview; the original's own are in the saved copies until the drag
    // ends or the preview is hidden.
    isNewPiece = 1;
    valuesChanged = 0;
    trackUndone = 1;
    previewHidden = 0;
    SetDragHighlight(true);
}

void TwMonthLayout::SetDragHighlight(bool flag) {
    if (dragPiece != nullptr) SetHighlighted(flag, *dragPiece);
}

void TwMonthLayout::SetPreviewHidden(bool hidden) {
    if (dragPiece == nullptr || hidden == (previewHidden != 0)) return;
    if (!hidden) {
        // A preview shown again starts at the event's original days, so tracking restarts from the
        // anchor date too.
        view_.trackPreviousDate = view_.trackAnchorDate;
        SetDragHighlight(false);
        selectedPiece = dragPiece;
        BeginDragPreview();
        if (selectedPiece != nullptr) view_.InvalidateEventPiece(*selectedPiece);
        previewHidden = 0;
        return;
    }
    // Hiding deletes the preview and makes the original the selection with its own flags.
    // dragPiece stays set, so the drag goes on, and showing it again saves the same flags once
    // more.
    if (selectedPiece != nullptr && selectedPiece != dragPiece) RemoveChain(*selectedPiece);
    selectedPiece = dragPiece;
    SetDragHighlight(false);
    isNewPiece = dragSavedIsNew;
    titleChanged = dragSavedTitleChanged;
    valuesChanged = dragSavedValuesChanged;
    previewHidden = 1;
}

// Joined, shifted and cut again, because the new days may cross a row's end at another place. An
// event on the 5th to 7th moved by 3 covers the 8th to 10th with its times unchanged.
void TwMonthLayout::MovePiece(int32_t days, TwEventPiece& piece) {
    if (days == 0) return;
    TwEventPiece& first = *piece.GetFirstPiece();
    view_.InvalidateEventPiece(first);
    JoinPieces(first);
    first.StartDate = first.StartDate + days;
    first.EndDate = first.EndDate + days;
    SplitIntoList(first);
    ArrangePieces(false);
    view_.InvalidateEventPiece(first);
    titleChanged = 1;
    trackUndone = 0;
}

// Mode 1 gives the dragged event the preview's dates and times and stores it. Mode 2 drops the
// preview and stores only a change the event already had before the drag.
void TwMonthLayout::EndDragPreview(int mode) {
    if (dragPiece == nullptr) return;
    // A hidden preview is rebuilt first, so the code below finds one state. This sets isNewPiece
    // for the preview, which is why the saved flags are restored only afterwards.
    SetPreviewHidden(false);
    SetDragHighlight(false);
    isNewPiece = dragSavedIsNew;
    titleChanged = dragSavedTitleChanged;
    valuesChanged = dragSavedValuesChanged;
    TwEventPiece* dragged = dragPiece;
    TwEventPiece* preview = selectedPiece != nullptr && selectedPiece != dragged ? selectedPiece->GetFirstPiece() : nullptr;
    const auto removePreview = [&] {
        if (preview != nullptr) RemoveChain(*preview);
        preview = nullptr;
    };
    if (mode == 1 && preview != nullptr) {
        view_.InvalidateEventPiece(*dragged);
        JoinPieces(*dragged);
        JoinPieces(*preview);
        dragged->StartDate = preview->StartDate;
        dragged->StartTime = preview->StartTime;
        dragged->EndDate = preview->EndDate;
        dragged->EndTime = preview->EndTime;
        removePreview();
        SplitIntoList(*dragged);
        ArrangePieces(false);
        view_.InvalidateEventPiece(*dragged);
        // selectedPiece pointed at the preview, which is destroyed by now.
        selectedPiece = nullptr;
        titleChanged = 1;
        CommitSelected(dragged);
    } else if (mode == 2) {
        removePreview();
        ArrangePieces(false);
        selectedPiece = nullptr;
        if (isNewPiece != 0 || titleChanged != 0) CommitSelected(dragged);
        else view_.InvalidateEventPiece(*dragged);
    }
    // Not stored (the failure was told): the event stays where it is stored.
    const bool unstored = (mode == 1 || mode == 2) && (isNewPiece != 0 || titleChanged != 0);
    // Storing clears the flags, and so does ForgetSelectedPiece, hence the copies taken here. With
    // dragPiece still set, ForgetSelectedPiece does not show the stored state itself, so
    // ShowStored is called at the end.
    const bool wasNew = isNewPiece != 0;
    ForgetSelectedPiece();
    dragPiece = nullptr;
    previewHidden = 0;
    if (unstored) ShowStored(*dragged, wasNew);
}

bool TwMonthLayout::DropOnPiece(gui::DropEvent& event, TwEventPiece* piece) {
    if (piece == nullptr) return false;
    TwScheduleItemDropManager manager(15);
    // The manager starts with the links and participants the event already has, so its result can
    // replace the whole list.
    if (piece->Links.Count() != 0) manager.Links = piece->Links;
    if (piece->Participants.Count() != 0) manager.Participants = piece->Participants;
    const bool taken = manager.ExecuteDrop(event);
    if (manager.Modified == 0) return taken;
    if (manager.Links.Count() != 0) SetLinks(manager.Links, *piece);
    if (manager.Participants.Count() != 0) SetParticipants(manager.Participants, *piece);
    // This stores the selected event, so piece has to belong to it. A failed store does not change
    // the result, which only tells whether the drop was taken.
    CommitSelected(selectedPiece);
    return taken;
}

bool TwMonthLayout::IsDraggedEvent(const UString& uid) const {
    const TwVEvent* record = dragPiece != nullptr ? FindEventOfPiece(dragPiece) : nullptr;
    // A record can only come from the cache, so itemCache_ needs no check here.
    return record != nullptr && itemCache_->GetItemKey(record) == uid;
}

TwVEvent* TwMonthLayout::FindEventByUid(const UString& uid) const {
    return itemCache_ ? itemCache_->FindEventByUid(uid) : nullptr;
}

TwVEvent* TwMonthLayout::FindEventOfPiece(const TwEventPiece* piece) const {
    return itemCache_ ? itemCache_->FindEventOfPiece(piece) : nullptr;
}

// ---- hit tests ----

TwEventPiece* TwMonthLayout::PieceInListAt(const TwEventPieceList& list, gui::Point point) {
    // Searched from the end, so where entries overlap the later one in the list is hit. Entries
    // with an empty rectangle are hidden and cannot be hit.
    for (uint16_t i = list.Count(); i-- > 0;) {
        TwEventPiece* piece = list.At(i);
        if (piece != nullptr && piece->Rect.Contains(point)) return piece;
    }
    return nullptr;
}

// Each list is tested with a point of its own, and a timed entry wins over a day entry.
TwEventPiece* TwMonthLayout::PieceAt(gui::Point timedPoint, gui::Point dayPoint) const {
    if (TwEventPiece* timed = PieceInListAt(timedPieces, timedPoint)) return timed;
    return PieceInListAt(dayPieces, dayPoint);
}

void TwMonthLayout::EditSelectedEvent() {
    if (itemController_) itemController_->ExecuteEdit();
}

void TwMonthLayout::DeleteSelectedEvent() {
    if (hasSelectedPiece == 0 || selectedPiece == nullptr) return;
    // A stored event is deleted through its controller, and its piece goes when kRemoving is
    // reported. A new piece has no record and so no controller; it is simply removed.
    if (itemController_) {
        itemController_->DeleteItem();
        return;
    }
    if (isNewPiece != 0) RemovePiece(selectedPiece);
}
