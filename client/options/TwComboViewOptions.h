// The panes and sizes of the combined view. The record is built on a named
// record (Name, Uid and Modifiable, made and copied like any named record's),
// but its class has no parent: its schema holds its own six properties only,
// so those three are never streamed, compared or copied by name, and a read
// keeps the record's own Uid.
#pragma once

#include <cstdint>

#include "client/options/TwNamedOptions.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

// Bits of Visibility: the panes shown.
namespace TwComboViewPane {
constexpr uint16_t kTasks = 1;
constexpr uint16_t kEvents = 2;
constexpr uint16_t kCalendar = 4;
constexpr uint16_t kAddressBook = 8;
constexpr uint16_t kItemSearch = 16;
}  // namespace TwComboViewPane

struct TwComboViewOptions : TwStruct<TwComboViewOptions, TwNamedOptions> {
    // The record derives from TwNamedOptions, the class from none.
    using ParentStruct = void;
    static constexpr const char16_t* kClassName = u"TwComboViewOptions";
    static constexpr uint32_t kClassVersion = 199901211;
    static TwStructTable<TwComboViewOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    uint16_t Visibility = TwComboViewPane::kTasks | TwComboViewPane::kEvents | TwComboViewPane::kCalendar;
    uint16_t WhichEventView = 0;  // 0 day, 1 week, 2 month, 3 multiday, 4 multiweek, 5 event list
    uint16_t CalendarWidth = 0;   // 0 until the view first stores the calendar's size
    uint16_t CalendarHeight = 0;
    uint16_t AddressbookHeight = 100;
    uint16_t ItemSearchHeight = 150;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwComboViewOptionsClass() { return TwComboViewOptions::Class(); }
