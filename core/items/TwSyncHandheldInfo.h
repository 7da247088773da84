// What a handheld reports to the synchronisation program: its to-do
// categories.
#pragma once

#include <cstdint>

#include "core/items/TwSyncHHCategory.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"

struct TwSyncHandheldInfo : TwStruct<TwSyncHandheldInfo> {
    // The name stored calendars hold, kept.
    static constexpr const char16_t* kClassName = u"TwSyncPilotInfo";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSyncHandheldInfo> Properties();

    TwStructList<TwSyncHHCategory> HHTodoCategories;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwSyncHandheldInfoClass() { return TwSyncHandheldInfo::Class(); }
