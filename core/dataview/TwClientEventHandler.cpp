/*
 * Adds two event rules to those of tasks: the times of an all-day event are left unconverted, and
 * an insert without reminders may gain a default one. The base class asks HoldsDates on both its
 * write and its read path, so the override here decides on zone conversion for each.
 */
#include "core/dataview/TwClientEventHandler.h"

#include "core/items/TwEvent.h"
#include "core/items/TwReminder.h"
#include "core/items/TwResource.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"

using binding::UString;

namespace {

constexpr int32_t kSecondsPerMinute = 60;

uint16_t RemindersHandle() {
    // Looked up on the first call and kept, so the event class must have its properties by then.
    static const uint16_t handle = GetTwEventClass()->FindProperty(UString(u"Reminders"));
    return handle;
}

uint16_t DayEventHandle() {
    static const uint16_t handle = GetTwEventClass()->FindProperty(UString(u"DayEvent"));
    return handle;
}

}  // namespace

TwClientEventHandler::TwClientEventHandler(TwScheduleServer* server, TwContainer* rightsFilter,
                                           TwStoredContainer* timeZones, const UString& ownerUid)
    : TwClientTaskHandler(server, rightsFilter, timeZones, ownerUid) {}

void TwClientEventHandler::MakeDefaultReminder(TwReminder& reminder, const TwResource& record) {
    reminder.Type = TwReminderType::kWindow;
    // A negative offset lies before the start: a distance of 15 gives -60 * 15 = -900 seconds.
    reminder.Offset = -kSecondsPerMinute * static_cast<int32_t>(record.DefaultReminderDistance);
    reminder.Action = UString();
}

bool TwClientEventHandler::HoldsDates(const TwObject* object, const TwPropertyValueList* written) const {
    if (written != nullptr) {
        if (const TwValueHolder* value = FindPropertyValueByHandle(*written, DayEventHandle())) {
            bool dayEvent = false;
            TwValueHolder flag;
            GetBoolType()->Convert(flag, *value);
            // A written DayEvent settles the matter without a look at the stored one: clearing it
            // on a stored all-day event gives false, so times in the same write are converted.
            return ExtractBool(flag, dayEvent) && dayEvent;
        }
    }
    const auto* event = dynamic_cast<const TwEvent*>(object);
    return event != nullptr && event->DayEvent != 0;
}

void TwClientEventHandler::CheckWrite(TwObject* object, TwPropertyValueList& values, uint16_t flags) {
    TwClientTaskHandler::CheckWrite(object, values, flags);
    // The zone rules above apply to updates too; the default reminder is for inserts alone.
    if (object != nullptr) return;
    const TwResource* owner = FindOwnerRecord();
    if (owner == nullptr || owner->DefaultAlarmOn == 0) return;
    // An entry counts even when its list is empty, so a client can insert an event without
    // reminders.
    if (FindPropertyValueByHandle(values, RemindersHandle()) != nullptr) return;
    TwReminderList reminders;
    TwReminder* reminder = reminders.Append();
    if (reminder == nullptr) return;
    MakeDefaultReminder(*reminder, *owner);
    TwPropertyValue* entry = values.Append();
    if (entry == nullptr) return;
    entry->PropertyName = UString(u"Reminders");
    entry->handle = static_cast<int16_t>(RemindersHandle());
    InsertReminderList(entry->Value, reminders);
}
