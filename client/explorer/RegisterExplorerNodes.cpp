/*
 * Makes the explorer's node classes creatable by service name. One constant table drives both
 * directions: registration walks it to add a content factory per class, and unregistration walks
 * it again to take the same names off.
 */
#include "client/explorer/RegisterExplorerNodes.h"

#include <array>

#include "client/explorer/TwExplorerContentProperties.h"
#include "client/explorer/TwFolderExplorerComponent.h"
#include "client/explorer/TwRootExplorerComponent.h"
#include "client/explorer/TwServerExplorerComponent.h"
#include "client/explorer/TwServersExplorerComponent.h"
#include "client/explorer/TwUserExplorerComponent.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/desktop/explorer_content.h"

namespace {

// The table is the single list of node classes; a new class needs its entry here and the array
// size raised.
const std::array<TwExplorerNodeClass, 5> kClasses{{
    {u"TwRootExplorerComponent", &TwRootExplorerComponent::GetStaticClassInfo},
    {u"TwFolderExplorerComponent", &TwFolderExplorerComponent::GetStaticClassInfo},
    {u"TwUserExplorerComponent", &TwUserExplorerComponent::GetStaticClassInfo},
    {u"TwServerExplorerComponent", &TwServerExplorerComponent::GetStaticClassInfo},
    {u"TwServersExplorerComponent", &TwServersExplorerComponent::GetStaticClassInfo},
}};

}  // namespace

std::span<const TwExplorerNodeClass> GetExplorerNodeClasses() { return kClasses; }

// Registering and unregistering both build the name here, so the two agree. The prefix ends in a
// dot, so the class name follows directly.
binding::UString GetExplorerServiceName(const TwExplorerNodeClass& nodeClass) {
    return binding::UString(kExplorerServicePrefix) + binding::UString(nodeClass.name);
}

void RegisterExplorerNodes() {
    GetTwExplorerContentPropertiesClass();
    for (const TwExplorerNodeClass& nodeClass : kClasses) {
        (void)desktop::RegisterContentFactory(GetExplorerServiceName(nodeClass), nodeClass.classRecord);
    }
}

void UnregisterExplorerNodes() {
    for (const TwExplorerNodeClass& nodeClass : kClasses) {
        (void)binding::ServiceManager::Instance().Unregister(GetExplorerServiceName(nodeClass));
    }
}
