// What a task view shows: the selection and container of a view state,
// under its own class name and version.
#pragma once

#include <cstdint>

#include "client/options/TwViewStateDescriptor.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwTaskViewStateDescriptor : TwStruct<TwTaskViewStateDescriptor, TwViewStateDescriptor> {
    static constexpr const char16_t* kClassName = u"TwTaskViewStateDescriptor";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwTaskViewStateDescriptor> Properties();  // none of its own
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry
};

// The initialised class descriptor.
inline TwObjectClass* GetTwTaskViewStateDescriptorClass() { return TwTaskViewStateDescriptor::Class(); }
