/*
 * Binds the name of the single property, the alarm time, to its member through a static table.
 */
#include "client/reminders/TwShortReminderInfo.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwShortReminderInfo> TwShortReminderInfo::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwShortReminderInfo::AlarmDate>(u"AlarmDate", &GetDateTimeType),
    };
    return kProperties;
}
