/*
 * Finds records and pieces by scanning the range views from the last to the first, with no index
 * of its own. The lookup by uid asks the base cache which copy is announced; the way back from a
 * piece finds its record first and then asks the base for the key.
 */
#include "client/views/common/TwEventRangeCache.h"

#include <utility>

TwEventRangeCache::TwEventRangeCache(DataViewRef dataView, const UString& containerName, const UString& containerUid,
                                     const char16_t* const* propertyNames, TwFrame* frame,
                                     TwDataViewListener* listener)
    : TwDateRangeCache(std::move(dataView), containerName, containerUid, TwVEvent::GetClassDescriptor(),
                       propertyNames, frame, listener) {}

TwEventPiece* TwEventRangeCache::FindPieceByUid(const UString& uid) const {
    const TwVEvent* record = FindEventByUid(uid);
    return record != nullptr ? record->FirstPiece : nullptr;
}

TwVEvent* TwEventRangeCache::FindEventByUid(const UString& uid) const {
    TwVEvent* found = nullptr;
    for (uint16_t r = GetRangeCount(); r > 0; --r) {
        auto* record = dynamic_cast<TwVEvent*>(GetRange(static_cast<uint16_t>(r - 1))->FindItem(uid));
        if (record == nullptr) continue;
        // With one range there is one copy; with more, the listener knows
        // only one, and only that one has pieces.
        if (GetRangeCount() < 2 || IsAnnounced(record)) return record;
        // No copy may be announced at the moment; then the one from the latest range is the
        // answer.
        if (found == nullptr) found = record;
    }
    return found;
}

TwVEvent* TwEventRangeCache::FindEventOfPiece(const TwEventPiece* piece) const {
    // A record not laid out may hold a null FirstPiece, which a null argument would match.
    if (piece == nullptr) return nullptr;
    for (uint16_t r = GetRangeCount(); r > 0; --r) {
        const TwDateRangeDataView* view = GetRange(static_cast<uint16_t>(r - 1));
        for (uint16_t i = view->GetItemCount(); i > 0; --i) {
            auto* record = dynamic_cast<TwVEvent*>(view->GetItem(static_cast<uint16_t>(i - 1)));
            if (record != nullptr && record->FirstPiece == piece) return record;
        }
    }
    return nullptr;
}

binding::UString TwEventRangeCache::GetEventUid(const TwEventPiece* piece) const {
    const TwVEvent* record = FindEventOfPiece(piece);
    return record != nullptr ? GetItemKey(record) : UString();
}
