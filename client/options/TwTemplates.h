// The option templates of a configuration or of an environment: named task
// and event filters and styles that a view can select. The list of a kind is
// the property named after the kind followed by "OptionsTemplates".
#pragma once

#include <cstdint>

#include "client/options/TwEventFilterOptions.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwTaskFilterOptions.h"
#include "client/options/TwTaskStyleOptions.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"

struct TwTemplates : TwStruct<TwTemplates> {
    static constexpr const char16_t* kClassName = u"TwTemplates";
    static constexpr uint32_t kClassVersion = 199901211;
    static TwStructTable<TwTemplates> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwStructList<TwTaskFilterOptions> TaskFilterOptionsTemplates;
    TwStructList<TwEventFilterOptions> EventFilterOptionsTemplates;
    TwStructList<TwTaskStyleOptions> TaskStyleOptionsTemplates;
    TwStructList<TwEventStyleOptions> EventStyleOptionsTemplates;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwTemplatesClass() { return TwTemplates::Class(); }
