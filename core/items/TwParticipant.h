// The owner or an invited participant of a schedule item, with its role and
// reply; the merge of replies into an item's list, typed access for holders,
// and where an item class keeps its participants.
#pragma once

#include <cstdint>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

using TwOptionalResourceUid = TwOptionalMember<binding::UString, GetUStringType>;

// Participant roles and reply states.
namespace TwParticipantRole {
constexpr uint16_t kResponsible = 1;
constexpr uint16_t kAttendee = 2;
constexpr uint16_t kOrganiser = 3;
}  // namespace TwParticipantRole

namespace TwParticipantState {
constexpr uint16_t kNeedsAction = 1;
constexpr uint16_t kAccepted = 2;
constexpr uint16_t kDeclined = 3;
constexpr uint16_t kTentative = 4;
constexpr uint16_t kCancelled = 5;
}  // namespace TwParticipantState

// Its title is its Name.
struct TwParticipant : TwStruct<TwParticipant> {
    static constexpr const char16_t* kClassName = u"TwParticipant";
    static constexpr uint32_t kClassVersion = 3;
    static constexpr const char16_t* kTitleProperty = u"Name";
    static TwStructTable<TwParticipant> Properties();

    // Participants stored before this version held a user's uid in
    // ResourceUid, not the calendar URL.
    static constexpr uint32_t kUidResourceBefore = 3;

    // The copy by name; from an older participant, also its ResourceUid
    // turned into the calendar URL of that user by the server reading it
    // (TwUserDirectory). Absent when the server has no such user; kept as
    // it is, and reported, when no server reads it.
    void AssignByName(const TwObject& other) override;

    // Members are declared in the order that packs them (the small ones
    // first, in the bytes after the TwObject header); the property table
    // gives the property order.
    uint16_t Role = TwParticipantRole::kResponsible;
    uint16_t State = TwParticipantState::kNeedsAction;
    uint8_t UpdateCalendar = 0;  // "BOOL": has a calendar on a schedule server
    binding::UString Type;
    binding::UString Address;
    binding::UString Notes;
    binding::UString Name;
    // The participant's calendar URL (or a bare mail address); absent when
    // the participant has no known calendar.
    TwOptionalResourceUid ResourceUid;
};

using TwParticipantList = TwStructList<TwParticipant>;

// The initialised class descriptor.
inline TwObjectClass* GetTwParticipantClass() { return TwParticipant::Class(); }

// Takes each source participant's reply (State and Notes) over into every
// target participant whose ResourceUid is present and exactly equal. Where
// several source entries share a ResourceUid the one nearest the front wins.
// Both lists must hold TwParticipant values; otherwise nothing changes.
void MergeParticipantReplies(TwValueList& target, const TwValueList& source);

// Typed access to holders, in the manner of TwValueHolder.h: a list of
// another element type is refused and the holder is left as it was.
void InsertParticipant(TwValueHolder& holder, const TwParticipant& value);
void InsertParticipantList(TwValueHolder& holder, const TwValueList& list);

// Offset of the member holding the class's "Participants" property; 0 when
// the class has no such property.
uint32_t GetParticipantsMemberOffset(const TwObjectClass* cls);
