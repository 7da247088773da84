// A list of view dates.
#pragma once

#include <cstdint>

#include "client/options/TwViewDateObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwViewDateList : TwStruct<TwViewDateList> {
    static constexpr const char16_t* kClassName = u"TwViewDateList";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwViewDateList> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwViewDateObjectList Dates;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwViewDateListClass() { return TwViewDateList::Class(); }
