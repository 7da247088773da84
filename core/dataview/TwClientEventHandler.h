// The client filter's rules for events: those of tasks, and a new event of
// an owner who wants reminders by default gets one, as many minutes before
// its start as his record says.
#pragma once

#include <cstdint>

#include "core/dataview/TwClientTaskHandler.h"

struct TwReminder;

class TwClientEventHandler : public TwClientTaskHandler {
public:
    TwClientEventHandler(TwScheduleServer* server, TwContainer* rightsFilter, TwStoredContainer* timeZones,
                         const binding::UString& ownerUid);

    void CheckWrite(TwObject* object, TwPropertyValueList& values, uint16_t flags) override;

    // A window reminder DefaultReminderDistance minutes before the start.
    static void MakeDefaultReminder(TwReminder& reminder, const TwResource& record);

protected:
    // An all-day event's: a written DayEvent counts before the stored one.
    bool HoldsDates(const TwObject* object, const TwPropertyValueList* written) const override;
};
