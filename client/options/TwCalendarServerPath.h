// One configured scheduling server: its "rox://" URL (empty for the client's
// own local server), the login used there, whether the client offers its own
// data view on a port, and the calendars kept of it. Its Uid names it to
// environments and connections.
//
// Password is protected (written scrambled) and hidden (a remote wrapper
// gives no value for it and ignores writes), so neither a stream nor a peer
// sees it in clear.
#pragma once

#include <cstdint>

#include "client/options/TwCalendarOptions.h"
#include "client/options/TwNamedOptions.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwCalendarServerPath : TwStruct<TwCalendarServerPath, TwNamedOptions> {
    static constexpr const char16_t* kClassName = u"TwCalendarServerPath";
    static constexpr uint32_t kClassVersion = 2;
    static TwStructTable<TwCalendarServerPath> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    static constexpr uint16_t kDefaultSharePort = 4243;

    binding::UString Login;
    binding::UString ServerURL;  // "rox://" host ":" port; empty: the local server
    uint8_t ShareCalendar = 0;   // "BOOL"
    uint16_t SharePort = kDefaultSharePort;
    binding::UString Password;
    TwCalendarOptionsList Calendars;
};

using TwCalendarServerPathList = TwStructList<TwCalendarServerPath>;

// "rox://" host ":" port, both taken as they stand; a host with ":" (an IPv6
// address) in brackets unless it has them.
void MakeServerUrl(binding::UString& url, const binding::UString& host, const binding::UString& port);
// The inverse of MakeServerUrl: drops the first six characters whatever they
// are; the host runs to the first ":" (or the end), the port is the rest; a
// host in brackets ("[::1]:7117") runs to the "]" and is given without them.
// A URL of six characters or fewer gives both empty.
void SplitServerUrl(const binding::UString& url, binding::UString& host, binding::UString& port);

// The initialised class descriptor.
inline TwObjectClass* GetTwCalendarServerPathClass() { return TwCalendarServerPath::Class(); }
