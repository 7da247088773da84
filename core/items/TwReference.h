// A typed, named reference from a schedule item to a URL.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwReference : TwStruct<TwReference> {
    static constexpr const char16_t* kClassName = u"TwReference";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwReference> Properties();

    binding::UString Type;
    binding::UString Name;
    binding::UString URL;
};

using TwReferenceList = TwStructList<TwReference>;

// The initialised class descriptor.
inline TwObjectClass* GetTwReferenceClass() { return TwReference::Class(); }
