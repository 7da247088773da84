// One entry of a query result: an object and what happened to it, or one
// change a client sends (Type, named below and nowhere else).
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

    // The kinds of Type.
    static constexpr uint16_t kRemove = 1;
    static constexpr uint16_t kInsert = 2;
    static constexpr uint16_t kUpdate = 3;
    static constexpr uint16_t kEndOfResult = 4;
    static constexpr uint16_t kReset = 5;

    binding::UString Uid;
    TwPropertyValueList Values;
    uint16_t Type = 0;
};

using TwPropertySetUpdateList = TwStructList<TwPropertySetUpdate>;

// The initialised class descriptor.
inline TwObjectClass* GetTwPropertySetUpdateClass() { return TwPropertySetUpdate::Class(); }
