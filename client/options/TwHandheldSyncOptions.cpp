/*
 * Fills the port and rate of a new record from the process environment, falling back to the
 * built-in defaults, and describes the record's properties for its registered class.
 */
#include "client/options/TwHandheldSyncOptions.h"

#include <array>
#include <cstdlib>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

binding::UString FromEnvironment(const char* variable, const char* fallback) {
    // The result belongs to the C runtime and may change with a later environment call, so it is
    // turned into a string of its own at once.
    const char* value = std::getenv(variable);
    return binding::Wide(value != nullptr ? value : fallback);
}

}  // namespace

// Only this constructor reads the environment; a copy takes the port and rate of its source, even
// if the variables have changed since.
TwHandheldSyncOptions::TwHandheldSyncOptions()
    : Port(FromEnvironment(kPortVariable, kDefaultPort)), Baudrate(FromEnvironment(kRateVariable, kDefaultRate)) {}

TwStructTable<TwHandheldSyncOptions> TwHandheldSyncOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwHandheldSyncOptions::Port>(u"Port", &GetUStringType),
        TwStructMember<&TwHandheldSyncOptions::Baudrate>(u"Baudrate", &GetUStringType),
        TwStructMember<&TwHandheldSyncOptions::MonitorPort>(u"MonitorPort", &GetBoolType),
        TwStructMember<&TwHandheldSyncOptions::SyncType>(u"SyncType", &GetUInt16Type),
        TwStructMember<&TwHandheldSyncOptions::User>(u"User", &GetUStringType),
        TwStructMember<&TwHandheldSyncOptions::PcId>(u"PcId", &GetUInt32Type),
        TwStructMember<&TwHandheldSyncOptions::LastSync>(u"LastSync", &GetUInt32Type),
    };
    return kProperties;
}

TwObjectClass* TwHandheldSyncOptions::StaticDescriptor() {
    return GetRegisteredOptionClass<TwHandheldSyncOptions>();
}
