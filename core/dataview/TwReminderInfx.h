// One alarm due in a reminders window: the reminder (type, offset, action),
// when it fires and whose it is. Uid is the item's uid or occurrence id, "|"
// and, for every reminder but the item's first, one character whose code is
// the reminder's index in the item's list. Not stored.
#pragma once

#include <cstdint>

#include "core/items/TwReminder.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwReminderInfx : TwStruct<TwReminderInfx, TwReminder> {
    static constexpr const char16_t* kClassName = u"TwReminderInfx";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwReminderInfx> Properties();

    binding::UString Uid;
    tools::DateTime AlarmDate;  // the item's start plus Offset, in the view's zone
};

// The initialised class descriptor.
inline TwObjectClass* GetTwReminderInfxClass() { return TwReminderInfx::Class(); }
