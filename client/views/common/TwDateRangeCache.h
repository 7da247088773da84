// The item cache of a calendar view: the shown dates split into ranges (a
// gap of more than MaxGapDays missing days starts a new one), one client
// data view per range restricted to its dates, and their notifications
// merged into one stream, so that an item lying in two ranges reaches the
// listener once. Of the copies of one item the listener knows at most one
// at a time (the one inserted last); when it goes another takes its place.
//
// Loading is complete when every range has completed since its own last
// reset: one range reset alone (a reconnection) and loaded again completes
// the whole. After a reset run the items still held by ranges that were not
// reset are announced again before the next notice passes, one copy per
// key, so the listener never loses them until a reload.
//
// GUI thread only, no locks. The listener may clear or reload the cache
// from inside a notice: range views closed then are held until the notice
// returns, and the merge stops at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "client/session/TwClientDataView.h"
#include "client/session/TwDataViewListener.h"
#include "client/views/common/TwDateRangeDataView.h"
#include "core/values/TwPropertyName.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwFrame;
class TwObject;
class TwObjectClass;

class TwDateRangeCache : public TwDataViewListener {
public:
    using UString = binding::UString;
    using DataViewRef = TwClientDataView::DataViewRef;

    static constexpr uint16_t kDefaultMaxGapDays = 14;
    // What the loaded span answers without ranges.
    static constexpr uint32_t kNoFirstDate = 101;
    static constexpr uint32_t kNoLastDate = 30000101;

    // propertyNames is null-ended (or null: every property); frame, when
    // given, gets every new range view connected.
    TwDateRangeCache(DataViewRef dataView, const UString& containerName, const UString& containerUid,
                     TwObjectClass* itemClass, const char16_t* const* propertyNames, TwFrame* frame,
                     TwDataViewListener* listener);
    // Closes every range view; the listener is not told.
    virtual ~TwDateRangeCache();
    TwDateRangeCache(const TwDateRangeCache&) = delete;
    TwDateRangeCache& operator=(const TwDateRangeCache&) = delete;

    // Dates ascending. Keeps the ranges when every date is loaded and the
    // loaded span is exactly first..last date (false); otherwise reloads
    // (true). An empty list changes nothing and answers false.
    bool SetDates(std::span<const tools::Date> dates);
    // Clear, ranges for the dates, and every query run live. An empty list
    // changes nothing.
    void Reload(std::span<const tools::Date> dates);
    // Tells the listener (null, null, 64) and closes every range view.
    void Clear();
    // Runs every range's live query, the last range first.
    void RefreshAll();

    bool IsDateLoaded(tools::Date date) const;
    bool AllDatesLoaded(std::span<const tools::Date> dates) const;
    // The loaded span; 101 and 30000101 without ranges.
    tools::Date FirstLoadedDate() const;
    tools::Date LastLoadedDate() const;
    // The key a range holds the item under (searched from the last range);
    // empty when no range holds it.
    UString GetItemKey(const TwObject* item) const;

    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;
    void DataViewFull(TwClientDataView* view) override;

    uint16_t GetRangeCount() const { return static_cast<uint16_t>(ranges_.size()); }
    TwDateRangeDataView* GetRange(uint16_t index) const {
        return index < ranges_.size() ? ranges_[index].view.get() : nullptr;
    }
    // Whether the listener knows this copy (kept only with two or more ranges).
    bool IsAnnounced(const TwObject* item) const;
    void SetListener(TwDataViewListener* listener) { listener_ = listener; }

    uint16_t MaxGapDays = kDefaultMaxGapDays;

protected:
    // The range view holding item, with its index; null when none.
    TwDateRangeDataView* FindHolder(const TwObject* item, uint16_t& index) const;

private:
    struct Range {
        binding::Reference<TwDateRangeDataView> view;
        bool completed = false;  // loaded since its last reset
    };
    struct Entry {
        TwObject* item;
        TwDateRangeDataView* view;  // the range that holds it
        UString key;
        bool announced;
    };

    void BuildRanges(std::span<const tools::Date> dates);
    void AddRange(tools::Date start, tools::Date end);
    void CloseRanges();
    Range* FindRange(const TwClientDataView* view);
    // Tells the listener; false when the listener cleared the cache meanwhile.
    bool Tell(TwClientDataView* view, TwObject* item, uint32_t kind);
    // Retracts (kRemoving) every announced other copy, or announces
    // (kInserted) one unannounced other copy; false as Tell.
    bool PassToOtherCopies(const TwObject* item, const UString& key, uint32_t kind);
    bool AnnounceRemaining();
    Entry* FindEntry(const TwObject* item);
    void RemoveEntry(const TwObject* item);

    DataViewRef dataView_;
    UString containerName_;
    UString containerUid_;
    TwObjectClass* itemClass_;
    TwPropertyNameList propertyNames_;
    bool allProperties_;
    TwFrame* frame_;
    TwDataViewListener* listener_;
    std::vector<Range> ranges_;  // in date order
    std::vector<Entry> entries_;  // only with two or more ranges
    bool lastWasReset_ = false;
    bool reannounce_ = false;  // a reset run passed: announce what remains
    // Notices running now, and views closed meanwhile, released after them.
    uint32_t depth_ = 0;
    uint64_t generation_ = 0;  // moves on with every Clear
    std::vector<binding::Reference<TwDateRangeDataView>> retired_;
};
