// The description of one property of a class.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"

struct TwPropertyInfx : TwStruct<TwPropertyInfx> {
    static constexpr const char16_t* kClassName = u"TwPropertyInfx";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPropertyInfx> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    binding::UString PropertyName;
    binding::UString Type;  // the name of the property's type
    uint16_t Flags = 0;
    TwValueHolder Default;
};

using TwPropertyInfxList = TwStructList<TwPropertyInfx>;

// The initialised class descriptor.
inline TwObjectClass* GetTwPropertyInfxClass() { return TwPropertyInfx::Class(); }
