#include "core/protocols/exService_getProvider.h"

#include <memory>
#include <mutex>

#include "core/protocols/TwProtocolProvider.h"

namespace {

// One provider for every caller: its options and queue are the service's.
struct SingleService {
    const binding::ClassRecord* record;
    std::mutex lock;
    binding::Reference<binding::XInterface> instance;  // guarded by lock

    binding::Reference<binding::XInterface> Get() {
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

}  // namespace

bool exService_getProvider(const binding::UString& implementationName, binding::ServiceManager::Factory& factory) {
    if (implementationName == binding::UString(TwProtocolProvider::kImplementationName)) {
        auto single = std::make_shared<SingleService>();
        single->record = TwProtocolProvider::GetStaticClassInfo();
        factory = [single] { return single->Get(); };
    }
    return true;
}
