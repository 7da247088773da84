// The current view settings of an environment: the Uid of the active filter
// and style of each kind with the copies of them as edited, the search
// settings, the combined view's panes, the small calendar and the inspector.
#pragma once

#include <cstdint>

#include "client/options/TwComboViewOptions.h"
#include "client/options/TwEventFilterOptions.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "client/options/TwTaskFilterOptions.h"
#include "client/options/TwTaskStyleOptions.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwRunningOptions : TwStruct<TwRunningOptions> {
    static constexpr const char16_t* kClassName = u"TwRunningOptions";
    static constexpr uint32_t kClassVersion = 199901261;
    static TwStructTable<TwRunningOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    binding::UString TaskFilter;  // Uid of the active template of each kind
    TwTaskFilterOptions TaskFilterOptions;
    binding::UString TaskStyle;
    TwTaskStyleOptions TaskStyleOptions;
    binding::UString EventFilter;
    TwEventFilterOptions EventFilterOptions;
    binding::UString EventStyle;
    TwEventStyleOptions EventStyleOptions;
    TwTaskFilterOptions TaskSearchOptions;
    TwEventFilterOptions EventSearchOptions;
    TwComboViewOptions CombinedViewOptions;
    TwSmallCalendarOptions SmallCalendarOptions;
    uint8_t InspectorVisible = 0;  // "BOOL"
    uint8_t InspectorDocked = 0;   // "BOOL"
    // The form pane's height as the user left it. 0 (not a fixed 140 pixels)
    // until the user moves the split: till then the pane fits its form,
    // which 140 pixels would cut off.
    uint16_t InspectorHeight = 0;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwRunningOptionsClass() { return TwRunningOptions::Class(); }
