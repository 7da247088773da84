// A named task style: the task and participant list layouts and the detail
// page the item form last showed, which lives for one run only (never
// streamed; Assign copies it).
#pragma once

#include <cstdint>

#include "client/options/TwNamedOptions.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "client/options/TwTaskBrowserConfig.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwTaskStyleOptions : TwStruct<TwTaskStyleOptions, TwNamedOptions> {
    static constexpr const char16_t* kClassName = u"TwTaskStyleOptions";
    static constexpr uint32_t kClassVersion = 199812121;
    static TwStructTable<TwTaskStyleOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwTaskBrowserConfig TaskBrowserConfig;
    TwParticipantBrowserConfig TaskParticipantBrowserConfig;
    uint16_t DetailsPage = 0;  // not stored
};

// The initialised class descriptor.
inline TwObjectClass* GetTwTaskStyleOptionsClass() { return TwTaskStyleOptions::Class(); }
