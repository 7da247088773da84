// The parts a schedule item holds: participants (the owner and the invited),
// reminders, attachments, links, typed references, references to other
// stored objects and recurrence rules. None has a parent class; they live
// inside items (rules also inside time-zone periods) as inline members or
// list entries, never on their own in a container.
#pragma once

#include <cstdint>
#include <span>

#include "core/values/TwDuration.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "core/values/TwValueType.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

using TwOptionalDate = TwOptionalMember<tools::Date, GetDateType>;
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

// A reference to one stored object.
struct TwPropertySetReference : TwStruct<TwPropertySetReference> {
    static constexpr const char16_t* kClassName = u"TwPropertySetReference";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPropertySetReference> Properties();

    binding::UString Uid;        // the referenced object
    binding::UString URL;        // the server or calendar holding it
    binding::UString Container;  // its container
    binding::UString UserUid;    // the user through whom it is reached
};

// The owner or an invited participant of an item; its title is its Name.
struct TwParticipant : TwStruct<TwParticipant> {
    static constexpr const char16_t* kClassName = u"TwParticipant";
    static constexpr uint32_t kClassVersion = 3;
    static constexpr const char16_t* kTitleProperty = u"Name";
    static TwStructTable<TwParticipant> Properties();

    uint8_t UpdateCalendar = 0;  // "BOOL": has a calendar on a schedule server
    binding::UString Type;
    binding::UString Address;
    binding::UString Notes;
    binding::UString Name;
    uint16_t Role = TwParticipantRole::kResponsible;
    uint16_t State = TwParticipantState::kNeedsAction;
    // The participant's calendar URL (or a bare mail address); absent when
    // the participant has no known calendar.
    TwOptionalResourceUid ResourceUid;
};

// One recurrence rule.
struct TwRecurrency : TwStruct<TwRecurrency> {
    static constexpr const char16_t* kClassName = u"TwRecurrency";
    static constexpr uint32_t kClassVersion = 199805051;
    static TwStructTable<TwRecurrency> Properties();

    // What the rule means (TwRecurrencyRules.cpp). Date-times are in the
    // item's own zone; lists of occurrences hold DateTime values.
    // The start of the period from which a walk toward target begins.
    tools::DateTime GetFirstPeriodStart(const tools::DateTime& start, const tools::DateTime& target) const;
    void AdvancePeriod(tools::DateTime& periodStart) const;
    // Appends occurrence unless its date is invalid or excepted.
    void AddOccurrence(const tools::DateTime& occurrence, TwValueList& list) const;
    void AddOccurrencesInPeriod(const tools::DateTime& periodStart, const tools::DateTime& from,
                                const tools::DateTime& to, TwValueList& list) const;
    // Appends the occurrences in [max(start, from), to] in ascending order,
    // stopping between periods once the list holds maxCount entries.
    void GetOccurrences(const tools::DateTime& start, const tools::DateTime& from, const tools::DateTime& to,
                        TwValueList& list, uint16_t maxCount) const;
    bool GetNextOccurrence(const tools::DateTime& start, const tools::DateTime& from, tools::DateTime& out,
                           bool inclusive) const;
    bool GetPreviousOccurrence(const tools::DateTime& start, const tools::DateTime& at, tools::DateTime& out,
                               bool inclusive) const;
    // True when the rule started at start still has an occurrence within
    // EndDate (at once, out untouched, when there is no EndDate).
    bool HasOccurrenceFrom(const tools::DateTime& start, tools::DateTime& out) const;
    // True when an occurrence lasting as long as the item contains dateTime.
    bool CoversDateTime(const tools::DateTime& dateTime, const tools::DateTime& itemStart,
                        const tools::DateTime& itemEnd) const;
    // Adapts the rule so that it follows an item moved to newStart.
    void MoveStartDate(const tools::DateTime& oldStart, const tools::DateTime& newStart);

    uint16_t Type = 1;  // 1 daily, 2 weekly, 3 monthly, 4, 20, 21 yearly
    uint16_t Frequency = 1;
    uint8_t OnlyWeekDays = 0;  // "BOOL"
    uint8_t ByWeekDay = 0;     // "BOOL"
    TwValueList WeekDays{GetUInt16Type()};  // []UINT16, 1 Monday to 7 Sunday
    TwOptionalDate EndDate;                 // absent: no end
    TwValueList Exceptions{GetDateType()};  // []Date
    uint16_t DayOfMonth = 1;
    uint16_t Month = 1;
    uint16_t WeekDay = 1;
    uint16_t WeekNumber = 1;  // 1 to 4, 5 or more the last
};

// What a reminder does, a bit set.
namespace TwReminderType {
constexpr uint16_t kWindow = 0x1;
constexpr uint16_t kSound = 0x2;
constexpr uint16_t kMail = 0x4;
}  // namespace TwReminderType

struct TwAttachment : TwStruct<TwAttachment> {
    static constexpr const char16_t* kClassName = u"TwAttachment";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwAttachment> Properties();

    binding::UString MimeType;
    binding::UString Name;
    binding::UString ContentUid;
};

struct TwLink : TwStruct<TwLink> {
    static constexpr const char16_t* kClassName = u"TwLink";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwLink> Properties();

    binding::UString Name;
    binding::UString URL;
};

struct TwReminder : TwStruct<TwReminder> {
    static constexpr const char16_t* kClassName = u"TwReminder";
    static constexpr uint32_t kClassVersion = 199804211;
    static TwStructTable<TwReminder> Properties();

    uint16_t Type = TwReminderType::kWindow;
    TwDuration Offset;        // from the item's start
    binding::UString Action;  // sound file or mail address
};

struct TwReference : TwStruct<TwReference> {
    static constexpr const char16_t* kClassName = u"TwReference";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwReference> Properties();

    binding::UString Type;
    binding::UString Name;
    binding::UString URL;
};

using TwParticipantList = TwStructList<TwParticipant>;
using TwRecurrencyList = TwStructList<TwRecurrency>;
using TwAttachmentList = TwStructList<TwAttachment>;
using TwLinkList = TwStructList<TwLink>;
using TwReminderList = TwStructList<TwReminder>;
using TwReferenceList = TwStructList<TwReference>;
using TwPropertySetReferenceList = TwStructList<TwPropertySetReference>;

// Takes each source participant's reply (State and Notes) over into every
// target participant whose ResourceUid is present and exactly equal. Where
// several source entries share a ResourceUid the one nearest the front wins.
// Both lists must hold TwParticipant values; otherwise nothing changes.
void MergeParticipantReplies(TwValueList& target, const TwValueList& source);

// The initialised class descriptors.
inline TwObjectClass* GetTwPropertySetReferenceClass() { return TwPropertySetReference::Class(); }
inline TwObjectClass* GetTwParticipantClass() { return TwParticipant::Class(); }
inline TwObjectClass* GetTwRecurrencyClass() { return TwRecurrency::Class(); }
inline TwObjectClass* GetTwAttachmentClass() { return TwAttachment::Class(); }
inline TwObjectClass* GetTwLinkClass() { return TwLink::Class(); }
inline TwObjectClass* GetTwReminderClass() { return TwReminder::Class(); }
inline TwObjectClass* GetTwReferenceClass() { return TwReference::Class(); }

// Typed access to holders for the item parts' values, in the manner of
// TwTypedAccess.h: a list of another element type is refused and the holder
// (or out) is left as it was.
void InsertParticipant(TwValueHolder& holder, const TwParticipant& value);
void InsertParticipantList(TwValueHolder& holder, const TwValueList& list);
void InsertRecurrencyList(TwValueHolder& holder, const TwValueList& list);
void InsertReminderList(TwValueHolder& holder, const TwValueList& list);
// out must be a list of TwReminder values.
bool ExtractReminderList(const TwValueHolder& holder, TwValueList& out);

// Offset of the member holding the class's "Participants" or "Links"
// property; 0 when the class has no such property.
uint32_t GetParticipantsMemberOffset(const TwObjectClass* cls);
uint32_t GetLinksMemberOffset(const TwObjectClass* cls);
