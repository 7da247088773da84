/*
 * Answers queries for the event listener interface and turns the desktop's disposing event into
 * the library's exit.
 */
#include "client/library/TwDesktopDisposeListener.h"

#include "client/library/InitClientLibrary.h"

bool TwDesktopDisposeListener::queryInterface(binding::InterfaceKey key,
                                              binding::Reference<binding::XInterface>& out) {
    if (key == binding::keys::kXEventListener) {
        // The cast picks the XEventListener base, the interface that was asked for.
        out = binding::Reference<binding::XInterface>(static_cast<binding::XEventListener*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void TwDesktopDisposeListener::disposing(const binding::EventObject&) { ExitClientLibrary(); }
