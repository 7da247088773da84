// A property named by text, with its handle once resolved against a class.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwPropertyName : TwStruct<TwPropertyName> {
    static constexpr const char16_t* kClassName = u"TwPropertyName";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPropertyName> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    int16_t handle = -1;  // not a property; -1 until resolved
    binding::UString PropertyName;
};

using TwPropertyNameList = TwStructList<TwPropertyName>;

// The initialised class descriptor.
inline TwObjectClass* GetTwPropertyNameClass() { return TwPropertyName::Class(); }
