// The reminders layer: answers a query with an AlarmDate window (terms
// "AlarmDate" > from and < to, both ends included) with one TwReminderInfx
// per reminder of an item or occurrence that fires inside it. The items come
// from a private recurrence layer over the window widened by 15 days each
// side, so an alarm up to 15 days before or after its item is found.
//
// The alarms of an occurrence count from the occurrence's own start; when a
// change of a repeated item is re-read, that start is taken from the
// occurrence id, since the item's values carry the series' start.
//
// Threads: sink calls arrive with the inner layer's lock held and then take
// lock_; Run calls the inner layer before it takes lock_.
#pragma once

#include <memory>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwOccurrenceSink.h"
#include "core/dataview/TwRecurrenceLayer.h"
#include "core/dataview/TwReminderInfx.h"
#include "core/values/TwDuration.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/tools/date_time.h"

class TwContainer;
struct TwTimeZone;

class TwRemindersLayer : public TwContainerLayer, public TwOccurrenceSink {
public:
    // Without AlarmDate terms the window is the moment of construction.
    // Nothing is owned but the inner layer.
    TwRemindersLayer(const TwTimeZone* viewTimeZone, TwContainer* timeZones, TwContainer* beneath,
                     const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query);
    ~TwRemindersLayer() override;

    void Run(TwPropertySetUpdateList& updates) override;

    void OccurrenceAdded(TwObject* object, const binding::UString& uid, const TwPropertyValueList& values) override;
    void OccurrenceRemoved(TwObject* object, const binding::UString& uid) override;
    void OccurrenceChanged(TwObject* object, const binding::UString& uid,
                           const TwPropertyValueList& changed) override;

private:
    void AppendEntry(TwPropertySetUpdateList& list, const TwReminderInfx& record);
    bool HasRecordsOf(const binding::UString& uid) const;
    // The alarm of a reminder with this lead (seconds, negative before) for
    // a start on the view's clock, on the view's clock.
    tools::DateTime AlarmOf(tools::DateTime start, TwDuration lead) const;

    tools::DateTime alarmFrom_;
    tools::DateTime alarmTo_;
    const TwTimeZone* viewZone_;  // not owned; none: times are taken as UTC
    TwContainer* beneath_;        // not owned
    TwPropertyNameList readNames_;
    TwPropertyNameList resultNames_;
    std::unique_ptr<TwRecurrenceLayer> inner_;
    bool live_ = false;                    // guarded by lock_
    std::vector<TwReminderInfx> records_;  // in arrival order; guarded by lock_
};
