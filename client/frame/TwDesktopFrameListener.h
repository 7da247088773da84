// Watches a task window's desktop frame and clears the task window's
// reference to it when the frame is disposed. It holds itself from its
// construction until Detach; the frame holds it while it is registered.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/desktop/desktop_frame.h"

class TwDesktopFrameListener final : public binding::RemoteObject, public binding::XEventListener {
public:
    // frame: the task window's reference, which must live until Detach.
    explicit TwDesktopFrameListener(binding::Reference<desktop::XFrame>* frame);

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    // Under the GUI's global lock: leaves the frame and clears the reference.
    void disposing(const binding::EventObject& event) override;
    // Stops watching and lets go of its hold on itself.
    void Detach();

private:
    binding::Reference<desktop::XFrame>* frame_;  // null when there is nothing to watch
    binding::Reference<TwDesktopFrameListener> self_;
};
