// The columns of a list, as the scripting interface describes them.
#pragma once

#include <cstdint>

#include "client/options/TwColumnDescriptor.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwStyleDescriptor : TwStruct<TwStyleDescriptor> {
    static constexpr const char16_t* kClassName = u"TwStyleDescriptor";
    static constexpr uint32_t kClassVersion = 199902121;
    static TwStructTable<TwStyleDescriptor> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    TwColumnDescriptorList Columns;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwStyleDescriptorClass() { return TwStyleDescriptor::Class(); }
