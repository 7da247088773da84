// The handheld synchronisation settings. Port and rate come from the
// environment ("PILOTPORT", "PILOTRATE"), read at every construction; a
// variable that is set wins even when empty.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwPilotHotSyncOptions : TwStruct<TwPilotHotSyncOptions> {
    static constexpr const char16_t* kClassName = u"TwPilotHotSyncOptions";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwPilotHotSyncOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    static constexpr const char* kPortVariable = "PILOTPORT";
    static constexpr const char* kRateVariable = "PILOTRATE";
    static constexpr const char* kDefaultPort = "com1";
    static constexpr const char* kDefaultRate = "19200";

    TwPilotHotSyncOptions();
    TwPilotHotSyncOptions(const TwPilotHotSyncOptions&) = default;
    TwPilotHotSyncOptions& operator=(const TwPilotHotSyncOptions&) = default;

    binding::UString Port;
    binding::UString Baudrate;
    uint8_t MonitorPort = 0;  // "BOOL"
    uint16_t SyncType = 1;
    binding::UString User;
    uint32_t PcId = 0;
    uint32_t LastSync = 0;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwPilotHotSyncOptionsClass() { return TwPilotHotSyncOptions::Class(); }
