/*
 * Connects the scripting classes to the rest of the client, both as named services on a service
 * manager and as hooks in TwHookRegistry. One constant table drives registration, withdrawal and
 * the list handed to callers, so a new row reaches all three. The hooks belong to the one shared
 * registry, not to the manager passed in.
 */
#include "client/scripting/RegisterScriptingServices.h"

#include <array>

#include "client/scripting/TwDeleteFilterMacros.h"
#include "client/scripting/TwEventTranslator.h"
#include "client/scripting/TwHolidayImport.h"
#include "client/scripting/TwMacroRegistry.h"
#include "client/scripting/TwManager.h"
#include "client/scripting/TwStandardTemplates.h"
#include "client/scripting/TwTemplatePrinter.h"
#include "client/scripting/TwTemplateWizard.h"
#include "client/scripting/TwService.h"
#include "client/session/TwHookRegistry.h"
#include "client/scripting/TwStringTranslator.h"
#include "client/scripting/TwTaskTranslator.h"
#include "platform/binding/ustring.h"

namespace {

constexpr std::array kServices{
    TwScriptingService{TwStringTranslator::kImplementationName, TwStringTranslator::kServiceName,
                       &TwStringTranslator::StaticClassRecord},
    TwScriptingService{TwTaskTranslator::kImplementationName, TwTaskTranslator::kServiceName,
                       &TwTaskTranslator::StaticClassRecord},
    TwScriptingService{TwEventTranslator::kImplementationName, TwEventTranslator::kServiceName,
                       &TwEventTranslator::StaticClassRecord},
    TwScriptingService{TwManager::kImplementationName, TwManager::kServiceName, &TwManager::StaticClassRecord},
};

}  // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const TwScriptingService> GetScriptingServices() { return kServices; }

bool RegisterScriptingServices(binding::ServiceManager& manager) {
    // The session's data objects write vCalendar text through a service.
    TwHookRegistry::Get().SetServiceMaker([](const binding::Reference<XRemoteScheduleDataView>& view) {
        // The local reference keeps the new service alive until the returned one holds it. The
        // cast names the base through which the service is handed out as an XInterface.
        const binding::Reference<TwService> service = tools::Make<TwService>(view);
        return binding::Reference<binding::XInterface>(static_cast<objmodel::XServiceTimeZone*>(service.get()));
    });
    // Macro addresses the lower layers load run here.
    TwHookRegistry::Get().SetMacroRunner(
        [](const binding::UString& address, const binding::UString&, int32_t, const std::vector<binding::NamedValue>&) {
            (void)TwMacroRegistry::Get().Run(address);
        });
    TwStandardTemplates::Register();
    TwTemplateWizard::Register();
    TwDeleteFilterMacros::Register();
    // Templates loaded "AsTemplate" print here.
    TwTemplatePrinter::Register();
    TwHolidayImport::Register();
    bool registered = true;
    for (const TwScriptingService& service : kServices) {
        const binding::UString name(service.serviceName);
        // A name already present counts as success, so registering twice on one manager still
        // returns true.
        if (manager.Has(name)) continue;
        // A failure is remembered but does not stop the loop, so the remaining services are still
        // offered.
        if (!manager.RegisterClass(name, service.classRecord())) registered = false;
    }
    return registered;
}

void UnregisterScriptingServices(binding::ServiceManager& manager) {
    // The result is ignored, so a name that cannot be withdrawn keeps neither the other names nor
    // the hooks from being cleared.
    for (const TwScriptingService& service : kServices) (void)manager.Unregister(binding::UString(service.serviceName));
    TwHookRegistry::Get().SetServiceMaker(nullptr);
    TwHookRegistry::Get().SetMacroRunner(nullptr);
    TwHookRegistry::Get().SetTemplatePrinter(nullptr);
}
