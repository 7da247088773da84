#include "client/library/InitClientLibrary.h"

#include "client/library/StartClientLibrary.h"
#include "client/library/TwDesktopDisposeListener.h"
#include "client/session/TwClientFolders.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/gui/desktop/desktop_service.h"
#include "platform/osl/mutex.h"

namespace {

bool gInitialized = false;

}  // namespace

void InitClientLibrary() {
    if (gInitialized) return;
    // Set first: calls made while the start runs return at once. The toolkit
    // keeps no per-library extension context, so there is none to make here.
    gInitialized = true;
    StartClientLibrary();
    if (IsNoDesktopMode()) return;
    const binding::Reference<binding::XInterface> desktop =
        binding::ServiceManager::Instance().CreateInstance(binding::UString(desktop::kDesktopService));
    const auto component = binding::QueryInterfaceAs<binding::XComponent>(desktop.get(), binding::keys::kXComponent);
    if (component) component->addEventListener(binding::Reference<binding::XEventListener>(new TwDesktopDisposeListener()));
}

bool IsClientLibraryInitialized() { return gInitialized; }

void ExitClientLibrary() {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    if (!gInitialized) return;
    StopClientLibrary();
    gInitialized = false;
}
