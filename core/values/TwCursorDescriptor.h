// A cursor over one container, as the client asks for it.
#pragma once

#include <cstdint>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

struct TwCursorDescriptor : TwStruct<TwCursorDescriptor> {
    static constexpr const char16_t* kClassName = u"TwCursorDescriptor";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwCursorDescriptor> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    binding::UString ContainerType;
    TwOptionalUString ContainerName;
    TwOptionalUString ContainerUid;
    TwSortInfxList Sorting;
    TwSortInfxList Grouping;
    TwPropertyQueryList Filter;
    TwValueList PropertyNames{GetUStringType()};  // []UString
    uint16_t Flags = 2;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwCursorDescriptorClass() { return TwCursorDescriptor::Class(); }
