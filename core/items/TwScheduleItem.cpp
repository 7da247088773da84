// Schemas of the item classes, own properties in handle order; the
// container object's Uid and LastModified come first on their own.
#include "core/items/TwScheduleItem.h"

#include <array>

#include "core/values/TwOptionalType.h"

namespace {

TwNamedObject* OptionalDate() { return GetOptionalType(GetDateType()); }

constexpr std::array kScheduleItemProperties{
    TwStructMember<&TwScheduleItem::Type>(u"Type", &GetUStringType),
    TwStructMember<&TwScheduleItem::TimeZoneUid>(u"TimeZoneUid", &GetUStringType),
    TwStructMember<&TwScheduleItem::AccessLevel>(u"AccessLevel", &GetUInt16Type, TwPropertyFlags::kPerUser),
    TwStructMember<&TwScheduleItem::OwnerVersion>(u"OwnerVersion", &GetUInt32Type),
    TwStructMember<&TwScheduleItem::Owner>(u"Owner", &TwStructType<TwParticipant>),
    TwStructMember<&TwScheduleItem::Title>(u"Title", &GetUStringType),
    TwStructMember<&TwScheduleItem::Description>(u"Description", &GetUStringType),
    TwStructMember<&TwScheduleItem::Priority>(u"Priority", &GetUInt16Type),
    TwStructMember<&TwScheduleItem::Archived>(u"Archived", &GetBoolType),
    TwStructMember<&TwScheduleItem::Participants>(u"Participants", &TwStructSequenceType<TwParticipant>),
    TwStructMember<&TwScheduleItem::Attachments>(u"Attachments", &TwStructSequenceType<TwAttachment>),
    TwStructMember<&TwScheduleItem::Links>(u"Links", &TwStructSequenceType<TwLink>),
    TwStructMember<&TwScheduleItem::RelatedObjects>(u"RelatedObjects",
                                                    &TwStructSequenceType<TwPropertySetReference>),
    TwStructMember<&TwScheduleItem::Categories>(u"Categories", &GetSplitUStringType),
    TwStructMember<&TwScheduleItem::References>(u"References", &TwStructSequenceType<TwReference>),
};
constexpr std::array kEventProperties{
    TwStructMember<&TwEvent::BusyType>(u"BusyType", &GetUInt16Type),
    TwStructMember<&TwEvent::Recurrencies>(u"Recurrencies", &TwStructSequenceType<TwRecurrency>),
    TwStructMember<&TwEvent::StartDate>(u"StartDate", &GetDateTimeType),
    TwStructMember<&TwEvent::EndDate>(u"EndDate", &GetDateTimeType),
    TwStructMember<&TwEvent::DayEvent>(u"DayEvent", &GetBoolType),
    TwStructMember<&TwEvent::Reminders>(u"Reminders", &TwStructSequenceType<TwReminder>, TwPropertyFlags::kPerUser),
    TwStructMember<&TwEvent::Location>(u"Location", &GetUStringType),
};
constexpr std::array kTaskProperties{
    TwStructMember<&TwTask::TaskState>(u"TaskState", &GetUInt16Type),
    TwStructMember<&TwTask::CompletionPercentage>(u"CompletionPercentage", &GetUInt16Type),
    TwStructMember<&TwTask::StartDate>(u"StartDate", &OptionalDate),
    TwStructMember<&TwTask::DueDate>(u"DueDate", &OptionalDate),
    TwStructMember<&TwTask::CompletionDate>(u"CompletionDate", &OptionalDate),
    TwStructMember<&TwTask::CloseDate>(u"CloseDate", &OptionalDate),
};
constexpr std::array kProtocolEventProperties{
    TwStructMember<&TwProtocolEvent::Method>(u"Method", &GetUInt16Type),
};
constexpr std::array kProtocolTaskProperties{
    TwStructMember<&TwProtocolTask::Method>(u"Method", &GetUInt16Type),
};

}  // namespace

TwStructTable<TwScheduleItem> TwScheduleItem::Properties() { return kScheduleItemProperties; }
TwStructTable<TwEvent> TwEvent::Properties() { return kEventProperties; }
TwStructTable<TwTask> TwTask::Properties() { return kTaskProperties; }
TwStructTable<TwProtocolEvent> TwProtocolEvent::Properties() { return kProtocolEventProperties; }
TwStructTable<TwProtocolTask> TwProtocolTask::Properties() { return kProtocolTaskProperties; }
