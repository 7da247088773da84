/*
 * Gives out factories for the two send-protocol implementations and writes their registry keys.
 * Each factory keeps one provider behind a mutex, makes it on the first call and replaces it once
 * it has been disposed. The table of names serves only the registry entries; the lookup compares
 * the names itself, so a new implementation has to be added in both places.
 */
#include "core/protocols/exService_getProvider.h"

#include <memory>
#include <mutex>

#include "core/protocols/TwCoreProtocolProvider.h"
#include "core/protocols/TwProtocolProvider.h"

namespace {

// One provider for every caller: its options, queue and threads are the
// service's.
struct SingleService {
    const binding::ClassRecord* record;
    std::mutex lock;
    binding::Reference<binding::XInterface> instance;  // guarded by lock

    binding::Reference<binding::XInterface> Get() {
        // Locals are destroyed in reverse order, so declaring this before the guard is what puts
        // the old provider's release after the unlock.
        binding::Reference<binding::XInterface> replaced;  // let go outside the lock
        std::lock_guard<std::mutex> hold(lock);
        binding::RemoteObject* object = instance ? instance->castTo(record) : nullptr;
        if (object == nullptr || object->IsDisposed()) {
            replaced = std::move(instance);
            instance = record->Create();
        }
        return instance;
    }
};

// Copies of the returned factory share one SingleService, but each call here makes another, with a
// provider of its own.
binding::ServiceManager::Factory SingleFactory(const binding::ClassRecord* record) {
    auto single = std::make_shared<SingleService>();
    single->record = record;
    return [single] { return single->Get(); };
}

struct Implementation {
    const char16_t* implementation;
    const char16_t* service;
};
constexpr Implementation kImplementations[] = {
    {TwCoreProtocolProvider::kImplementationName, TwCoreProtocolProvider::kServiceName},
    {TwProtocolProvider::kImplementationName, TwProtocolProvider::kServiceName},
};

}  // namespace

bool exService_getProvider(const binding::UString& implementationName, binding::ServiceManager::Factory& factory) {
    if (implementationName == binding::UString(TwCoreProtocolProvider::kImplementationName)) {
        factory = SingleFactory(TwCoreProtocolProvider::GetStaticClassInfo());
    } else if (implementationName == binding::UString(TwProtocolProvider::kImplementationName)) {
        factory = SingleFactory(TwProtocolProvider::GetStaticClassInfo());
    }
    return true;
}

bool exService_writeRegEntry(XRegistryKey& key) {
    for (const Implementation& entry : kImplementations) {
        const binding::UString path = binding::UString(u"/") + binding::UString(entry.implementation) +
                                      binding::UString(u"/ROX/SERVICES/") + binding::UString(entry.service);
        // Made and let go at once: the entry is the key itself.
        (void)key.CreateKey(path);
    }
    return true;
}
