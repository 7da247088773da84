// An appointment: a schedule item with a start and an end, how its time
// counts for free/busy, its reminders and its recurrence rules.
#pragma once

#include <cstdint>

#include "core/items/TwRecurrency.h"
#include "core/items/TwReminder.h"
#include "core/items/TwScheduleItem.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

// How an event's time counts for free/busy.
namespace TwBusyType {
constexpr uint16_t kFree = 1;
constexpr uint16_t kTentative = 2;
constexpr uint16_t kBusy = 3;
constexpr uint16_t kOutOfOffice = 4;
}  // namespace TwBusyType

struct TwEvent : TwStruct<TwEvent, TwScheduleItem> {
    static constexpr const char16_t* kClassName = u"TwEvent";
    static constexpr uint32_t kClassVersion = 199809301;
    static TwStructTable<TwEvent> Properties();

    uint8_t DayEvent = 0;  // "BOOL": whole-day event
    tools::DateTime StartDate;
    tools::DateTime EndDate;
    uint16_t BusyType = TwBusyType::kBusy;
    binding::UString Location;
    TwReminderList Reminders;  // per user
    TwRecurrencyList Recurrencies;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwEventClass() { return TwEvent::Class(); }
