/*
 * Fills the handheld settings from the process environment and describes them to the class
 * registry. The constructor reads port and rate through one helper, which falls back to a fixed
 * text for each.
 */
#include "client/options/TwPilotHotSyncOptions.h"

#include <array>
#include <cstdlib>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

// The fallback is used only when getenv gives null, that is, when the variable is not set: without
// PILOTRATE the rate is "19200".
binding::UString FromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return binding::Wide(value != nullptr ? value : fallback);
}

}  // namespace

// The rate is kept as text, just like the port. The defaulted copy operations do not come here, so
// a copy keeps its source's values even if the environment has changed since.
TwPilotHotSyncOptions::TwPilotHotSyncOptions()
    : Port(FromEnvironment(kPortVariable, kDefaultPort)), Baudrate(FromEnvironment(kRateVariable, kDefaultRate)) {}

TwStructTable<TwPilotHotSyncOptions> TwPilotHotSyncOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwPilotHotSyncOptions::Port>(u"Port", &GetUStringType),
        TwStructMember<&TwPilotHotSyncOptions::Baudrate>(u"Baudrate", &GetUStringType),
        TwStructMember<&TwPilotHotSyncOptions::MonitorPort>(u"MonitorPort", &GetBoolType),
        TwStructMember<&TwPilotHotSyncOptions::SyncType>(u"SyncType", &GetUInt16Type),
        TwStructMember<&TwPilotHotSyncOptions::User>(u"User", &GetUStringType),
        TwStructMember<&TwPilotHotSyncOptions::PcId>(u"PcId", &GetUInt32Type),
        TwStructMember<&TwPilotHotSyncOptions::LastSync>(u"LastSync", &GetUInt32Type),
    };
    return kProperties;
}

TwObjectClass* TwPilotHotSyncOptions::StaticDescriptor() {
    return GetRegisteredOptionClass<TwPilotHotSyncOptions>();
}
