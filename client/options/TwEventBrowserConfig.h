// The event list's layout: a marker column, title, start, end and categories
// shown; the rest hidden; sorted by start.
#pragma once

#include <cstdint>

#include "client/options/TwBrowserConfig.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwEventBrowserConfig : TwStruct<TwEventBrowserConfig, TwBrowserConfig> {
    static constexpr const char16_t* kClassName = u"TwEventBrowserConfig";
    static constexpr uint32_t kClassVersion = 199812121;
    static TwStructTable<TwEventBrowserConfig> Properties();  // none of its own
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    // String resource of the marker column's title.
    static constexpr uint16_t kMarkerTitle = 626;

    TwEventBrowserConfig();
};

// The initialised class descriptor.
inline TwObjectClass* GetTwEventBrowserConfigClass() { return TwEventBrowserConfig::Class(); }
