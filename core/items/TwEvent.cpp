/*
 * Lists the properties an event adds to its TwScheduleItem base, with the two lists described by
 * their element classes.
 */
#include "core/items/TwEvent.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"

namespace {

// Own properties in handle order.
}  // namespace

TwStructTable<TwEvent> TwEvent::Properties() {
    // Rows follow handle order, not declaration order: BusyType comes first although DayEvent is
    // declared first. Reminders alone carries the per-user flag.
    static constexpr std::array kProperties{
        TwStructMember<&TwEvent::BusyType>(u"BusyType", &GetUInt16Type),
        TwStructMember<&TwEvent::Recurrencies>(u"Recurrencies", &TwStructSequenceType<TwRecurrency>),
        TwStructMember<&TwEvent::StartDate>(u"StartDate", &GetDateTimeType),
        TwStructMember<&TwEvent::EndDate>(u"EndDate", &GetDateTimeType),
        TwStructMember<&TwEvent::DayEvent>(u"DayEvent", &GetBoolType),
        TwStructMember<&TwEvent::Reminders>(u"Reminders", &TwStructSequenceType<TwReminder>, TwPropertyFlags::kPerUser),
        TwStructMember<&TwEvent::Location>(u"Location", &GetUStringType),
    };
    return kProperties;
}
