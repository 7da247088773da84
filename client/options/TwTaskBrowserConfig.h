// The task list's layout: a marker column, a completion mark and the title
// shown; dates, state, categories and the rest hidden.
#pragma once

#include <cstdint>

#include "client/options/TwBrowserConfig.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwTaskBrowserConfig : TwStruct<TwTaskBrowserConfig, TwBrowserConfig> {
    static constexpr const char16_t* kClassName = u"TwTaskBrowserConfig";
    static constexpr uint32_t kClassVersion = 199809281;
    static TwStructTable<TwTaskBrowserConfig> Properties();  // none of its own
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    // String resources of the titles of the marker and the two mark columns.
    static constexpr uint16_t kMarkerTitle = 626;
    static constexpr uint16_t kCompletedTitle = 315;
    static constexpr uint16_t kClosedTitle = 320;

    TwTaskBrowserConfig();
};

// The initialised class descriptor.
inline TwObjectClass* GetTwTaskBrowserConfigClass() { return TwTaskBrowserConfig::Class(); }
