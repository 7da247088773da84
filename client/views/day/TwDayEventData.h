// The events of the day view's shown dates: the item cache over them, when
// it loads again, and writing a new or changed piece back to the calendar.
// New and changed events come back through the cache's notices; nothing
// here changes the pieces from what was stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "client/session/LocalDataView.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwEventRangeCache.h"
#include "client/views/common/TwVEvent.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwDataViewListener;
class TwFrame;

class TwDayEventData {
public:
    using UString = binding::UString;

    TwDayEventData(LocalDataViewRef dataView, const UString& calendarUid);
    TwDayEventData(const TwDayEventData&) = delete;
    TwDayEventData& operator=(const TwDayEventData&) = delete;

    // Makes the cache over the dates and loads it; the listener's loaded
    // notice ends the loading (it clears isLoading).
    void CreateItemCache(TwFrame* frame, TwDataViewListener* listener, std::span<const tools::Date> dates);
    // The shown dates were replaced.
    void ReloadDates(std::span<const tools::Date> dates);
    // One date was added or removed: true when the cache loads again, false
    // when the pieces are to be laid out again at once.
    bool ChangeDates(std::span<const tools::Date> dates);
    bool IsDataLoaded() const { return isLoading == 0; }

    // Stores the chain as a new event under a fresh uid, which selectOnly
    // selects first so the event is selected when it arrives. Without
    // mayCreate (the calendar view's MayModify without a piece) nothing is
    // stored. A failed store raises and leaves the flags set.
    void InsertEventOfPiece(const TwEventPiece& piece, bool mayCreate,
                            const std::function<void(const UString&)>& selectOnly);
    // Stores the chain into its cached event (mayModify: MayModify of the
    // piece). A piece whose event left the cache is not written and stays
    // changed.
    void UpdateEventOfPiece(const TwEventPiece& piece, bool mayModify);
    TwVEvent* FindEventByUid(const UString& uid) const;
    UString GetEventUid(const TwEventPiece* piece) const;

    std::unique_ptr<TwEventRangeCache> itemCache;
    uint8_t isLoading = 0;
    uint8_t isNewPiece = 0;
    uint8_t pieceChanged = 0;

private:
    LocalDataViewRef dataView_;
    UString calendarUid_;
};
