/*
 * Describes the event record to the struct type system by binding each data member to a property
 * name and to the function that yields its type. The same names are repeated as a plain list, and
 * registration sets up the class descriptor.
 */
#include "client/views/common/TwVEvent.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/ItemPropertyNames.h"

TwStructTable<TwVEvent> TwVEvent::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwVEvent::Uid>(item_names::kUid, &GetUStringType),
        TwStructMember<&TwVEvent::Title>(item_names::kTitle, &GetUStringType),
        TwStructMember<&TwVEvent::StartDate>(item_names::kStartDate, &GetDateTimeType),
        TwStructMember<&TwVEvent::EndDate>(item_names::kEndDate, &GetDateTimeType),
        TwStructMember<&TwVEvent::Participating>(u"Participating", &GetBoolType),
        TwStructMember<&TwVEvent::DayEvent>(item_names::kDayEvent, &GetBoolType),
        TwStructMember<&TwVEvent::BusyType>(u"BusyType", &GetUInt16Type),
        TwStructMember<&TwVEvent::AccessMode>(u"AccessMode", &GetUInt16Type),
        TwStructMember<&TwVEvent::Categories>(u"Categories", &GetSplitUStringType),
        TwStructMember<&TwVEvent::Reminders>(u"Reminders", &TwStructSequenceType<TwReminder>),
        TwStructMember<&TwVEvent::Recurrencies>(u"Recurrencies", &TwStructSequenceType<TwRecurrency>),
        TwStructMember<&TwVEvent::Links>(u"Links", &TwStructSequenceType<TwLink>),
        TwStructMember<&TwVEvent::Participants>(u"Participants", &TwStructSequenceType<TwParticipant>),
    };
    return kProperties;
}

// Must stay in step with kProperties: a property added, removed or moved there needs the same
// change at the same place here. The null has to remain last, as it alone marks the end.
const char16_t* const kTwVEventPropertyNames[] = {
    item_names::kUid,     item_names::kTitle, item_names::kStartDate, item_names::kEndDate, u"Participating",
    item_names::kDayEvent, u"BusyType",       u"AccessMode",          u"Categories",         u"Reminders",
    u"Recurrencies",       u"Links",          u"Participants",        nullptr,
};

// Called for its effect: asking for the descriptor runs its initialisation, so the result is
// dropped.
void RegisterViewClasses() { (void)TwVEvent::GetClassDescriptor(); }
