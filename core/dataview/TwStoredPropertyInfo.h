// One property of a class definition the format manager keeps: its type
// name, flags and name, in handle order within its TwStoredClassInfo.
#pragma once

#include <cstdint>

#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"
#include "core/values/TwStruct.h"

struct TwStoredPropertyInfo : TwStruct<TwStoredPropertyInfo> {
    static constexpr const char16_t* kClassName = u"TwStoredPropertyInfo";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwStoredPropertyInfo> Properties();

    binding::UString TypeName;
    uint16_t Flags = 0;  // the low 16 bits of the property's flag word
    binding::UString PropertyName;
    TwValueHolder Default;  // not stored: the defaults live in TwStoredClassExtendedInfo
};

// The initialised class descriptor.
inline TwObjectClass* GetTwStoredPropertyInfoClass() { return TwStoredPropertyInfo::Class(); }
