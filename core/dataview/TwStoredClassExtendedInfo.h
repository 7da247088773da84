// The default values of one class version as the format manager keeps them:
// one per property of the TwStoredClassInfo with the same Uid, in the same
// order; void where none was known.
#pragma once

#include <cstdint>

#include "core/values/TwContainerObject.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "core/values/TwValueType.h"

struct TwStoredClassExtendedInfo : TwStruct<TwStoredClassExtendedInfo, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwStoredClassExtendedInfo";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwStoredClassExtendedInfo> Properties();

    TwValueList Defaults{GetAnyType()};  // []TwAny
};

// The initialised class descriptor.
inline TwObjectClass* GetTwStoredClassExtendedInfoClass() { return TwStoredClassExtendedInfo::Class(); }
