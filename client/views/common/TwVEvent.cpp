#include "client/views/common/TwVEvent.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwVEvent> TwVEvent::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwVEvent::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwVEvent::Title>(u"Title", &GetUStringType),
        TwStructMember<&TwVEvent::StartDate>(u"StartDate", &GetDateTimeType),
        TwStructMember<&TwVEvent::EndDate>(u"EndDate", &GetDateTimeType),
        TwStructMember<&TwVEvent::Participating>(u"Participating", &GetBoolType),
        TwStructMember<&TwVEvent::DayEvent>(u"DayEvent", &GetBoolType),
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

const char16_t* const kTwVEventPropertyNames[] = {
    u"Uid",      u"Title",      u"StartDate", u"EndDate",      u"Participating", u"DayEvent",     u"BusyType",
    u"AccessMode", u"Categories", u"Reminders", u"Recurrencies", u"Links",         u"Participants", nullptr,
};

void RegisterViewClasses() { (void)TwVEvent::GetClassDescriptor(); }
