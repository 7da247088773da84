/*
 * Stands between the desktop's dispatch interface and one dispatcher. Registrations go through a
 * forwarder per desktop listener, which the dispatcher knows by raw pointer, so a forwarder is
 * withdrawn there before it is freed. The remote operations take the global lock before they test
 * dispatcher_, which DisposeListeners sets to null for good.
 */
#include "client/frame/TwDesktopDispatchAdapter.h"

#include "client/frame/TwDesktopDispatchable.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

using binding::Reference;

TwDesktopDispatchAdapter::~TwDesktopDispatchAdapter() = default;

bool TwDesktopDispatchAdapter::queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) {
    if (key == desktop::DispatchKey()) {
        out = Reference<binding::XInterface>(static_cast<desktop::XDispatch*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void TwDesktopDispatchAdapter::dispatch(const desktop::Url& url, const binding::Sequence&) {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    if (dispatcher_ != nullptr) dispatcher_->Execute(url.Complete);
}

// A listener registered for several URLs shares one forwarder, whose count covers them together.
// Forwarders are held by pointer, so the addresses the dispatcher keeps stay valid when the vector
// grows.
TwDesktopStatusForwarder* TwDesktopDispatchAdapter::FindForwarder(const Reference<desktop::XStatusListener>& listener) {
    if (TwDesktopStatusForwarder* found = Existing(listener.get())) return found;
    forwarders_.push_back(std::make_unique<TwDesktopStatusForwarder>(listener, this));
    return forwarders_.back().get();
}

// Compares by object identity rather than by pointer, as one listener may be reached through
// different interface pointers.
TwDesktopStatusForwarder* TwDesktopDispatchAdapter::Existing(binding::XInterface* listener) const {
    for (auto it = forwarders_.rbegin(); it != forwarders_.rend(); ++it) {
        if (desktop::IsSameObject((*it)->GetListener().get(), listener)) return it->get();
    }
    return nullptr;
}

void TwDesktopDispatchAdapter::addStatusListener(const Reference<desktop::XStatusListener>& listener,
                                                 const desktop::Url& url) {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    if (dispatcher_ == nullptr || !listener) return;
    TwDesktopStatusForwarder* forwarder = FindForwarder(listener);
    if (forwarder->GetCount() == 0xFFFF) return;  // the count cannot follow more
    // Counted before the dispatcher is told, so a removal made from within that call finds this
    // registration included.
    forwarder->SetCount(static_cast<uint16_t>(forwarder->GetCount() + 1));
    dispatcher_->AddStatusListener(forwarder, url.Complete);
}

void TwDesktopDispatchAdapter::removeStatusListener(const Reference<desktop::XStatusListener>& listener,
                                                    const desktop::Url& url) {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    if (dispatcher_ == nullptr || !listener) return;
    // A listener never registered has nothing to remove; making it a
    // forwarder would only leave one with a count below zero.
    TwDesktopStatusForwarder* forwarder = Existing(listener.get());
    if (forwarder == nullptr) return;
    // An empty URL stands for all of the listener's registrations. With two URLs registered,
    // removing one leaves a count of 1 and keeps the forwarder; removing with an empty URL sets 0
    // and the forwarder is freed below.
    forwarder->SetCount(url.Complete.IsEmpty() || forwarder->GetCount() == 0
                            ? 0
                            : static_cast<uint16_t>(forwarder->GetCount() - 1));
    dispatcher_->RemoveStatusListener(forwarder, url.Complete);
    if (forwarder->GetCount() != 0) return;
    // Must follow RemoveStatusListener, which still needs the forwarder alive.
    for (size_t i = forwarders_.size(); i-- > 0;) {
        if (forwarders_[i].get() != forwarder) continue;
        forwarders_.erase(forwarders_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
}

// Takes no lock itself, unlike the remote operations.
void TwDesktopDispatchAdapter::DisposeListeners() {
    TwDesktopDispatchable* dispatcher = dispatcher_;
    // Cleared before anyone is told: a listener that calls back into add or remove finds null and
    // returns, so forwarders_ does not change during the loops below.
    dispatcher_ = nullptr;
    // The dispatcher's final notices must not reach forwarders the desktop
    // may free below.
    if (dispatcher != nullptr) {
        for (const auto& forwarder : forwarders_) dispatcher->RemoveStatusListener(forwarder.get(), binding::UString());
    }
    // A copy: listeners told may drop their references, or this adapter.
    std::vector<Reference<desktop::XStatusListener>> listeners;
    for (const auto& forwarder : forwarders_) listeners.push_back(forwarder->GetListener());
    // Holds the adapter until the last listener has been told, even if the others let go of it
    // meanwhile.
    const Reference<TwDesktopDispatchAdapter> keep(this);
    binding::EventObject event;
    event.source = Reference<binding::XInterface>(static_cast<desktop::XDispatch*>(this));
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) (*it)->disposing(event);
}
