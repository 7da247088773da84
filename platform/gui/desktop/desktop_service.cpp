#include "platform/gui/desktop/desktop_service.h"

#include <mutex>

#include "platform/binding/service_manager.h"

namespace desktop {

namespace {

std::mutex gLock;
binding::Reference<Desktop> gDesktop;  // guarded by gLock

}  // namespace

bool Desktop::Start() {
    const std::lock_guard hold(gLock);
    if (gDesktop) return false;
    const binding::UString name(kDesktopService);
    // The service answers the one desktop, never a new one.
    if (!binding::ServiceManager::Instance().Register(name, [] { return binding::Reference<binding::XInterface>(Get().get()); }))
        return false;
    gDesktop = binding::Reference<Desktop>(new Desktop());
    return true;
}

void Desktop::End() {
    binding::Reference<Desktop> ending;
    {
        const std::lock_guard hold(gLock);
        ending = std::move(gDesktop);
        gDesktop = binding::Reference<Desktop>();
        if (ending) (void)binding::ServiceManager::Instance().Unregister(binding::UString(kDesktopService));
    }
    // Listeners run without the lock: they may look the service up again.
    if (ending) ending->dispose();
}

binding::Reference<Desktop> Desktop::Get() {
    const std::lock_guard hold(gLock);
    return gDesktop;
}

}  // namespace desktop
