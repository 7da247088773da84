#include "rox/binding/remote_connection.h"

#include "rox/ORoxException.h"
#include "rox/RoxLastError.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/invoker.h"
#include "rox/binding/remote_invoker.h"
#include "rox/binding/remote_stub.h"
#include "rox/binding/remote_value.h"
#include "platform/binding/sequence.h"
#include "rox/RoxConnection.h"
#include "rox/RoxEnvironment.h"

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

RemoteConnection::~RemoteConnection() { Disconnect(); }

bool RemoteConnection::queryInterface(InterfaceKey key, Reference<XInterface>& out) {
    if (key == keys::kXConnection) {
        out.Set(static_cast<XConnection*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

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
    if (dispatcher.joinable()) dispatcher.join();
}

bool RemoteConnection::connect(const UString& text, const UString&, const UString&) {
    Disconnect();
    auto environment = std::make_unique<RoxEnvironment>(0);
    RoxLastError::Set(RoxLastError::kNone);
    RoxConnection* server = environment->RegisterServer(text.ToBytes(UString::kCharsetUtf8));
    if (!server) {
        // A peer of another protocol version is told apart from no peer.
        if (RoxLastError::Take() == RoxLastError::kIncompatibleProtocol) throw IncompatibleProtocolException();
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    RoxEnvironment* running = environment.get();
    dispatcher_ = std::thread([running] {
        while (running->HasAnyConnection()) (void)running->Dispatch(1);
    });
    environment_ = std::move(environment);
    server_ = server;
    return true;
}

Reference<XInstanceProvider> RemoteConnection::getInstanceProvider() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!environment_ || !server_) return {};
    RemoteStub::Register(XInstanceProviderType());
    Rik key{};
    if (!RemoteStub::KeyOf(XInstanceProviderType(), key)) return {};
    RoxIfc proxy{nullptr, nullptr};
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
    return environment_ && server_ && environment_->HasAnyConnection() != 0;
}

bool RemoteConnection::RegisterService() {
    RegisterProxyFactory(keys::kXInstanceProvider, &kProviderProxies);
    return ServiceManager::Instance().Register(
        kConnectionService, [] { return Reference<XInterface>(static_cast<XConnection*>(new RemoteConnection())); });
}

}  // namespace binding
