// The busy-days layer: answers a date-range query with one TwBusyDayInfx per
// day of the range on which at least one event or occurrence lies (an event
// ending at 00:00 does not mark its last day). The items come from a private
// recurrence layer; days are found by their offset from the range's first
// day in a directly indexed table, a record made only for a day with events.
// The range is fixed at construction and holds at most 65,535 days.
//
// Threads: sink calls arrive with the inner layer's lock held and then take
// lock_; Run calls the inner layer before it takes lock_.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/dataview/TwBusyDayInfx.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwOccurrenceSink.h"
#include "core/dataview/TwRecurrenceLayer.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/tools/date_time.h"

class TwContainer;
struct TwTimeZone;

class TwBusyDaysLayer : public TwContainerLayer, public TwOccurrenceSink {
public:
    static constexpr int32_t kMaxDays = 65535;

    // Throws IllegalArgumentException as the recurrence layer does for a
    // query without an EndDate term, and (position 1) for a range of more
    // than kMaxDays days. Nothing is owned but the inner layer.
    TwBusyDaysLayer(const TwTimeZone* viewTimeZone, TwContainer* timeZones, TwContainer* beneath,
                    const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query);
    ~TwBusyDaysLayer() override;

    void Run(TwPropertySetUpdateList& updates) override;

    void OccurrenceAdded(TwObject* object, const binding::UString& uid, const TwPropertyValueList& values) override;
    void OccurrenceRemoved(TwObject* object, const binding::UString& uid) override;
    void OccurrenceChanged(TwObject* object, const binding::UString& uid,
                           const TwPropertyValueList& changed) override;

private:
    void AppendEntry(TwPropertySetUpdateList& list, const TwBusyDayInfx& day, uint16_t type,
                     const TwPropertyNameList* names);

    std::unique_ptr<TwRecurrenceLayer> inner_;
    TwContainer* beneath_;  // not owned
    tools::Date firstDay_;
    TwPropertyNameList resultNames_;
    TwPropertyNameList titleNames_;
    bool live_ = false;  // guarded by lock_
    // One slot per day of the range, empty for a day without events; guarded by lock_.
    std::vector<std::unique_ptr<TwBusyDayInfx>> days_;
};
