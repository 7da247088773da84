// The handheld synchronisation settings. Port and rate come from the
// environment ("PILOTPORT", "PILOTRATE": the names the conduit's tools
// set), read at every construction; a variable that is set wins even when
// empty.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwHandheldSyncOptions : TwStruct<TwHandheldSyncOptions> {
    // The name stored in configuration files written before, kept.
    static constexpr const char16_t* kClassName = u"TwPilotHotSyncOptions";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwHandheldSyncOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    static constexpr const char* kPortVariable = "PILOTPORT";
    static constexpr const char* kRateVariable = "PILOTRATE";
    static constexpr const char* kDefaultPort = "com1";
    static constexpr const char* kDefaultRate = "19200";

    TwHandheldSyncOptions();
    TwHandheldSyncOptions(const TwHandheldSyncOptions&) = default;
    TwHandheldSyncOptions& operator=(const TwHandheldSyncOptions&) = default;

    binding::UString Port;
    binding::UString Baudrate;
    uint8_t MonitorPort = 0;  // "BOOL"
    uint16_t SyncType = 1;
    binding::UString User;
    uint32_t PcId = 0;
    uint32_t LastSync = 0;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwHandheldSyncOptionsClass() { return TwHandheldSyncOptions::Class(); }
