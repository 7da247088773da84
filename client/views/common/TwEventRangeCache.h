// The item cache of the calendar views: its items are view-event records,
// found by uid or by the first layout piece a view gave them.
#pragma once

#include "core/values/ItemPropertyNames.h"
#include "client/views/common/TwDateRangeCache.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwVEvent.h"

class TwEventRangeCache : public TwDateRangeCache {
public:
    // The container the views load their events from.
    static constexpr const char16_t* kEventsContainer = item_names::kRecurringEventsContainer;

    TwEventRangeCache(DataViewRef dataView, const UString& containerName, const UString& containerUid,
                      const char16_t* const* propertyNames, TwFrame* frame, TwDataViewListener* listener);
    ~TwEventRangeCache() override = default;

    // The FirstPiece of FindEventByUid's record; null without one.
    TwEventPiece* FindPieceByUid(const UString& uid) const;
    // The record of that key, searched from the last range and item; of
    // several copies the one the listener knows.
    TwVEvent* FindEventByUid(const UString& uid) const;
    // The record whose FirstPiece is piece (only a first piece matches).
    TwVEvent* FindEventOfPiece(const TwEventPiece* piece) const;
    // The key of FindEventOfPiece's record; empty without one.
    UString GetEventUid(const TwEventPiece* piece) const;
};
