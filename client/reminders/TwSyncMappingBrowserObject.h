// One row of the handheld dialog's mapping list: a calendar category and the
// handheld category it maps to.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwBrowserConfig;

struct TwSyncMappingBrowserObject : TwStruct<TwSyncMappingBrowserObject> {
    static constexpr const char16_t* kClassName = u"TwSyncMappingBrowserObject";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSyncMappingBrowserObject> Properties();

    // The list's layout: the two texts side by side, sized to fit, neither
    // sortable (the rows keep the order of the mappings).
    static void FillConfiguration(TwBrowserConfig& config);

    binding::UString PCCategory;
    binding::UString HHCategory;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwSyncMappingBrowserObjectClass() { return TwSyncMappingBrowserObject::Class(); }
