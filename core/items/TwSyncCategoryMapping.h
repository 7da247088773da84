// Which handheld to-do category goes with which category name. The core
// only registers the handheld synchronisation records.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwSyncCategoryMapping : TwStruct<TwSyncCategoryMapping> {
    static constexpr const char16_t* kClassName = u"TwSyncCategoryMapping";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwSyncCategoryMapping> Properties();

    uint16_t Uid = 0;           // the handheld category
    binding::UString Category;  // the category name on the schedule side
};

// The initialised class descriptor.
inline TwObjectClass* GetTwSyncCategoryMappingClass() { return TwSyncCategoryMapping::Class(); }
