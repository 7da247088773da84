// The client view both the reminder managers and the missed-reminder search
// read: a calendar's reminder rows with alarms between two moments.
#pragma once

#include "client/session/TwClientDataView.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct LocalDataViewRef;
class TwDataViewListener;

// A view of calendarUid's reminder rows with alarms from from to to, telling
// listener; not yet refreshed, so that the caller can keep it first. Raises
// what opening the view raises.
binding::Reference<TwClientDataView> MakeReminderRowsView(const LocalDataViewRef& serverView,
                                                          const binding::UString& calendarUid,
                                                          const tools::DateTime& from, const tools::DateTime& to,
                                                          TwDataViewListener* listener);
