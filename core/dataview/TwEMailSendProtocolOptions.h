// How a schedule server passes changes on to participants by mail; held
// inline in TwServerOptions as "EMailSendOptions".
#pragma once

#include <cstdint>

#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "core/values/TwStruct.h"

struct TwEMailSendProtocolOptions : TwStruct<TwEMailSendProtocolOptions> {
    static constexpr const char16_t* kClassName = u"TwEMailSendProtocolOptions";
    static constexpr uint32_t kClassVersion = 2;
    static TwStructTable<TwEMailSendProtocolOptions> Properties();

    uint8_t Enable = 1;  // "BOOL"
    uint16_t ChangeCollectTimeout = 30;
    binding::UString ServerName;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwEMailSendProtocolOptionsClass() { return TwEMailSendProtocolOptions::Class(); }
