/*
 * Keeps one process-wide table from interface key to proxy factory, behind a single mutex.
 * FindProxyFactory returns the bare pointer after the lock is gone, so only the registrant's
 * promise to keep the factory alive protects a caller still using it.
 */
#include "platform/binding/invoker.h"

#include "platform/binding/immortal.h"

#include <map>
#include <mutex>

namespace binding {

namespace {

struct ProxyFactories {
    std::mutex mutex;
    std::map<InterfaceKey, const ProxyFactory*> byKey;  // guarded by mutex
};

ProxyFactories& Factories() {
    static detail::Immortal<ProxyFactories> factories;
    return *factories.get();
}

}  // namespace

void RegisterProxyFactory(InterfaceKey key, const ProxyFactory* factory) {
    if (!factory) return;
    ProxyFactories& f = Factories();
    std::lock_guard lock(f.mutex);
    f.byKey[key] = factory;
}

void UnregisterProxyFactory(InterfaceKey key, const ProxyFactory* factory) {
    ProxyFactories& f = Factories();
    std::lock_guard lock(f.mutex);
    auto it = f.byKey.find(key);
    // After A and then B register under one key, a late unregister of A finds B here and leaves
    // it.
    if (it != f.byKey.end() && it->second == factory) f.byKey.erase(it);
}

const ProxyFactory* FindProxyFactory(InterfaceKey key) {
    ProxyFactories& f = Factories();
    std::lock_guard lock(f.mutex);
    auto it = f.byKey.find(key);
    return it == f.byKey.end() ? nullptr : it->second;
}

}  // namespace binding
