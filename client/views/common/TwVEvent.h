// The record a calendar view loads per event: the thirteen properties the
// views show and change, in the order the item cache requests them, and
// FirstPiece, the first layout piece that shows the event in a view (not a
// property: set by the view while it lays out, copied by Assign).
#pragma once

#include <cstdint>

#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwReminder.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwEventPiece;

struct TwVEvent : TwStruct<TwVEvent> {
    static constexpr const char16_t* kClassName = u"TwVEvent";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwVEvent> Properties();

    // The descriptor after its one-time initialisation; the views hand it
    // to the item cache as the item class.
    static TwObjectClass* GetClassDescriptor() { return Class(); }

    binding::UString Uid;
    binding::UString Title;
    tools::DateTime StartDate = tools::DateTime::Now();
    tools::DateTime EndDate = StartDate;
    uint8_t Participating = 0;  // "BOOL"
    uint8_t DayEvent = 0;       // "BOOL"
    uint16_t BusyType = 0;
    uint16_t AccessMode = 0;
    binding::UString Categories;  // "TwSplitUString"
    TwReminderList Reminders;
    TwRecurrencyList Recurrencies;
    TwLinkList Links;
    TwParticipantList Participants;

    TwEventPiece* FirstPiece = nullptr;  // not owned: the view's
};

// The property names of the thirteen members in member order, null-ended.
extern const char16_t* const kTwVEventPropertyNames[];

// Registers the record's class with the type registry; the library start
// calls it once.
void RegisterViewClasses();
