// A reminder of a schedule item: what it does, its offset from the item's
// start, and its sound file or mail address; typed access to holders for
// lists of reminders.
#pragma once

#include <cstdint>

#include "core/values/TwDuration.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

// What a reminder does, a bit set.
namespace TwReminderType {
constexpr uint16_t kWindow = 0x1;
constexpr uint16_t kSound = 0x2;
constexpr uint16_t kMail = 0x4;
}  // namespace TwReminderType

struct TwReminder : TwStruct<TwReminder> {
    static constexpr const char16_t* kClassName = u"TwReminder";
    static constexpr uint32_t kClassVersion = 199804211;
    static TwStructTable<TwReminder> Properties();

    uint16_t Type = TwReminderType::kWindow;
    TwDuration Offset;        // from the item's start
    binding::UString Action;  // sound file or mail address
};

using TwReminderList = TwStructList<TwReminder>;

// The initialised class descriptor.
inline TwObjectClass* GetTwReminderClass() { return TwReminder::Class(); }

// Typed access to holders, in the manner of TwValueHolder.h: a list of
// another element type is refused and the holder (or out) is left as it was.
void InsertReminderList(TwValueHolder& holder, const TwValueList& list);
// out must be a list of TwReminder values.
bool ExtractReminderList(const TwValueHolder& holder, TwValueList& out);
