// A named value.
#pragma once

#include <cstdint>

#include "core/values/TwPropertyName.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueHolder.h"

// Pairs a holder for a value of whatever type with what TwPropertyName already provides. The
// parent is named only as a template argument of TwStruct, so the property table here covers Value
// alone, and its entry uses the any type.
struct TwPropertyValue : TwStruct<TwPropertyValue, TwPropertyName> {
    static constexpr const char16_t* kClassName = u"TwPropertyValue";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPropertyValue> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    TwValueHolder Value;
};

using TwPropertyValueList = TwStructList<TwPropertyValue>;

// The initialised class descriptor.
inline TwObjectClass* GetTwPropertyValueClass() { return TwPropertyValue::Class(); }
