// One entry of a query result: an object and what happened to it (Type: 1
// removed, 2 added, 3 changed, 4 end of the initial result, 5 reset).
#pragma once

#include <cstdint>

#include "core/values/TwPropertyValue.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

struct TwPropertySetUpdate : TwStruct<TwPropertySetUpdate> {
    static constexpr const char16_t* kClassName = u"TwPropertySetUpdate";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPropertySetUpdate> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    binding::UString Uid;
    TwPropertyValueList Values;
    uint16_t Type = 0;
};

using TwPropertySetUpdateList = TwStructList<TwPropertySetUpdate>;

// The initialised class descriptor.
inline TwObjectClass* GetTwPropertySetUpdateClass() { return TwPropertySetUpdate::Class(); }
