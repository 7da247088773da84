// The reminder rows of a calendar as the client reads them: one alarm time
// per row of the server's "Reminders" layer. An item class of client data
// views only; it has no behaviour.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/tools/date_time.h"

struct TwShortReminderInfo : TwStruct<TwShortReminderInfo> {
    static constexpr const char16_t* kClassName = u"TwShortReminderInfo";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwShortReminderInfo> Properties();

    tools::DateTime AlarmDate;
};
