// The remote object the desktop uses as a dispatcher's dispatch object. It
// forwards execution and listener registration to its dispatcher and turns
// the dispatcher's status records into the desktop's status events through
// one forwarder per desktop listener, counted per registered URL.
//
// Every operation runs under the GUI layer's global lock. Once the
// dispatcher has let the adapter go the operations do nothing: the desktop
// may keep its reference as long as it likes.
#pragma once

#include <memory>
#include <vector>

#include "client/frame/TwDesktopStatusForwarder.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/desktop/desktop_dispatch.h"

class TwDesktopDispatchable;

class TwDesktopDispatchAdapter : public binding::RemoteObject, public desktop::XDispatch {
public:
    // Made by the dispatcher (GetDesktopAdapter), which holds the first reference.
    explicit TwDesktopDispatchAdapter(TwDesktopDispatchable* dispatcher) : dispatcher_(dispatcher) {}

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    // Answers the dispatch key; everything else goes to the base.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    void dispatch(const desktop::Url& url, const binding::Sequence& arguments) override;
    void addStatusListener(const binding::Reference<desktop::XStatusListener>& listener, const desktop::Url& url) override;
    void removeStatusListener(const binding::Reference<desktop::XStatusListener>& listener,
                              const desktop::Url& url) override;

    // Called as the dispatcher lets go: withdraws the forwarders from it,
    // forgets it, then tells every desktop listener (last first) that the
    // object goes away.
    void DisposeListeners();

    // The dispatch interface, as the source of events.
    binding::Reference<desktop::XDispatch> GetDispatch() { return binding::Reference<desktop::XDispatch>(this); }
    // For tests: the forwarder of a listener, or null; and how many there are.
    const TwDesktopStatusForwarder* FindExistingForwarder(binding::XInterface* listener) const {
        return Existing(listener);
    }
    size_t GetForwarderCount() const { return forwarders_.size(); }

protected:
    ~TwDesktopDispatchAdapter() override;

private:
    TwDesktopStatusForwarder* FindForwarder(const binding::Reference<desktop::XStatusListener>& listener);
    TwDesktopStatusForwarder* Existing(binding::XInterface* listener) const;

    TwDesktopDispatchable* dispatcher_;  // not owned; null once it let go
    std::vector<std::unique_ptr<TwDesktopStatusForwarder>> forwarders_;
};
