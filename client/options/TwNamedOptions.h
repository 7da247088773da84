// The root of the named option records (server paths, environments, filters,
// styles): a display name, the Uid that identifies the record everywhere, and
// whether the dialogs may change it. Every construction makes a new Uid; a
// copy or a read takes the source's.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwNamedOptions : TwStruct<TwNamedOptions> {
    static constexpr const char16_t* kClassName = u"TwNamedOptions";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwNamedOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwNamedOptions();
    TwNamedOptions(const TwNamedOptions&) = default;
    TwNamedOptions& operator=(const TwNamedOptions&) = default;

    binding::UString Name;
    binding::UString Uid;
    uint8_t Modifiable = 1;  // "BOOL"
};

// The initialised class descriptor.
inline TwObjectClass* GetTwNamedOptionsClass() { return TwNamedOptions::Class(); }
