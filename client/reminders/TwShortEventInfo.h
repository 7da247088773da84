// An event as a raised reminder reads it: what its window, mail and the
// missed-reminder box show. An item class of client data views only; it has
// no behaviour.
#pragma once

#include <cstdint>

#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwReminder.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwShortEventInfo : TwStruct<TwShortEventInfo> {
    static constexpr const char16_t* kClassName = u"TwShortEventInfo";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwShortEventInfo> Properties();

    binding::UString Title;
    binding::UString Description;
    tools::DateTime StartDate;
    tools::DateTime EndDate;
    TwReminderList Reminders;
    TwParticipantList Participants;
    TwLinkList Links;
};
