// Never written; its class version is the format version of the format
// manager's record store, and its definition record marks a store as being
// of that format.
#pragma once

#include <cstdint>

#include "core/values/TwStructClass.h"
#include "core/values/TwStruct.h"

struct TwVersionClass : TwStruct<TwVersionClass> {
    static constexpr const char16_t* kClassName = u"TwVersionClass";
    static constexpr uint32_t kClassVersion = 4;
    static TwStructTable<TwVersionClass> Properties();

    uint32_t Version = 0;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwVersionClassClass() { return TwVersionClass::Class(); }
