// The free/busy layer: answers a date-range query with the picture of one
// user's busy time, one TwBusyRange per stretch of continuous occupation of
// one busy type (spans of the same type that overlap or touch merge; free
// time is left out). A stretch made of one span carries that item's uid, a
// merged one the uid of its earliest span. A live query is sent only the
// difference between the picture before and after each change.
//
// The spans come from a private recurrence layer through the occurrence
// sink. The picture is rebuilt by one sort and one sweep over the spans, so
// each change costs O(n log n).
//
// Threads: sink calls arrive with the inner layer's lock held and then take
// lock_; Run calls the inner layer before it takes lock_, so the two locks
// are always taken inner first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/dataview/TwBusyRange.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwOccurrenceSink.h"
#include "core/dataview/TwRecurrenceLayer.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"

class TwContainer;
struct TwTimeZone;

class TwBusyRangesLayer : public TwContainerLayer, public TwOccurrenceSink {
public:
    // One stretch of the picture: its range and how many spans widened it.
    struct Stretch {
        TwBusyRange range;
        uint32_t parts = 1;
    };

    // Throws IllegalArgumentException as the recurrence layer does for a
    // query without an EndDate term. Nothing is owned but the inner layer.
    TwBusyRangesLayer(const TwTimeZone* viewTimeZone, TwContainer* timeZones, TwContainer* beneath,
                      const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query);
    ~TwBusyRangesLayer() override;

    void Run(TwPropertySetUpdateList& updates) override;

    void OccurrenceAdded(TwObject* object, const binding::UString& uid, const TwPropertyValueList& values) override;
    void OccurrenceRemoved(TwObject* object, const binding::UString& uid) override;
    void OccurrenceChanged(TwObject* object, const binding::UString& uid,
                           const TwPropertyValueList& changed) override;

    // The picture of spans: by busy type, then by start; free time left out.
    static std::vector<Stretch> Merge(const std::vector<TwBusyRange>& spans);

private:
    // With lock_ held: the difference from shown_ to the current picture,
    // removals first, then additions, then changes; shown_ becomes the picture.
    void CollectLocked(TwPropertySetUpdateList& list);
    void NotifyLocked();
    void AppendEntry(TwPropertySetUpdateList& list, const TwBusyRange& range, uint16_t type);
    static void Fill(TwBusyRange& range, const TwPropertyValueList& values);

    std::unique_ptr<TwRecurrenceLayer> inner_;
    TwPropertyNameList readNames_;
    TwPropertyNameList resultNames_;
    bool live_ = false;                // guarded by lock_
    std::vector<TwBusyRange> spans_;   // one per item or occurrence, in arrival order; guarded by lock_
    std::vector<Stretch> shown_;       // the picture the listener has; guarded by lock_
};
