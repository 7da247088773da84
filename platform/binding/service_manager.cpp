/*
 * Maps service names to factories under one mutex and makes instances from them. Registration
 * stores a callable; CreateInstance copies it out under the lock and runs it afterwards. The query
 * helpers at the end ask an object for one interface and give it back typed.
 */
#include "platform/binding/service_manager.h"

#include "platform/binding/immortal.h"

namespace binding {

const TypeDescription* XConnectionType() {
    static detail::Immortal<const InterfaceTypeDescription> type(u"kelvarn.rox.XConnection", keys::kXConnection);
    return type.get();
}

const TypeDescription* XInstanceProviderType() {
    static detail::Immortal<const InterfaceTypeDescription> type(u"kelvarn.rox.XInstanceProvider",
                                                                 keys::kXInstanceProvider);
    return type.get();
}

ServiceManager& ServiceManager::Instance() {
    static detail::Immortal<ServiceManager> manager;
    return *manager.get();
}

bool ServiceManager::Register(const UString& name, Factory factory) {
    if (!factory) return false;
    std::lock_guard lock(mutex_);
    // emplace leaves an existing entry alone, so the first registration of a name wins until it is
    // unregistered.
    return factories_.emplace(name, std::move(factory)).second;
}

bool ServiceManager::RegisterClass(const UString& name, const ClassRecord* record) {
    if (!record || !record->creator) return false;
    // The creator is copied, so later changes to the record do not reach the registered factory.
    return Register(name, record->creator);
}

bool ServiceManager::Unregister(const UString& name) {
    // Locals die in reverse order, so declaring this before the lock lets destructors of captured
    // objects call the manager without deadlock.
    Factory dropped;  // destroyed after the lock
    std::lock_guard lock(mutex_);
    auto it = factories_.find(name);
    if (it == factories_.end()) return false;
    dropped = std::move(it->second);
    factories_.erase(it);
    return true;
}

bool ServiceManager::Has(const UString& name) const {
    std::lock_guard lock(mutex_);
    return factories_.count(name) != 0;
}

Reference<XInterface> ServiceManager::CreateInstance(const UString& name) const {
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(name);
        if (it == factories_.end()) return {};
        // The copy keeps the callable alive if another thread unregisters the name meanwhile; that
        // call still yields its instance.
        factory = it->second;
    }
    // Outside the lock: a service may create other services while it starts.
    return factory();
}

Reference<XPropertyBatch> QueryMultiPropertySet(XInterface* object) {
    return QueryInterfaceAs<XPropertyBatch>(object, keys::kXPropertyBatch);
}

Reference<XConnection> QueryConnection(XInterface* object) {
    return QueryInterfaceAs<XConnection>(object, keys::kXConnection);
}

}  // namespace binding
