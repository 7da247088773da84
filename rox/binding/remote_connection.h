// The "kelvarn.rox.Connection" service: an XConnection over a runtime
// environment of its own, connected to a peer's broker by URL, and the
// peer's XInstanceProvider, which gives the binding objects the peer
// offers by name. A thread of the connection runs the peer's requests that
// are not call-backs of a waiting thread (releases, one-way calls).
//
// The wire has no log-on of its own: user and password are not sent.
//
// A peer owes its first answer (the instance provider) within the
// runtime's silence limit, as it owes its handshake: one that took the
// call and never answers ends the connection there, and getInstanceProvider
// gives nothing, so no caller waits for ever on a server stuck before it
// served anything. Abort ends the connection from any thread, a call in
// progress included.
#pragma once

#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"

#include <memory>
#include <mutex>
#include <string>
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
    // Shuts the connection's socket both ways from any thread, without
    // waiting for a call in progress: that call and every later one fail
    // as on a lost peer. It is final: a connect running ends its connection
    // as soon as it is made, and a later connect makes none.
    void Abort();

    // Registers the service under kConnectionService and the proxy factory
    // of XInstanceProvider; false when the name is taken.
    static bool RegisterService();

protected:
    ~RemoteConnection() override;

private:
    void Disconnect();
    // Keeps a second descriptor of the new connection's socket for Abort.
    void WatchSocket(RoxConnection& server);
    // Closes that descriptor (never shuts it).
    void ForgetSocket();

    std::mutex lock_;
    std::unique_ptr<RoxEnvironment> environment_;  // guarded by lock_
    RoxConnection* server_ = nullptr;              // guarded by lock_
    std::thread dispatcher_;                       // guarded by lock_
    std::string url_;                              // guarded by lock_; the peer's, for the log
    // Apart from lock_, which a call holds while it waits.
    std::mutex watchLock_;
    int watch_ = -1;        // guarded by watchLock_
    bool aborted_ = false;  // guarded by watchLock_
};

}  // namespace binding
