// An event view's filter: the filter's settings and terms, under its own
// class name and version.
#pragma once

#include <cstdint>

#include "client/options/TwFilterOptions.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwEventFilterOptions : TwStruct<TwEventFilterOptions, TwFilterOptions> {
    static constexpr const char16_t* kClassName = u"TwEventFilterOptions";
    static constexpr uint32_t kClassVersion = 199901211;
    static TwStructTable<TwEventFilterOptions> Properties();  // none of its own
    static TwObjectClass* StaticDescriptor();  // held by the option class registry
};

// The initialised class descriptor.
inline TwObjectClass* GetTwEventFilterOptionsClass() { return TwEventFilterOptions::Class(); }
