// A whole view configuration as the scripting interface describes it: the
// task and event queries, the task and event columns, and the name, Uid,
// server path and kind of the configuration.
#pragma once

#include <cstdint>

#include "client/options/TwStyleDescriptor.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwUIConfiguration : TwStruct<TwUIConfiguration> {
    static constexpr const char16_t* kClassName = u"TwUIConfiguration";
    static constexpr uint32_t kClassVersion = 199902122;
    static TwStructTable<TwUIConfiguration> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    TwCursorDescriptor TaskCursorDescriptor;
    TwCursorDescriptor EventCursorDescriptor;
    TwStyleDescriptor TaskStyleDescriptor;
    TwStyleDescriptor EventStyleDescriptor;
    binding::UString Type;
    binding::UString Name;
    binding::UString Uid;
    binding::UString ServerPathUid;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwUIConfigurationClass() { return TwUIConfiguration::Class(); }
