#include "client/reminders/RegisterReminders.h"

#include <memory>

#include "client/reminders/TwReminderManager.h"
#include "client/reminders/TwShortEventInfo.h"
#include "client/reminders/TwShortReminderInfo.h"
#include "client/reminders/TwVCSReceiver.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwTypeRegistry.h"

void RegisterReminders() {
    (void)TwTypeRegistry::Insert(TwShortReminderInfo::Class());
    (void)TwTypeRegistry::Insert(TwShortEventInfo::Class());
    TwHookRegistry::Get().SetReminderMaker(
        [](const LocalDataViewRef& view, const binding::UString& calendarUid, const tools::DateTime& from) {
            return std::make_unique<TwReminderManager>(view, calendarUid, from);
        });
    TwHookRegistry::Get().SetMailReceiverMaker([] { return std::make_unique<TwVCSReceiver>(); });
}

void UnregisterReminders() {
    TwHookRegistry::Get().SetReminderMaker(nullptr);
    TwHookRegistry::Get().SetMailReceiverMaker(nullptr);
}
