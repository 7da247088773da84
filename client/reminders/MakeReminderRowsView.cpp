/*
 * Builds a view over one calendar's reminder rows whose AlarmDate has to pass two filters, one for
 * each end of the window. The remote view is wrapped in a counted reference, the filters and the
 * listener are set, and the caller starts the loading itself.
 */
#include "client/reminders/MakeReminderRowsView.h"

#include "client/reminders/TwShortReminderInfo.h"
#include "client/session/LocalDataView.h"
#include "core/values/TwValueHolder.h"
#include "platform/tools/ref.h"

namespace {

constexpr char16_t kRemindersPath[] = u"Reminders.Client.Rights.Events";
constexpr char16_t kAlarmDate[] = u"AlarmDate";
// Filter operators: later than, and (negated not-earlier-than) earlier than.
constexpr uint16_t kAfter = 1;
constexpr uint16_t kBefore = 0x4010;

}  // namespace

binding::Reference<TwClientDataView> MakeReminderRowsView(const LocalDataViewRef& serverView,
                                                          const binding::UString& calendarUid,
                                                          const tools::DateTime& from, const tools::DateTime& to,
                                                          TwDataViewListener* listener) {
    // Items come as TwShortReminderInfo, so a listener can cast what it reads to that class.
    binding::Reference<TwClientDataView> view = tools::Make<TwClientDataView>(
        binding::Reference<XRemoteScheduleDataView>(serverView.object), binding::UString(kRemindersPath), calendarUid,
        TwShortReminderInfo::Class(), nullptr);
    TwValueHolder value;
    InsertDateTime(value, from);
    view->AddFilter(binding::UString(kAlarmDate), kAfter, value);
    InsertDateTime(value, to);
    view->AddFilter(binding::UString(kAlarmDate), kBefore, value);
    // Set before the caller can refresh, so the first load already reaches the listener.
    view->SetListener(listener);
    return view;
}
