// The record of the day view's time-zone dialog (form 314, whose controls
// bind these properties by name): the user's own zone, the second zone of
// the ruler, and whether the ruler shows it. Lives for one run of the
// dialog.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwVTimeZoneDlgObject : TwStruct<TwVTimeZoneDlgObject> {
    static constexpr const char16_t* kClassName = u"TwVTimeZoneDlgObject";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwVTimeZoneDlgObject> Properties();

    static constexpr const char16_t* kOwnZone = u"TimeZoneUid";
    static constexpr const char16_t* kSecondZone = u"TimeZoneUid_Add";
    static constexpr const char16_t* kShowSecond = u"AddTimeZone_Check";

    binding::UString TimeZoneUid;      // "UString"
    binding::UString TimeZoneUid_Add;  // "UString"
    uint8_t AddTimeZone_Check = 0;     // "BOOL"
};

// The class descriptor, initialised on first use.
inline TwObjectClass* GetTwVTimeZoneDlgObjectClass() { return TwVTimeZoneDlgObject::Class(); }
