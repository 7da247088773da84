// One to-do category of a handheld, as the synchronisation program keeps it.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwSyncHHCategory : TwStruct<TwSyncHHCategory> {
    static constexpr const char16_t* kClassName = u"TwSyncHHCategory";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSyncHHCategory> Properties();

    binding::UString Category;
    uint16_t Uid = 0;
    uint16_t HHUid = 0;  // the handheld's own unique id
};

// The initialised class descriptor.
inline TwObjectClass* GetTwSyncHHCategoryClass() { return TwSyncHHCategory::Class(); }
