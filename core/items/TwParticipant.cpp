/*
 * Describes a participant's properties, merges replies into a list of participants and upgrades
 * participants read from older storage. The upgrade happens during the copy by name: the base
 * class copies the properties first, then the source's class version decides whether ResourceUid
 * still has to be turned from a uid into a URL. That step depends on the current TwUserDirectory.
 * Merging compares ResourceUid values, so both sides need the same form.
 */
#include "core/items/TwParticipant.h"

#include <array>
#include <string>

#include "core/items/TwUserDirectory.h"
#include "core/values/TwObjectClass.h"

#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwSequenceType.h"
#include "platform/tools/diagnostics.h"

namespace {

TwNamedObject* OptionalUString() { return GetOptionalType(GetUStringType()); }

}  // namespace

TwStructTable<TwParticipant> TwParticipant::Properties() {
    // Role and State are the sixth and seventh entries although the struct declares them first;
    // packing the members differently must not reorder this table.
    static constexpr std::array kProperties{
        TwStructMember<&TwParticipant::UpdateCalendar>(u"UpdateCalendar", &GetBoolType),
        TwStructMember<&TwParticipant::Type>(u"Type", &GetUStringType),
        TwStructMember<&TwParticipant::Address>(u"Address", &GetUStringType),
        TwStructMember<&TwParticipant::Notes>(u"Notes", &GetUStringType),
        TwStructMember<&TwParticipant::Name>(u"Name", &GetUStringType),
        TwStructMember<&TwParticipant::Role>(u"Role", &GetUInt16Type),
        TwStructMember<&TwParticipant::State>(u"State", &GetUInt16Type),
        TwStructMember<&TwParticipant::ResourceUid>(u"ResourceUid", &OptionalUString),
    };
    return kProperties;
}

void MergeParticipantReplies(TwValueList& target, const TwValueList& source) {
    TwObjectClass* participant = GetTwParticipantClass();
    if (target.GetElementType() != participant || source.GetElementType() != participant) return;
    // Both walks run from the end, so the source entry nearest the front is
    // applied last and wins.
    for (uint16_t i = source.Count(); i > 0; --i) {
        const TwParticipant* reply = TwStructAt<TwParticipant>(source, i - 1);
        // Entries without a ResourceUid take no part on either side, so two participants that both
        // lack one are never taken for a match.
        if (reply == nullptr || !reply->ResourceUid.IsSet()) continue;
        for (uint16_t j = target.Count(); j > 0; --j) {
            TwParticipant* invited = TwStructAt<TwParticipant>(target, j - 1);
            if (invited == nullptr || !invited->ResourceUid.IsSet()) continue;
            if (*invited->ResourceUid.Get() != *reply->ResourceUid.Get()) continue;
            invited->State = reply->State;
            invited->Notes = reply->Notes;
        }
    }
}

void InsertParticipant(TwValueHolder& holder, const TwParticipant& value) {
    holder.SetValue(&value, GetTwParticipantClass());
}

void InsertParticipantList(TwValueHolder& holder, const TwValueList& list) {
    TwNamedObject* element = GetTwParticipantClass();
    if (list.GetElementType() != element) return;
    holder.SetValue(&list, GetSequenceType(element));
}

uint32_t GetParticipantsMemberOffset(const TwObjectClass* cls) {
    if (cls == nullptr) return 0;
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(binding::UString(u"Participants")));
    return d != nullptr ? d->GetMemberOffset() : 0;
}

void TwParticipant::AssignByName(const TwObject& other) {
    TwObject::AssignByName(other);
    // The version tested is that of the source's class, not of this one. A source of version 2
    // goes on to the conversion, while one of version 3 already holds a URL and is done.
    if (other.GetClass()->GetVersion() >= kUidResourceBefore) return;
    const binding::UString* held = ResourceUid.Get();
    if (held == nullptr) return;
    // A copy is needed because held points at the member's own value, which Set and Reset below
    // change, and the last message still uses the uid after the Reset.
    const binding::UString uid = *held;
    TwUserDirectory* directory = TwUserDirectory::GetCurrent();
    if (directory == nullptr) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwParticipant",
                        "the participant \"" + binding::Narrow(uid) +
                            "\", stored by an older version, was read without its server; it keeps the uid");
        return;
    }
    binding::UString url;
    if (directory->FindUserCalendarUrl(uid, url)) {
        ResourceUid.Set(url);
        return;
    }
    // A uid left here would later be taken for a calendar URL, so an unknown user ends with no
    // value at all.
    ResourceUid.Reset();
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwParticipant",
                    "the participant \"" + binding::Narrow(uid) +
                        "\", stored by an older version, is no user of this server; it has no calendar URL");
}
