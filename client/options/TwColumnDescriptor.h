// One column of a list as the scripting interface describes it: the
// property shown, its title, its width, whether it stays in place and
// whether its value is shown as text.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwColumnDescriptor : TwStruct<TwColumnDescriptor> {
    static constexpr const char16_t* kClassName = u"TwColumnDescriptor";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwColumnDescriptor> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    uint8_t Fixed = 0;       // "BOOL"
    uint8_t ShowAsText = 0;  // "BOOL"
    uint32_t Width = 0;
    binding::UString PropertyName;
    binding::UString Header;
};

using TwColumnDescriptorList = TwStructList<TwColumnDescriptor>;

// The initialised class descriptor.
inline TwObjectClass* GetTwColumnDescriptorClass() { return TwColumnDescriptor::Class(); }
