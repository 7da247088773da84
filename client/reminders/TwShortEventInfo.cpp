/*
 * Binds the property names of an event to the members of the struct, so that generic code can
 * reach them by name. The texts and dates use builtin types, while reminders, participants and
 * links use the sequence type of their element struct. The table is static, so calls share one.
 */
#include "client/reminders/TwShortEventInfo.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwShortEventInfo> TwShortEventInfo::Properties() {
    using S = TwShortEventInfo;
    static constexpr std::array kProperties{
        TwStructMember<&S::Title>(u"Title", &GetUStringType),
        TwStructMember<&S::Description>(u"Description", &GetUStringType),
        TwStructMember<&S::StartDate>(u"StartDate", &GetDateTimeType),
        TwStructMember<&S::EndDate>(u"EndDate", &GetDateTimeType),
        TwStructMember<&S::Reminders>(u"Reminders", &TwStructSequenceType<TwReminder>),
        TwStructMember<&S::Participants>(u"Participants", &TwStructSequenceType<TwParticipant>),
        TwStructMember<&S::Links>(u"Links", &TwStructSequenceType<TwLink>),
    };
    return kProperties;
}
