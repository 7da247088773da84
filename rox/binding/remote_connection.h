// The "kelvarn.rox.Connection" service: an XConnection over a runtime
// environment of its own, connected to a peer's broker by URL, and the
// peer's XInstanceProvider, which gives the binding objects the peer
// offers by name. A thread of the connection runs the peer's requests that
// are not call-backs of a waiting thread (releases, one-way calls).
//
// The wire has no log-on of its own: user and password are not sent.
#pragma once

#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"

#include <memory>
#include <mutex>
#include <thread>

class RoxConnection;
class RoxEnvironment;

namespace binding {

class RemoteConnection : public RemoteObject, public XConnection {
public:
    // The runtime name under which a process offers its instance provider.
    static constexpr const char* kProviderName = "kelvarn.rox.InstanceProvider";

    RemoteConnection();

    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override;
    // text is a runtime URL ("rox://host:port", "local://name"). A second
    // connect ends the first connection. A peer answering with another
    // protocol version raises IncompatibleProtocolException.
    bool connect(const UString& text, const UString& user, const UString& password) override;
    Reference<XInstanceProvider> getInstanceProvider() override;
    // True while the connection to the peer is open; false once the peer
    // went (it closed or died) or before a connect. Any thread; no call
    // reaches the peer.
    bool IsConnected();

    // Registers the service under kConnectionService and the proxy factory
    // of XInstanceProvider; false when the name is taken.
    static bool RegisterService();

protected:
    ~RemoteConnection() override;

private:
    void Disconnect();

    std::mutex lock_;
    std::unique_ptr<RoxEnvironment> environment_;  // guarded by lock_
    RoxConnection* server_ = nullptr;              // guarded by lock_
    std::thread dispatcher_;                       // guarded by lock_
};

}  // namespace binding
