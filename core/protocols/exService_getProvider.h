// The send-protocol implementations this library offers, by implementation
// name: a factory the caller registers with the process service manager
// under the service the name stands for, and the registry entries that name
// them.
#pragma once

#include "core/protocols/XRegistryKey.h"
#include "platform/binding/service_manager.h"
#include "platform/binding/ustring.h"

// For "kelvarn.schedule.ScheduleSendProtocol.tw.V10" sets factory to a
// single-service factory of TwCoreProtocolProvider (the service
// "kelvarn.one.schedule.ScheduleSendProtocol.schedule"); for
// "kelvarn.schedule.ScheduleSendProtocol.mailto.V10" one of
// TwProtocolProvider (the service "...ScheduleSendProtocol.mailto"). Every
// call of a factory gives the same provider until it is disposed, then a new
// one. Any other name leaves factory untouched. Always true.
bool exService_getProvider(const binding::UString& implementationName, binding::ServiceManager::Factory& factory);

// Creates under key the entry of each implementation that names its
// service ("/<implementation>/ROX/SERVICES/<service>"). Always true.
bool exService_writeRegEntry(XRegistryKey& key);
