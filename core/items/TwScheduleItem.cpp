/*
 * Lists the properties of a schedule item and copies one from another object by name, rebuilding
 * the owner when the source comes from an old class version. The copy runs the general by-name
 * assignment first, then decides from the target's type and the source's version whether the owner
 * was kept as two texts. If so, it reads both texts, asks the current user directory to resolve
 * them, and writes the results into Owner.
 */
#include "core/items/TwScheduleItem.h"

#include <array>
#include <string>

#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/items/TwUserDirectory.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwValueHolder.h"
#include "platform/tools/diagnostics.h"

namespace {

// Own properties in handle order; the container object's Uid and
// LastModified come first on their own.
constexpr const char16_t* kOwnerUidName = u"OwnerUid";
constexpr const char16_t* kOwnerNameName = u"OwnerName";

}  // namespace

// Side-member rows go through extras_ into Extras, the others straight to a member of the item.
// The order of the rows differs from the order of declaration and must be kept, since handles
// follow it. The per-user flag on AccessLevel makes GetSharedPropertyNames leave it out.
TwStructTable<TwScheduleItem> TwScheduleItem::Properties() {
    static constexpr std::array kProperties{
        TwStructSideMember<&TwScheduleItem::extras_, &Extras::Type>(u"Type", &GetUStringType),
        TwStructMember<&TwScheduleItem::TimeZoneUid>(u"TimeZoneUid", &GetUStringType),
        TwStructMember<&TwScheduleItem::AccessLevel>(u"AccessLevel", &GetUInt16Type, TwPropertyFlags::kPerUser),
        TwStructMember<&TwScheduleItem::OwnerVersion>(u"OwnerVersion", &GetUInt32Type),
        TwStructMember<&TwScheduleItem::Owner>(u"Owner", &TwStructType<TwParticipant>),
        TwStructMember<&TwScheduleItem::Title>(u"Title", &GetUStringType),
        TwStructSideMember<&TwScheduleItem::extras_, &Extras::Description>(u"Description", &GetUStringType),
        TwStructMember<&TwScheduleItem::Priority>(u"Priority", &GetUInt16Type),
        TwStructMember<&TwScheduleItem::Archived>(u"Archived", &GetBoolType),
        TwStructMember<&TwScheduleItem::Participants>(u"Participants", &TwStructSequenceType<TwParticipant>),
        TwStructSideMember<&TwScheduleItem::extras_, &Extras::Attachments>(u"Attachments",
                                                                          &TwStructSequenceType<TwAttachment>),
        TwStructSideMember<&TwScheduleItem::extras_, &Extras::Links>(u"Links", &TwStructSequenceType<TwLink>),
        TwStructSideMember<&TwScheduleItem::extras_, &Extras::RelatedObjects>(
            u"RelatedObjects", &TwStructSequenceType<TwPropertySetReference>),
        TwStructSideMember<&TwScheduleItem::extras_, &Extras::Categories>(u"Categories", &GetSplitUStringType),
        TwStructSideMember<&TwScheduleItem::extras_, &Extras::References>(u"References",
                                                                         &TwStructSequenceType<TwReference>),
    };
    return kProperties;
}

void TwScheduleItem::AssignByName(const TwObject& other) {
    TwObject::AssignByName(other);
    const uint32_t version = other.GetClass()->GetVersion();
    const bool task = dynamic_cast<const TwTask*>(this) != nullptr;
    const bool event = dynamic_cast<const TwEvent*>(this) != nullptr;
    // The type comes from this object, the version from the source. For a task, version 199805046
    // goes on and 199805047 returns here; for an event, 199805047 still goes on, as its limit is
    // 199809307. An item that is neither task nor event keeps the plain copy.
    if (!(task && version < kTaskOwnerFieldsBefore) && !(event && version < kEventOwnerFieldsBefore)) return;

    TwValueHolder uidHolder;
    TwValueHolder nameHolder;
    other.GetPropertyValueByPath(binding::UString(kOwnerUidName), uidHolder);
    other.GetPropertyValueByPath(binding::UString(kOwnerNameName), nameHolder);
    binding::UString uid;
    binding::UString name;
    // An empty text is what an older object holds when it had no owner.
    const bool hasUid = ExtractUString(uidHolder, uid) && !uid.IsEmpty();
    const bool hasName = ExtractUString(nameHolder, name) && !name.IsEmpty();
    // Without a server the stored owner is still carried over as far as it
    // goes (organiser, name): stopping here would lose it for good.
    TwUserDirectory* directory = TwUserDirectory::GetCurrent();
    if (hasUid) {
        binding::UString url;
        if (directory != nullptr && directory->FindUserCalendarUrl(uid, url)) {
            Owner.ResourceUid.Set(url);
        } else {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwScheduleItem",
                            "the owner \"" + binding::Narrow(uid) + "\" of \"" + binding::Narrow(Uid) +
                                "\", stored by an older version, " +
                                (directory != nullptr ? std::string("is no user of this server")
                                                      : std::string("was read without its server")) +
                                "; the owner has no calendar URL");
        }
        // Set even when no calendar URL was found; with only a name stored, Role stays as the copy
        // left it.
        Owner.Role = TwParticipantRole::kOrganiser;
    }
    // A stored name wins over the directory's. With neither text stored the directory is asked for
    // an empty uid, and if it finds nothing Owner.Name stays as it was.
    if (hasName) {
        Owner.Name = name;
    } else if (directory != nullptr) {
        binding::UString found;
        if (directory->FindUserName(hasUid ? uid : binding::UString(), found)) Owner.Name = found;
    }
}
