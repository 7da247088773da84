// The colour the calendar views give one category.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwViewCategoryColorObject : TwStruct<TwViewCategoryColorObject> {
    static constexpr const char16_t* kClassName = u"TwViewCategoryColorObject";
    static constexpr uint32_t kClassVersion = 199803271;
    static TwStructTable<TwViewCategoryColorObject> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    binding::UString Category;
    uint32_t Color = 0;  // the GUI library's colour value; every creator sets it
};

using TwViewCategoryColorObjectList = TwStructList<TwViewCategoryColorObject>;

// The initialised class descriptor.
inline TwObjectClass* GetTwViewCategoryColorObjectClass() { return TwViewCategoryColorObject::Class(); }
