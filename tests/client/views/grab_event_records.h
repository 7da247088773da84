/*
 * Turns a short table of events into the update list a data view receives while loading. Records
 * makes one insert record for each Item, in the given order, passes its properties through Value
 * to be appended by name, and ends the list with a load-complete record.
 */
#pragma once

// Event records as a calendar server sends them, for the views' grab
// programs.

#include <cstdint>
#include <initializer_list>

#include "client/session/TwClientDataView.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwReminder.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

namespace grab_records {

// The text pointers are not owned and have to stay valid until Records returns, as string literals
// do. The last three fields may be left out.
struct Item {
    const char16_t* uid;
    const char16_t* title;
    tools::DateTime start;
    tools::DateTime end;
    bool allDay;
    uint16_t busyType;
    const char16_t* categories = u"";
    bool reminder = false;
    bool recurring = false;
};

inline void Value(TwPropertySetUpdate& record, const char16_t* name, const TwValueHolder& value) {
    AppendPropertyValue(record.Values, binding::UString(name), value);
}

inline TwPropertySetUpdateList Records(std::initializer_list<Item> items) {
    TwPropertySetUpdateList list;
    for (const Item& item : items) {
        TwPropertySetUpdate* record = list.Append();
        record->Type = TwClientDataView::kInsert;
        record->Uid = item.uid;
        // One holder is refilled before each Value call, so fill and append have to stay paired.
        TwValueHolder value;
        InsertUString(value, binding::UString(item.uid));
        Value(*record, u"Uid", value);
        InsertUInt16(value, 0x107);
        Value(*record, u"AccessMode", value);
        InsertUString(value, binding::UString(item.title));
        Value(*record, u"Title", value);
        InsertDateTime(value, item.start);
        Value(*record, u"StartDate", value);
        InsertDateTime(value, item.end);
        Value(*record, u"EndDate", value);
        InsertBool(value, item.allDay);
        Value(*record, u"DayEvent", value);
        InsertUInt16(value, item.busyType);
        Value(*record, u"BusyType", value);
        // Sent under the split-string type rather than as plain text, with several names written
        // like "Customer,Team"; an empty text is sent too.
        const binding::UString categories(item.categories);
        value.CreateCopy(&categories, GetSplitUStringType());
        Value(*record, u"Categories", value);
        // Without the flag the property is absent, not an empty list; with it the list holds one
        // default reminder.
        if (item.reminder) {
            TwReminderList reminders;
            (void)reminders.Append();
            value.CreateCopy(&reminders, TwStructSequenceType<TwReminder>());
            Value(*record, u"Reminders", value);
        }
        if (item.recurring) {
            TwRecurrencyList rules;
            (void)rules.Append();
            value.CreateCopy(&rules, TwStructSequenceType<TwRecurrency>());
            Value(*record, u"Recurrencies", value);
        }
    }
    // Added even when there are no items, so an empty table gives a list of one record.
    list.Append()->Type = TwClientDataView::kLoadComplete;
    return list;
}

}  // namespace grab_records
