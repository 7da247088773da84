/*
 * Connects to a peer and fetches its instance provider. connect builds an environment, registers
 * the peer as its server and starts a thread that dispatches requests until no connection is left;
 * getInstanceProvider then wraps the peer's provider in an invoker and a typed proxy, and
 * Disconnect takes the connection down. lock_ guards the environment, server and thread, while
 * watchLock_ guards a duplicate of the socket and the abort flag. They are separate so that Abort
 * can end a connection while another call holds lock_ waiting for the peer.
 */
#include "rox/binding/remote_connection.h"

#include "rox/ORoxException.h"
#include "rox/RoxLastError.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/invoker.h"
#include "rox/binding/remote_invoker.h"
#include "rox/binding/remote_stub.h"
#include "rox/binding/remote_value.h"
#include "platform/binding/sequence.h"
#include "platform/osl/timer.h"
#include "platform/tools/diagnostics.h"
#include "rox/RoxConnection.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxLimits.h"
#include "rox/RoxTransport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace binding {

namespace {

// The typed proxy of a peer's instance provider.
class ProviderProxy : public RemoteObject, public XInstanceProvider {
public:
    explicit ProviderProxy(Reference<XInvoker> invoker) : invoker_(std::move(invoker)) {}

    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == keys::kXInstanceProvider) {
            out.Set(static_cast<XInstanceProvider*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    Reference<XInterface> getInstance(const UString& name) override {
        Sequence args(AnyType(), 1);
        // Method 0 of the provider type takes the name as its single argument. An answer that
        // holds no interface is not an error here, as what GetInterface returns is ignored.
        args.Element<Any>(0).SetString(name);
        const Any result = RemoteInvoker::Invoke(*invoker_, XInstanceProviderType(), 0, args);
        Reference<XInterface> object;
        (void)result.GetInterface(object);
        return object;
    }

private:
    const Reference<XInvoker> invoker_;
};

class ProviderProxyFactory : public ProxyFactory {
public:
    Reference<XInterface> CreateProxy(const Reference<XInvoker>& invoker, const Any&) const override {
        return Reference<XInterface>(static_cast<XInstanceProvider*>(new ProviderProxy(invoker)));
    }
};

const ProviderProxyFactory kProviderProxies;

}  // namespace

RemoteConnection::RemoteConnection() { RemoteValue::Register(); }

// A std::thread destroyed while still joinable ends the program, so the dispatcher is joined here
// at the latest.
RemoteConnection::~RemoteConnection() { Disconnect(); }

bool RemoteConnection::queryInterface(InterfaceKey key, Reference<XInterface>& out) {
    if (key == keys::kXConnection) {
        out.Set(static_cast<XConnection*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

// The members are moved out under the lock and the thread is joined outside it, so a second call
// finds nothing left to stop. Must not run on the dispatcher thread, which cannot join itself.
void RemoteConnection::Disconnect() {
    std::unique_ptr<RoxEnvironment> environment;
    std::thread dispatcher;
    {
        std::lock_guard<std::mutex> hold(lock_);
        environment = std::move(environment_);
        dispatcher = std::move(dispatcher_);
        if (environment && server_) (void)environment->DeregisterServer(server_);
        server_ = nullptr;
    }
    // A dispatcher already waiting for a request is woken here; it finds no
    // connection left and ends.
    if (environment) (void)environment->GetRequestSemaphore().Post();
    // The thread holds a bare pointer to the environment, which is freed when this method returns,
    // so it has to end first.
    if (dispatcher.joinable()) dispatcher.join();
    ForgetSocket();
}

void RemoteConnection::WatchSocket(RoxConnection& server) {
    const RoxConnectionEngine* engine = server.GetEngine();
    const int socket = engine && engine->GetTransport() ? engine->GetTransport()->GetWaitHandle() : -1;
    std::lock_guard<std::mutex> hold(watchLock_);
    if (watch_ >= 0) ::close(watch_);
    // A descriptor of its own stays valid when the transport closes the original. shutdown through
    // it still ends the connection, as both refer to one socket, whereas close drops just this
    // copy.
    watch_ = socket >= 0 ? ::fcntl(socket, F_DUPFD_CLOEXEC, 0) : -1;
    // An abort that came while the connection was made applies to it.
    if (aborted_ && watch_ >= 0) ::shutdown(watch_, SHUT_RDWR);
}

void RemoteConnection::ForgetSocket() {
    std::lock_guard<std::mutex> hold(watchLock_);
    if (watch_ >= 0) ::close(watch_);
    watch_ = -1;
}

void RemoteConnection::Abort() {
    std::lock_guard<std::mutex> hold(watchLock_);
    // None of the methods below or above clears the flag, so a later connect returns false.
    aborted_ = true;
    // The reader finds the end of the stream and wakes every waiting call.
    if (watch_ >= 0) ::shutdown(watch_, SHUT_RDWR);
}

bool RemoteConnection::connect(const UString& text, const UString&, const UString&) {
    Disconnect();
    {
        std::lock_guard<std::mutex> hold(watchLock_);
        if (aborted_) return false;
    }
    auto environment = std::make_unique<RoxEnvironment>(0);
    // Clears an earlier failure, so that Take below reports what this registration set.
    RoxLastError::Set(RoxLastError::kNone);
    RoxConnection* server = environment->RegisterServer(text.ToBytes(UString::kCharsetUtf8));
    if (!server) {
        // A peer of another protocol version is told apart from no peer.
        if (RoxLastError::Take() == RoxLastError::kIncompatibleProtocol) throw IncompatibleProtocolException();
        return false;
    }
    WatchSocket(*server);
    std::lock_guard<std::mutex> hold(lock_);
    url_ = text.ToBytes(UString::kCharsetUtf8);
    // Moving the unique_ptr below leaves the environment at the same address, so the thread's
    // pointer stays good until Disconnect has joined it.
    RoxEnvironment* running = environment.get();
    dispatcher_ = std::thread([running] {
        while (running->HasAnyConnection()) (void)running->Dispatch(1);
    });
    environment_ = std::move(environment);
    server_ = server;
    return true;
}

Reference<XInstanceProvider> RemoteConnection::getInstanceProvider() {
    // Held until the method returns, the wait for the peer included, so Disconnect and IsConnected
    // block meanwhile.
    std::lock_guard<std::mutex> hold(lock_);
    if (!environment_ || !server_) return {};
    RemoteStub::Register(XInstanceProviderType());
    Rik key{};
    if (!RemoteStub::KeyOf(XInstanceProviderType(), key)) return {};
    RoxIfc proxy{nullptr, nullptr};
    // The first answer is owed within the silence limit: past it the
    // connection ends and the call fails as on a lost peer.
    std::optional<osl::Timer> limit;
    // A limit of 0 or less means no timer. The callback gets a copy of url_, since lock_, which
    // guards the member, is held here during the wait.
    if (const int ms = RoxLimits::GetSilenceMs(); ms > 0) {
        limit.emplace([this, ms, url = url_] {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "remote connection",
                            "no answer from " + url + " within " + std::to_string(ms) + " ms: the connection is closed");
            Abort();
        });
        limit->Arm(std::chrono::milliseconds(ms));
    }
    try {
        if (environment_->CreateObject(server_, kProviderName, &key, &proxy) != 1 || !proxy.object) return {};
    } catch (const ORoxException&) {
        // The connection went (a server past its client limit closes it at
        // once): there is no provider.
        return {};
    }
    Reference<XInvoker> invoker(new RemoteInvoker(proxy, XInstanceProviderType()));
    return Reference<XInstanceProvider>(new ProviderProxy(invoker));
}

bool RemoteConnection::IsConnected() {
    std::lock_guard<std::mutex> hold(lock_);
    // The environment is asked too, so a connection it no longer counts gives false even before
    // Disconnect clears server_.
    return environment_ && server_ && environment_->HasAnyConnection() != 0;
}

bool RemoteConnection::RegisterService() {
    RegisterProxyFactory(keys::kXInstanceProvider, &kProviderProxies);
    // Each creation gives a new, unconnected object; connect must succeed before a provider can be
    // fetched from it.
    return ServiceManager::Instance().Register(
        kConnectionService, [] { return Reference<XInterface>(static_cast<XConnection*>(new RemoteConnection())); });
}

}  // namespace binding
