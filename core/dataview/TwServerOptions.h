// The settings of a schedule server: one registered object class that holds
// an options object per send or receive protocol and four scalar settings.
// The server stores the object, hands it to clients by property and applies it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

// How the server passes changes on to participants by mail.
struct TwEMailSendProtocolOptions : TwStruct<TwEMailSendProtocolOptions> {
    static constexpr const char16_t* kClassName = u"TwEMailSendProtocolOptions";
    static constexpr uint32_t kClassVersion = 2;
    static TwStructTable<TwEMailSendProtocolOptions> Properties();

    uint8_t Enable = 1;  // "BOOL"
    uint16_t ChangeCollectTimeout = 30;
    binding::UString ServerName;
};

// How the server passes changes on to participants on other servers.
struct TwCoreSendProtocolOptions : TwStruct<TwCoreSendProtocolOptions> {
    static constexpr const char16_t* kClassName = u"TwCoreSendProtocolOptions";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwCoreSendProtocolOptions> Properties();

    uint8_t Enable = 1;  // "BOOL"
    uint16_t RetryTimeout = 3600;
    uint16_t NumberOfRetries = 24;
};

// Whether the server accepts changes from other servers.
struct TwCoreReceiveProtocolOptions : TwStruct<TwCoreReceiveProtocolOptions> {
    static constexpr const char16_t* kClassName = u"TwCoreReceiveProtocolOptions";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwCoreReceiveProtocolOptions> Properties();

    uint8_t Enable = 1;  // "BOOL"
};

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

// The initialised class descriptors.
inline TwObjectClass* GetTwEMailSendProtocolOptionsClass() { return TwEMailSendProtocolOptions::Class(); }
inline TwObjectClass* GetTwCoreSendProtocolOptionsClass() { return TwCoreSendProtocolOptions::Class(); }
inline TwObjectClass* GetTwCoreReceiveProtocolOptionsClass() { return TwCoreReceiveProtocolOptions::Class(); }
inline TwObjectClass* GetTwServerOptionsClass() { return TwServerOptions::Class(); }

// Limits of what a client may set (stored options are not re-checked).
inline constexpr uint16_t kTwMaxCoreThreads = 64;
inline constexpr int32_t kTwMaxOptionPathLength = 4095;
inline constexpr int32_t kTwMaxServerNameLength = 255;

// Whether options a client wants to set are fit to be applied. On false,
// why (when given) names the first field at fault and what is wrong with it.
bool ValidateServerOptions(const TwServerOptions& options, std::string* why);
