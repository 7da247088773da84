// Schedule items: the common base of appointments (TwEvent) and to-dos
// (TwTask), both kept in storage-backed containers, and their protocol forms
// (TwProtocolEvent, TwProtocolTask), which add the Method of the scheduling
// message that carries the item.
#pragma once

#include <cstdint>
#include <span>

#include "core/items/TwItemParts.h"
#include "core/values/TwContainerObject.h"

// Visibility class of an item.
namespace TwAccessLevel {
constexpr uint16_t kPrivate = 1;
constexpr uint16_t kPublic = 2;
constexpr uint16_t kConfidential = 3;
}  // namespace TwAccessLevel

// How an event's time counts for free/busy.
namespace TwBusyType {
constexpr uint16_t kFree = 1;
constexpr uint16_t kTentative = 2;
constexpr uint16_t kBusy = 3;
constexpr uint16_t kOutOfOffice = 4;
}  // namespace TwBusyType

namespace TwTaskState {
constexpr uint16_t kNotStarted = 1;
constexpr uint16_t kInProgress = 2;
constexpr uint16_t kCompleted = 3;
constexpr uint16_t kWaiting = 4;
constexpr uint16_t kDeferred = 5;
}  // namespace TwTaskState

// What a scheduling message asks.
namespace TwMethod {
constexpr uint16_t kRequest = 1;
constexpr uint16_t kReply = 2;
constexpr uint16_t kCancel = 3;
}  // namespace TwMethod

struct TwScheduleItem : TwStruct<TwScheduleItem, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwScheduleItem";
    static constexpr uint32_t kClassVersion = 6;
    static TwStructTable<TwScheduleItem> Properties();

    uint32_t OwnerVersion = 0;      // the owner's change counter
    binding::UString TimeZoneUid;   // the TwTimeZone of the item's date-times
    binding::UString Type;          // no meaning to the core
    TwParticipant Owner;            // the organiser
    binding::UString Title;
    binding::UString Description;
    uint16_t Priority = 1;
    uint16_t AccessLevel = TwAccessLevel::kPublic;  // per user
    uint8_t Archived = 0;                           // "BOOL"
    TwParticipantList Participants;
    TwAttachmentList Attachments;
    TwLinkList Links;
    TwPropertySetReferenceList RelatedObjects;
    binding::UString Categories;  // "TwSplitUString": several names in one text
    TwReferenceList References;
};

struct TwEvent : TwStruct<TwEvent, TwScheduleItem> {
    static constexpr const char16_t* kClassName = u"TwEvent";
    static constexpr uint32_t kClassVersion = 199809301;
    static TwStructTable<TwEvent> Properties();

    uint8_t DayEvent = 0;  // "BOOL": whole-day event
    tools::DateTime StartDate;
    tools::DateTime EndDate;
    uint16_t BusyType = TwBusyType::kBusy;
    binding::UString Location;
    TwReminderList Reminders;  // per user
    TwRecurrencyList Recurrencies;
};

struct TwTask : TwStruct<TwTask, TwScheduleItem> {
    static constexpr const char16_t* kClassName = u"TwTask";
    static constexpr uint32_t kClassVersion = 199805041;
    static TwStructTable<TwTask> Properties();

    uint16_t TaskState = TwTaskState::kNotStarted;
    uint16_t CompletionPercentage = 0;  // 0 to 100
    TwOptionalDate StartDate;
    TwOptionalDate DueDate;
    TwOptionalDate CompletionDate;
    TwOptionalDate CloseDate;
};

struct TwProtocolEvent : TwStruct<TwProtocolEvent, TwEvent> {
    static constexpr const char16_t* kClassName = u"TwProtocolEvent";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwProtocolEvent> Properties();

    uint16_t Method = TwMethod::kRequest;
};

struct TwProtocolTask : TwStruct<TwProtocolTask, TwTask> {
    static constexpr const char16_t* kClassName = u"TwProtocolTask";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwProtocolTask> Properties();

    uint16_t Method = TwMethod::kRequest;
};

// The initialised class descriptors.
inline TwObjectClass* GetTwScheduleItemClass() { return TwScheduleItem::Class(); }
inline TwObjectClass* GetTwEventClass() { return TwEvent::Class(); }
inline TwObjectClass* GetTwProtocolEventClass() { return TwProtocolEvent::Class(); }
inline TwObjectClass* GetTwTaskClass() { return TwTask::Class(); }
inline TwObjectClass* GetTwProtocolTaskClass() { return TwProtocolTask::Class(); }
