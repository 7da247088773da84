/*
 * Connects the day view's pieces with the stored events of one calendar. Events are loaded through
 * a cache over the shown dates and written through an EventWriter; the piece flags tell the view
 * what is still unsaved. CreateItemCache must run before loading, lookups or updates have any
 * effect, while an insert needs just the data view.
 */
#include "client/views/day/TwDayEventData.h"

#include <utility>

#include "client/session/EventWriter.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/values/ItemPropertyNames.h"

TwDayEventData::TwDayEventData(LocalDataViewRef dataView, const UString& calendarUid)
    : dataView_(std::move(dataView)), calendarUid_(calendarUid) {}

void TwDayEventData::CreateItemCache(TwFrame* frame, TwDataViewListener* listener,
                                     std::span<const tools::Date> dates) {
    itemCache = std::make_unique<TwEventRangeCache>(
        TwDateRangeCache::DataViewRef(dataView_.ref.get()), UString(TwEventRangeCache::kEventsContainer),
        calendarUid_, kTwVEventPropertyNames, frame, listener);
    // Reload: the first load takes the path of every later one; the reset it
    // tells first finds nothing laid out.
    itemCache->Reload(dates);
    // Marks a load as begun; nothing in these methods resets it.
    isLoading = 1;
}

void TwDayEventData::ReloadDates(std::span<const tools::Date> dates) {
    if (itemCache == nullptr) return;
    itemCache->Reload(dates);
    isLoading = 1;
}

bool TwDayEventData::ChangeDates(std::span<const tools::Date> dates) {
    // Dates that SetDates does not take as a change start no load, so isLoading keeps its value.
    if (itemCache == nullptr || !itemCache->SetDates(dates)) return false;
    isLoading = 1;
    return true;
}

void TwDayEventData::InsertEventOfPiece(const TwEventPiece& piece, bool mayCreate,
                                        const std::function<void(const UString&)>& selectOnly) {
    // Without the right or a data view the new piece is given up: clearing both flags keeps it
    // from being offered for storing again.
    if (!mayCreate || dataView_.object == nullptr) {
        isNewPiece = 0;
        pieceChanged = 0;
        return;
    }
    TwVEvent record;
    piece.StoreTo(record);
    MakeUniqueId(record.Uid);
    // Called before the insert, so the caller knows the uid before the event is in the store.
    if (selectOnly) selectOnly(record.Uid);
    EventWriter(*dataView_.object, UString(TwEventRangeCache::kEventsContainer), calendarUid_)
        .Insert(record, {item_names::kStartDate, item_names::kEndDate, item_names::kTitle, item_names::kDayEvent,
                         u"BusyType", item_names::kUid, u"Categories", u"Links", u"Participants"});
    // Reached only when the insert did not throw; after a failure the piece still counts as new
    // and changed.
    isNewPiece = 0;
    pieceChanged = 0;
}

void TwDayEventData::UpdateEventOfPiece(const TwEventPiece& piece, bool mayModify) {
    if (mayModify && itemCache != nullptr && dataView_.object != nullptr) {
        TwVEvent* record = itemCache->FindEventOfPiece(&piece);
        // With no record to write to, pieceChanged stays set.
        if (record == nullptr) return;
        // The cached record itself is overwritten, ahead of the write to the store.
        piece.StoreTo(*record);
        const UString key = itemCache->GetItemKey(record);
        EventWriter(*dataView_.object, UString(TwEventRangeCache::kEventsContainer), calendarUid_)
            .UpdateRecord(key, *record);
    }
    // Also reached without the right to modify, where the change is dropped unwritten.
    pieceChanged = 0;
}

TwVEvent* TwDayEventData::FindEventByUid(const UString& uid) const {
    return itemCache != nullptr ? itemCache->FindEventByUid(uid) : nullptr;
}

TwDayEventData::UString TwDayEventData::GetEventUid(const TwEventPiece* piece) const {
    return itemCache != nullptr ? itemCache->GetEventUid(piece) : UString();
}
