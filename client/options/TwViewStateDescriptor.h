// What a view shows and has selected, as the scripting interface describes
// it: the Uids of the selected items and the container shown. The event and
// task views' states build on it.
#pragma once

#include <cstdint>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

struct TwViewStateDescriptor : TwStruct<TwViewStateDescriptor> {
    static constexpr const char16_t* kClassName = u"TwViewStateDescriptor";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwViewStateDescriptor> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    TwValueList SelectedUids{GetUStringType()};  // []UString
    binding::UString Container;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwViewStateDescriptorClass() { return TwViewStateDescriptor::Class(); }
