// One date of a calendar view, YYYYMMDD.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"

struct TwViewDateObject : TwStruct<TwViewDateObject> {
    static constexpr const char16_t* kClassName = u"TwViewDateObject";
    static constexpr uint32_t kClassVersion = 199805211;
    static TwStructTable<TwViewDateObject> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    uint32_t Date = 0;  // every creator sets it
};

using TwViewDateObjectList = TwStructList<TwViewDateObject>;

// The initialised class descriptor.
inline TwObjectClass* GetTwViewDateObjectClass() { return TwViewDateObject::Class(); }
