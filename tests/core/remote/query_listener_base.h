// The part every test's and benchmark's live-query listener shares: it offers
// XQueryListener and ignores disposing; what it does with the lists it is
// sent (updateQuery) is its own.
#pragma once

#include "core/remote/XQueryListener.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"

namespace remote_test {

class QueryListenerBase : public binding::RemoteObject, public XQueryListener {
public:
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == GetRikXQueryListener()) {
            out.Set(static_cast<XQueryListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void disposing(const binding::EventObject&) override {}
    binding::Reference<XQueryListener> AsListener() { return binding::Reference<XQueryListener>(this); }
};

}  // namespace remote_test
