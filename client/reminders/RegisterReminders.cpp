/*
 * Connects the reminder classes to the rest of the client through three registries.
 * RegisterReminders enters three record classes in the type registry, sets two makers in the hook
 * registry and registers two services whose creators go through their class records.
 * UnregisterReminders takes back the makers and the services but leaves the record classes
 * entered.
 */
#include "client/reminders/RegisterReminders.h"

#include <memory>

#include "client/reminders/AddressBookFields.h"
#include "client/reminders/HandheldConfigDialog.h"

#include "client/reminders/TwReminderManager.h"
#include "client/reminders/TwShortEventInfo.h"
#include "client/reminders/TwShortReminderInfo.h"
#include "client/reminders/TwSyncMappingBrowserObject.h"
#include "client/reminders/TwVCSReceiver.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwTypeRegistry.h"
#include "platform/binding/service_manager.h"

void RegisterReminders() {
    (void)TwTypeRegistry::Insert(TwShortReminderInfo::Class());
    (void)TwTypeRegistry::Insert(TwShortEventInfo::Class());
    (void)TwTypeRegistry::Insert(TwSyncMappingBrowserObject::Class());
    // Each call makes a new manager and passes its ownership to the caller; nothing is kept here.
    TwHookRegistry::Get().SetReminderMaker(
        [](const LocalDataViewRef& view, const binding::UString& calendarUid, const tools::DateTime& from) {
            return std::make_unique<TwReminderManager>(view, calendarUid, from);
        });
    TwHookRegistry::Get().SetMailReceiverMaker([] { return std::make_unique<TwVCSReceiver>(); });
    // In-process only: the library's service provider hands it out.
    (void)binding::ServiceManager::Instance().Register(AddressBookFields::kServiceName,
                                                       [] { return AddressBookFields::StaticClassRecord()->Create(); });
    (void)binding::ServiceManager::Instance().Register(HandheldConfigDialog::kServiceName,
                                                       [] { return HandheldConfigDialog::StaticClassRecord()->Create(); });
}

void UnregisterReminders() {
    // Null takes the place of the lambda, so the hook registry keeps no function of this layer
    // once it is stopped.
    TwHookRegistry::Get().SetReminderMaker(nullptr);
    TwHookRegistry::Get().SetMailReceiverMaker(nullptr);
    (void)binding::ServiceManager::Instance().Unregister(AddressBookFields::kServiceName);
    (void)binding::ServiceManager::Instance().Unregister(HandheldConfigDialog::kServiceName);
}
