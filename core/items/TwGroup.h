// A named group of a schedule server.
#pragma once

#include <cstdint>

#include "core/values/TwContainerObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwGroup : TwStruct<TwGroup, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwGroup";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwGroup> Properties();

    binding::UString Name;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwGroupClass() { return TwGroup::Class(); }
