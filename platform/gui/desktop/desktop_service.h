// The desktop as a process service: the host registers one desktop under
// kDesktopService; the client library finds it there and listens for its
// end. Ending the desktop disposes it, so every listener hears disposing
// once, and takes the service away again.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"

namespace desktop {

inline constexpr char16_t kDesktopService[] = u"kelvarn.one.frame.Desktop";

class Desktop final : public binding::RemoteObject {
public:
    // Makes the desktop and registers it as the service; false when a
    // desktop is registered already.
    [[nodiscard]] static bool Start();
    // Disposes the registered desktop (listeners told) and unregisters it;
    // nothing when there is none.
    static void End();
    // The registered desktop, or empty.
    static binding::Reference<Desktop> Get();

private:
    Desktop() = default;
};

}  // namespace desktop
