// The remote side of a benchmark's live-query listener: the interface look-up
// and the disposal; what it hears (updateQuery) is the benchmark's own.
#pragma once

#include "core/remote/XQueryListener.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"

namespace bench {

class QueryListener : public binding::RemoteObject, public XQueryListener {
public:
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == GetRikXQueryListener()) {
            out.Set(static_cast<XQueryListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void disposing(const binding::EventObject&) override {}
};

}  // namespace bench
