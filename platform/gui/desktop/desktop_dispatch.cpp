/*
 * Supplies the interface keys of the dispatch objects and their status listeners, each parsed from
 * its text on first use and then kept, and the identity test for two interface pointers.
 */
#include "platform/gui/desktop/desktop_dispatch.h"

namespace desktop {

namespace {

binding::InterfaceKey KeyOfText(std::string_view text) {
    return binding::KeyOf(*binding::InterfaceId::Parse(text));
}

}  // namespace

binding::InterfaceKey DispatchKey() {
    static const binding::InterfaceKey key = KeyOfText("{6C1F3A20-0B54-11D2-9E71-0060B0E4D310}");
    return key;
}

binding::InterfaceKey StatusListenerKey() {
    static const binding::InterfaceKey key = KeyOfText("{6C1F3A21-0B54-11D2-9E71-0060B0E4D310}");
    return key;
}

bool IsSameObject(binding::XInterface* a, binding::XInterface* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    // Pointers to different parts of one object can differ, so the root interfaces are compared
    // instead.
    return binding::QueryInterface(a, binding::keys::kXInterface).get() ==
           binding::QueryInterface(b, binding::keys::kXInterface).get();
}

}  // namespace desktop
