// Schemas of the item parts, in handle order (which for some classes differs
// from the members' order), and the merge of participants' replies.
#include "core/items/TwItemParts.h"

#include <array>

#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"

namespace {

// The tables below store pointers to functions without arguments, so a type built from another one
// needs a small wrapper like these. The wrapper looks the type up when it is called, not while the
// constexpr table is formed.
TwNamedObject* OptionalUString() { return GetOptionalType(GetUStringType()); }
TwNamedObject* OptionalDate() { return GetOptionalType(GetDateType()); }
TwNamedObject* UInt16Sequence() { return GetSequenceType(GetUInt16Type()); }
TwNamedObject* DateSequence() { return GetSequenceType(GetDateType()); }

// Holds a copy of list as []element when its elements are of that type.
void InsertListOf(TwValueHolder& holder, const TwValueList& list, TwNamedObject* element) {
    // SetValue receives the list's address and, separately, the type to hold it as. This test
    // keeps the two in agreement; it compares descriptors by address.
    if (list.GetElementType() != element) return;
    holder.SetValue(&list, GetSequenceType(element));
}

// Goes from name to property to descriptor. A null class and an unknown property both give 0, so a
// caller has to test for 0 before using the result as an offset.
uint32_t MemberOffset(const TwObjectClass* cls, const char16_t* name) {
    if (cls == nullptr) return 0;
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(binding::UString(name)));
    return d != nullptr ? d->GetMemberOffset() : 0;
}

// URL is the first entry and Uid the second, although the struct declares them the other way
// round. Sorting the entries to match the struct would change the handles.
constexpr std::array kPropertySetReferenceProperties{
    TwStructMember<&TwPropertySetReference::URL>(u"URL", &GetUStringType),
    TwStructMember<&TwPropertySetReference::Uid>(u"Uid", &GetUStringType),
    TwStructMember<&TwPropertySetReference::Container>(u"Container", &GetUStringType),
    TwStructMember<&TwPropertySetReference::UserUid>(u"UserUid", &GetUStringType),
};
constexpr std::array kParticipantProperties{
    TwStructMember<&TwParticipant::UpdateCalendar>(u"UpdateCalendar", &GetBoolType),
    TwStructMember<&TwParticipant::Type>(u"Type", &GetUStringType),
    TwStructMember<&TwParticipant::Address>(u"Address", &GetUStringType),
    TwStructMember<&TwParticipant::Notes>(u"Notes", &GetUStringType),
    TwStructMember<&TwParticipant::Name>(u"Name", &GetUStringType),
    TwStructMember<&TwParticipant::Role>(u"Role", &GetUInt16Type),
    TwStructMember<&TwParticipant::State>(u"State", &GetUInt16Type),
    TwStructMember<&TwParticipant::ResourceUid>(u"ResourceUid", &OptionalUString),
};
// WeekDays comes before ByWeekDay here, the reverse of the struct. The two sequence types must
// stay in step with the element types the members are constructed with, UInt16 for WeekDays and
// Date for Exceptions.
constexpr std::array kRecurrencyProperties{
    TwStructMember<&TwRecurrency::Type>(u"Type", &GetUInt16Type),
    TwStructMember<&TwRecurrency::Frequency>(u"Frequency", &GetUInt16Type),
    TwStructMember<&TwRecurrency::OnlyWeekDays>(u"OnlyWeekDays", &GetBoolType),
    TwStructMember<&TwRecurrency::WeekDays>(u"WeekDays", &UInt16Sequence),
    TwStructMember<&TwRecurrency::ByWeekDay>(u"ByWeekDay", &GetBoolType),
    TwStructMember<&TwRecurrency::EndDate>(u"EndDate", &OptionalDate),
    TwStructMember<&TwRecurrency::Exceptions>(u"Exceptions", &DateSequence),
    TwStructMember<&TwRecurrency::DayOfMonth>(u"DayOfMonth", &GetUInt16Type),
    TwStructMember<&TwRecurrency::Month>(u"Month", &GetUInt16Type),
    TwStructMember<&TwRecurrency::WeekDay>(u"WeekDay", &GetUInt16Type),
    TwStructMember<&TwRecurrency::WeekNumber>(u"WeekNumber", &GetUInt16Type),
};
constexpr std::array kAttachmentProperties{
    TwStructMember<&TwAttachment::MimeType>(u"MimeType", &GetUStringType),
    TwStructMember<&TwAttachment::Name>(u"Name", &GetUStringType),
    TwStructMember<&TwAttachment::ContentUid>(u"ContentUid", &GetUStringType),
};
constexpr std::array kLinkProperties{
    TwStructMember<&TwLink::Name>(u"Name", &GetUStringType),
    TwStructMember<&TwLink::URL>(u"URL", &GetUStringType),
};
constexpr std::array kReminderProperties{
    TwStructMember<&TwReminder::Type>(u"Type", &GetUInt16Type),
    TwStructMember<&TwReminder::Offset>(u"Offset", &GetDurationType),
    TwStructMember<&TwReminder::Action>(u"Action", &GetUStringType),
};
constexpr std::array kReferenceProperties{
    TwStructMember<&TwReference::Type>(u"Type", &GetUStringType),
    TwStructMember<&TwReference::Name>(u"Name", &GetUStringType),
    TwStructMember<&TwReference::URL>(u"URL", &GetUStringType),
};

}  // namespace

// The arrays have static storage, so a returned table can refer to them for as long as the program
// runs.
TwStructTable<TwPropertySetReference> TwPropertySetReference::Properties() {
    return kPropertySetReferenceProperties;
}
TwStructTable<TwParticipant> TwParticipant::Properties() { return kParticipantProperties; }
TwStructTable<TwRecurrency> TwRecurrency::Properties() { return kRecurrencyProperties; }
TwStructTable<TwAttachment> TwAttachment::Properties() { return kAttachmentProperties; }
TwStructTable<TwLink> TwLink::Properties() { return kLinkProperties; }
TwStructTable<TwReminder> TwReminder::Properties() { return kReminderProperties; }
TwStructTable<TwReference> TwReference::Properties() { return kReferenceProperties; }

// Compares every usable reply with every usable target entry, so the work grows with the product
// of the two counts. A reply that matches nobody is dropped; no participant is added. With one
// target A and the source entries A accepted (2), A declined (3), the walk writes 3 first and then
// 2, so A ends as accepted.
void MergeParticipantReplies(TwValueList& target, const TwValueList& source) {
    TwObjectClass* participant = GetTwParticipantClass();
    // The entries are read as TwParticipant below, so both element types are settled before either
    // list is touched.
    if (target.GetElementType() != participant || source.GetElementType() != participant) return;
    // Both walks run from the end, so the source entry nearest the front is
    // applied last and wins.
    for (uint16_t i = source.Count(); i > 0; --i) {
        // The counter runs from Count down to 1 and the index is one less, so the unsigned value
        // never has to pass below zero and an empty list skips the loop.
        const TwParticipant* reply = TwStructAt<TwParticipant>(source, i - 1);
        // Without a ResourceUid there is nothing to match by. The test also makes it valid to
        // dereference Get() in the comparison.
        if (reply == nullptr || !reply->ResourceUid.IsSet()) continue;
        for (uint16_t j = target.Count(); j > 0; --j) {
            TwParticipant* invited = TwStructAt<TwParticipant>(target, j - 1);
            if (invited == nullptr || !invited->ResourceUid.IsSet()) continue;
            if (*invited->ResourceUid.Get() != *reply->ResourceUid.Get()) continue;
            invited->State = reply->State;
            // The notes are replaced even when the reply's are empty, so they always belong to the
            // same reply as the State.
            invited->Notes = reply->Notes;
        }
    }
}

// Needs no element check like the list versions, because the parameter's type already fixes the
// class.
void InsertParticipant(TwValueHolder& holder, const TwParticipant& value) {
    holder.SetValue(&value, GetTwParticipantClass());
}

void InsertParticipantList(TwValueHolder& holder, const TwValueList& list) {
    InsertListOf(holder, list, GetTwParticipantClass());
}

void InsertRecurrencyList(TwValueHolder& holder, const TwValueList& list) {
    InsertListOf(holder, list, GetTwRecurrencyClass());
}

void InsertReminderList(TwValueHolder& holder, const TwValueList& list) {
    InsertListOf(holder, list, GetTwReminderClass());
}

bool ExtractReminderList(const TwValueHolder& holder, TwValueList& out) {
    TwNamedObject* element = GetTwReminderClass();
    if (out.GetElementType() != element) return false;
    TwNamedObject* type = GetSequenceType(element);
    // Only a holder of exactly this sequence type passes; one holding a single reminder gives
    // false. Comparing addresses relies on GetSequenceType returning the same descriptor for the
    // same element each time.
    if (holder.GetType() != type) return false;
    type->Assign(holder.GetValue(), &out);
    return true;
}

uint32_t GetParticipantsMemberOffset(const TwObjectClass* cls) { return MemberOffset(cls, u"Participants"); }
uint32_t GetLinksMemberOffset(const TwObjectClass* cls) { return MemberOffset(cls, u"Links"); }
