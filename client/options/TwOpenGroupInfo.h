// A group that a list browser shows opened: the value that defines it and
// its grouping level.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueHolder.h"

struct TwOpenGroupInfo : TwStruct<TwOpenGroupInfo> {
    static constexpr const char16_t* kClassName = u"TwOpenGroupInfo";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwOpenGroupInfo> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwValueHolder GroupValue;  // "TwAny"
    uint16_t Level = 0;
};

using TwOpenGroupInfoList = TwStructList<TwOpenGroupInfo>;

// The initialised class descriptor.
inline TwObjectClass* GetTwOpenGroupInfoClass() { return TwOpenGroupInfo::Class(); }
