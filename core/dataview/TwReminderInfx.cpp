#include "core/dataview/TwReminderInfx.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwReminderInfx::Uid>(u"Uid", &GetUStringType),
    TwStructMember<&TwReminderInfx::AlarmDate>(u"AlarmDate", &GetDateTimeType),
};

}  // namespace

TwStructTable<TwReminderInfx> TwReminderInfx::Properties() { return kProperties; }
