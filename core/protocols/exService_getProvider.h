// The send-protocol implementations this library offers, by implementation
// name: a factory the caller registers with the process service manager
// under the service the name stands for.
#pragma once

#include "platform/binding/service_manager.h"
#include "platform/binding/ustring.h"

// For "kelvarn.schedule.ScheduleSendProtocol.mailto.V10" sets factory to a
// single-service factory of TwProtocolProvider (the service
// "kelvarn.one.schedule.ScheduleSendProtocol.mailto"): every call gives the
// same provider until it is disposed, then a new one. Any other name leaves
// factory untouched. Always true.
bool exService_getProvider(const binding::UString& implementationName, binding::ServiceManager::Factory& factory);
