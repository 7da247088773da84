// Whether a schedule server accepts changes from other servers; held inline
// in TwServerOptions as "CoreReceiveOptions".
#pragma once

#include <cstdint>

#include "core/values/TwStructClass.h"
#include "core/values/TwStruct.h"

struct TwCoreReceiveProtocolOptions : TwStruct<TwCoreReceiveProtocolOptions> {
    static constexpr const char16_t* kClassName = u"TwCoreReceiveProtocolOptions";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwCoreReceiveProtocolOptions> Properties();

    uint8_t Enable = 1;  // "BOOL"
};

// The initialised class descriptor.
inline TwObjectClass* GetTwCoreReceiveProtocolOptionsClass() { return TwCoreReceiveProtocolOptions::Class(); }
