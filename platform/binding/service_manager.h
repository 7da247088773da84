// The process service manager: services are made by name from factories
// registered at load. A name without a factory gives an empty reference, not
// an error. The connection interfaces declared here are what the remote-object
// runtime will offer under kConnectionService; until it registers, that
// service does not exist.
#pragma once

#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/ustring.h"

#include <functional>
#include <mutex>
#include <unordered_map>

namespace binding {

inline constexpr char16_t kConnectionService[] = u"kelvarn.rox.Connection";

class XInstanceProvider : public virtual XInterface {
public:
    // The object the peer offers under name, or empty.
    virtual Reference<XInterface> getInstance(const UString& name) = 0;
};

class XConnection : public virtual XInterface {
public:
    // True when the connection described by text is up.
    virtual bool connect(const UString& text, const UString& user, const UString& password) = 0;
    // Empty before a successful connect.
    virtual Reference<XInstanceProvider> getInstanceProvider() = 0;
};

const TypeDescription* XConnectionType();
const TypeDescription* XInstanceProviderType();

class ServiceManager {
public:
    using Factory = std::function<Reference<XInterface>()>;

    // The process-wide manager.
    static ServiceManager& Instance();

    ServiceManager() = default;
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // False, nothing changed, when the name is taken or the factory empty.
    [[nodiscard]] bool Register(const UString& name, Factory factory);
    // Registers the record's creator; false when it has none.
    [[nodiscard]] bool RegisterClass(const UString& name, const ClassRecord* record);
    [[nodiscard]] bool Unregister(const UString& name);
    bool Has(const UString& name) const;

    // A new instance, or empty when no factory has the name. What a factory
    // throws reaches the caller.
    Reference<XInterface> CreateInstance(const UString& name) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<UString, Factory, UStringHash> factories_;  // guarded by mutex_
};

// The object's multi-property-set or connection interface; empty when the
// object is null or has none.
Reference<XPropertyBatch> QueryMultiPropertySet(XInterface* object);
Reference<XConnection> QueryConnection(XInterface* object);

}  // namespace binding
