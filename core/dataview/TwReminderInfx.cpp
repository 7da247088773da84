/*
 * Lists the two properties a reminder record adds to its TwReminder base, each tied to its value
 * type.
 */
#include "core/dataview/TwReminderInfx.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwReminderInfx> TwReminderInfx::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwReminderInfx::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwReminderInfx::AlarmDate>(u"AlarmDate", &GetDateTimeType),
    };
    return kProperties;
}
