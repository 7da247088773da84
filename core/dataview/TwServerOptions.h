// The settings of a schedule server: one registered object class that holds
// an options object per send or receive protocol (each a class of its own)
// and four scalar settings, and the check of options a client sets. The
// server stores the object, hands it to clients by property and applies it.
#pragma once

#include <cstdint>
#include <string>

#include "core/dataview/TwCoreReceiveProtocolOptions.h"
#include "core/dataview/TwCoreSendProtocolOptions.h"
#include "core/dataview/TwEMailSendProtocolOptions.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

// The whole option record of a server; the protocol options are held inline,
// so "EMailSendOptions.ServerName" reaches the mail server's name by path.
struct TwServerOptions : TwStruct<TwServerOptions> {
    static constexpr const char16_t* kClassName = u"TwServerOptions";
    static constexpr uint32_t kClassVersion = 4;
    static TwStructTable<TwServerOptions> Properties();

    static constexpr uint16_t kDefaultNumberCoreThreads = 5;

    TwEMailSendProtocolOptions EMailSendOptions;
    TwCoreSendProtocolOptions CoreSendOptions;
    TwCoreReceiveProtocolOptions CoreReceiveOptions;
    binding::UString DataDirectory;
    binding::UString ConfigDirectory;
    uint16_t NumberCoreThreads = kDefaultNumberCoreThreads;
    binding::UString TemplateDirectory;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwServerOptionsClass() { return TwServerOptions::Class(); }

// Limits of what a client may set (stored options are not re-checked).
inline constexpr uint16_t kTwMaxCoreThreads = 64;
inline constexpr int32_t kTwMaxOptionPathLength = 4095;
inline constexpr int32_t kTwMaxServerNameLength = 255;

// Whether options a client wants to set are fit to be applied. On false,
// why (when given) names the first field at fault and what is wrong with it.
bool ValidateServerOptions(const TwServerOptions& options, std::string* why);
