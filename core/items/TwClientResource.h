// The client's record of a user, with the access mode it was read under.
#pragma once

#include <cstdint>

#include "core/items/TwResource.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwClientResource : TwStruct<TwClientResource, TwResource> {
    static constexpr const char16_t* kClassName = u"TwClientResource";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwClientResource> Properties();

    uint16_t AccessMode = 0;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwClientResourceClass() { return TwClientResource::Class(); }
