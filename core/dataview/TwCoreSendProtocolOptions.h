// How a schedule server passes changes on to participants on other servers;
// held inline in TwServerOptions as "CoreSendOptions".
#pragma once

#include <cstdint>

#include "core/values/TwStructClass.h"
#include "core/values/TwStruct.h"

struct TwCoreSendProtocolOptions : TwStruct<TwCoreSendProtocolOptions> {
    static constexpr const char16_t* kClassName = u"TwCoreSendProtocolOptions";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwCoreSendProtocolOptions> Properties();

    uint8_t Enable = 1;  // "BOOL"
    uint16_t RetryTimeout = 3600;
    uint16_t NumberOfRetries = 24;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwCoreSendProtocolOptionsClass() { return TwCoreSendProtocolOptions::Class(); }
