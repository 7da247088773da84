// A list of category colours.
#pragma once

#include <cstdint>

#include "client/options/TwViewCategoryColorObject.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwViewCategoryColorList : TwStruct<TwViewCategoryColorList> {
    static constexpr const char16_t* kClassName = u"TwViewCategoryColorList";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwViewCategoryColorList> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwViewCategoryColorObjectList CategoriesAndColors;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwViewCategoryColorListClass() { return TwViewCategoryColorList::Class(); }
