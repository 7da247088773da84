// One day with something planned, as a busy-days query returns it: the day
// as text (YYYYMMDD) and at 00:00, and the titles and uids (or occurrence
// ids) of its events, at the same positions. Not stored.
#pragma once

#include <cstdint>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwBusyDayInfx : TwStruct<TwBusyDayInfx> {
    static constexpr const char16_t* kClassName = u"TwBusyDayInfx";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwBusyDayInfx> Properties();

    binding::UString Uid;  // the date word as decimal text
    tools::DateTime Date;  // the day at 00:00
    TwValueList Titles{GetUStringType()};  // []UString, in order of arrival
    TwValueList Uids{GetUStringType()};    // []UString, beside Titles
};

// The initialised class descriptor.
inline TwObjectClass* GetTwBusyDayInfxClass() { return TwBusyDayInfx::Class(); }
