// A schedule item: the common base of appointments (TwEvent) and to-dos
// (TwTask), both kept in storage-backed containers, with its owner,
// participants, attachments, links and references.
#pragma once

#include <cstdint>

#include "core/items/TwAttachment.h"
#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwPropertySetReference.h"
#include "core/items/TwReference.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructSide.h"
#include "platform/binding/ustring.h"

// Visibility class of an item.
namespace TwAccessLevel {
constexpr uint16_t kPrivate = 1;
constexpr uint16_t kPublic = 2;
constexpr uint16_t kConfidential = 3;
}  // namespace TwAccessLevel

// What a scheduling message that carries an item asks (the Method of its
// protocol forms).
namespace TwMethod {
constexpr uint16_t kRequest = 1;
constexpr uint16_t kReply = 2;
constexpr uint16_t kCancel = 3;
}  // namespace TwMethod

struct TwScheduleItem : TwStruct<TwScheduleItem, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwScheduleItem";
    static constexpr uint32_t kClassVersion = 6;
    static TwStructTable<TwScheduleItem> Properties();

    // Tasks stored before this version, and events before the next, kept
    // their owner as the two texts OwnerUid and OwnerName.
    static constexpr uint32_t kTaskOwnerFieldsBefore = 199805047;
    static constexpr uint32_t kEventOwnerFieldsBefore = 199809307;

    // The copy by name; from a task or event of a version that kept those
    // texts, also the Owner participant made of them: the organiser, with
    // the user's calendar URL and name from the server reading it
    // (TwUserDirectory). What cannot be resolved is reported, not dropped
    // without a word.
    void AssignByName(const TwObject& other) override;

    // The members most items leave at their defaults, kept apart so that
    // such an item does not pay for them (TwStructSide.h). Their properties
    // keep their names, types, defaults and handles.
    struct Extras {
        binding::UString Type;  // no meaning to the core
        binding::UString Description;
        binding::UString Categories;  // "TwSplitUString": several names in one text
        TwAttachmentList Attachments;
        TwLinkList Links;
        TwPropertySetReferenceList RelatedObjects;
        TwReferenceList References;
    };
    // The extras to read: the defaults while none was written.
    const Extras& Extra() const { return extras_.Get(); }
    // The extras to change.
    Extras& EditExtra() { return extras_.Edit(); }
    // Whether the item has its own extras (after a write or a read of one).
    bool HasExtras() const { return extras_.IsMade(); }

    // Members are declared in the order that packs them; the property table
    // gives the property order.
    uint32_t OwnerVersion = 0;  // the owner's change counter
    uint16_t Priority = 1;
    uint16_t AccessLevel = TwAccessLevel::kPublic;  // per user
    binding::UString TimeZoneUid;  // the TwTimeZone of the item's date-times
    TwParticipant Owner;           // the organiser
    binding::UString Title;
    TwParticipantList Participants;

private:
    TwStructSide<Extras> extras_;

public:
    uint8_t Archived = 0;  // "BOOL"; last, so a derived class may use the padding after it
};

// The initialised class descriptor.
inline TwObjectClass* GetTwScheduleItemClass() { return TwScheduleItem::Class(); }
