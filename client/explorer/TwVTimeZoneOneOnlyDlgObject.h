// The record of the views' time-zone dialog (form 338, whose list box binds
// it by name): one time zone. Lives for one run of the dialog.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwVTimeZoneOneOnlyDlgObject : TwStruct<TwVTimeZoneOneOnlyDlgObject> {
    static constexpr const char16_t* kClassName = u"TwVTimeZoneOneOnlyDlgObject";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwVTimeZoneOneOnlyDlgObject> Properties();

    binding::UString TimeZoneUid;  // "UString"
};

// The class descriptor, initialised on first use.
inline TwObjectClass* GetTwVTimeZoneOneOnlyDlgObjectClass() { return TwVTimeZoneOneOnlyDlgObject::Class(); }
