// Hears the desktop's end and stops the library then (ExitClientLibrary).
#pragma once

#include "platform/binding/remote_object.h"

class TwDesktopDisposeListener final : public binding::RemoteObject, public binding::XEventListener {
public:
    TwDesktopDisposeListener() = default;

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    void disposing(const binding::EventObject& event) override;
};
