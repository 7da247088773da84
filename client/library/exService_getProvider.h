// The services this library offers by implementation name: a factory for
// the caller to register under the service the name stands for, and the
// registry entries that name them. Factories serve in-process callers; no
// broker offers them to peers.
#pragma once

#include "core/protocols/XRegistryKey.h"
#include "platform/binding/service_manager.h"
#include "platform/binding/ustring.h"

// Starts the library when it is not started, then sets factory for the
// seven implementations that have one; any other name (also
// "kelvarn.schedule.CurrentDataView.V10", or another letter case) leaves it
// untouched. The process always has its own service manager, so the
// caller's manager and key are not kept. Always true.
bool exService_getProvider(const char16_t* implementationName, binding::ServiceManager::Factory* factory,
                           binding::ServiceManager* manager, XRegistryKey* key);

// Creates under key the eight entries "/<implementation>/ROX/SERVICES/<service>",
// in a fixed order, whether or not they exist; a key that cannot be made
// is skipped. Always true.
bool exService_writeRegEntry(XRegistryKey* key);
