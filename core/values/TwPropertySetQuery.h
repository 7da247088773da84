// A filter made of terms; Type says how they combine.
#pragma once

#include <cstdint>

#include "core/values/TwPropertyQuery.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"

struct TwPropertySetQuery : TwStruct<TwPropertySetQuery> {
    static constexpr const char16_t* kClassName = u"TwPropertySetQuery";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPropertySetQuery> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    uint16_t Type = 2;
    TwPropertyQueryList Query;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwPropertySetQueryClass() { return TwPropertySetQuery::Class(); }
