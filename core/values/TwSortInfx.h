// One sort or grouping key.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwSortInfx : TwStruct<TwSortInfx> {
    static constexpr const char16_t* kClassName = u"TwSortInfx";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSortInfx> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    binding::UString PropertyName;
    uint8_t Ascending = 1;  // "BOOL"
};

using TwSortInfxList = TwStructList<TwSortInfx>;

// The initialised class descriptor.
inline TwObjectClass* GetTwSortInfxClass() { return TwSortInfx::Class(); }
