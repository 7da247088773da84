// The scripting services the client library offers by name: one row per
// implementation, {implementation name, service name, class record with
// creator}. Each start of the library registers them on the service manager
// and its stop withdraws them; its service provider serves its rows from
// the same table, so the two never disagree. Later scripting services
// append their rows here.
#pragma once

#include <span>

#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"

struct TwScriptingService {
    const char16_t* implementationName;
    const char16_t* serviceName;
    const binding::ClassRecord* (*classRecord)();
};

// Every scripting service, in a fixed order.
std::span<const TwScriptingService> GetScriptingServices();

// Puts each service's creator record on manager under its service name. A
// name the manager already has is left as it is; false when a name could
// not be registered.
[[nodiscard]] bool RegisterScriptingServices(binding::ServiceManager& manager);

// Takes each service's name off manager and clears the hooks the
// registration set (service maker, macro runner, template printer).
void UnregisterScriptingServices(binding::ServiceManager& manager);
