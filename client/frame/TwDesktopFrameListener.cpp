/*
 * Watches a desktop frame for the holder of a reference to it and empties that reference when the
 * frame goes away. The listener keeps itself alive through self_, so its holder must call Detach
 * to end it.
 */
#include "client/frame/TwDesktopFrameListener.h"

#include <utility>

#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

namespace {

binding::Reference<binding::XComponent> ComponentOf(const binding::Reference<desktop::XFrame>& frame) {
    return binding::QueryInterfaceAs<binding::XComponent>(frame.get(), binding::keys::kXComponent);
}

}  // namespace

// The caller's reference is kept by address and must stay in place until disposing or Detach. With
// a null pointer, or a frame without the component interface, nothing is watched, but Detach is
// still needed to drop self_.
TwDesktopFrameListener::TwDesktopFrameListener(binding::Reference<desktop::XFrame>* frame)
    : frame_(nullptr), self_(this) {
    if (frame == nullptr) return;
    if (const auto component = ComponentOf(*frame)) {
        frame_ = frame;
        component->addEventListener(binding::Reference<binding::XEventListener>(this));
    }
}

bool TwDesktopFrameListener::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == binding::keys::kXEventListener) {
        out = binding::Reference<binding::XInterface>(static_cast<binding::XEventListener*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void TwDesktopFrameListener::disposing(const binding::EventObject&) {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    // Already disposed or never attached: a second call does nothing.
    if (frame_ == nullptr) return;
    if (const auto component = ComponentOf(*frame_)) {
        component->removeEventListener(binding::Reference<binding::XEventListener>(this));
        *frame_ = binding::Reference<desktop::XFrame>();
    }
    frame_ = nullptr;
}

// Takes the same path as a dying frame, so the watched reference is emptied here too.
void TwDesktopFrameListener::Detach() {
    disposing(binding::EventObject{});
    frame_ = nullptr;
    // The last thing done: it may end this object.
    const binding::Reference<TwDesktopFrameListener> hold = std::move(self_);
}
