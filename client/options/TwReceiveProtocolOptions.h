// Receiving of vCalendar messages: the mail in-boxes read and whether the
// receiver runs at all.
#pragma once

#include <cstdint>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"

struct TwReceiveProtocolOptions : TwStruct<TwReceiveProtocolOptions> {
    static constexpr const char16_t* kClassName = u"TwReceiveProtocolOptions";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwReceiveProtocolOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwValueList Intrays{GetUStringType()};  // []UString
    uint8_t Enable = 0;                     // "BOOL"
};

// The initialised class descriptor.
inline TwObjectClass* GetTwReceiveProtocolOptionsClass() { return TwReceiveProtocolOptions::Class(); }
