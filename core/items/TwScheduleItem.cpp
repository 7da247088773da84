#include "core/items/TwScheduleItem.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"

namespace {

// Own properties in handle order; the container object's Uid and
// LastModified come first on their own.
constexpr std::array kProperties{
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

}  // namespace

TwStructTable<TwScheduleItem> TwScheduleItem::Properties() { return kProperties; }
