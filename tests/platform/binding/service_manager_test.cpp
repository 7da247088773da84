/*
 * Checks the lookup tables that turn a name into a new service and an interface key into a proxy
 * factory, along with the helpers that query an object for its property set or connection.
 * Factories registered with a ServiceManager run once per CreateInstance call, and Service counts
 * its constructions to prove it. Tests with a manager of their own are independent, while
 * ServiceManager::Instance and the proxy factory registry are shared by the whole process, so
 * entries made there must be taken out again.
 */
#include "platform/binding/service_manager.h"

#include "platform/binding/invoker.h"

#include <gtest/gtest.h>

using namespace binding;

namespace {

class Service : public RemoteObject {
public:
    // Shared by every test in the process, so a test that checks it must first set it to 0.
    static int made;
    Service() { ++made; }
};
int Service::made = 0;

// Offers the multi-property set and a connection that never connects.
class PropertyService : public RemoteObject, public XPropertyBatch, public XConnection {
public:
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == keys::kXPropertyBatch || key == keys::kXConnection) {
            // Both keys get the same pointer. It is held as XInterface, and the caller casts from
            // there to the interface it asked for.
            out.Set(static_cast<XPropertyBatch*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    Sequence GetValues() override { return Sequence(PropertyValueType()); }
    void SetValues(const Sequence&) override {}
    bool connect(const UString&, const UString&, const UString&) override { return false; }
    Reference<XInstanceProvider> getInstanceProvider() override { return {}; }
};

TEST(ServiceManager, CreatesByNameAndGivesNothingForUnknownNames) {
    ServiceManager manager;
    Service::made = 0;
    EXPECT_TRUE(manager.Register(u"test.Service", [] { return Reference<XInterface>(tools::Make<Service>()); }));
    // The refused factory would return an empty reference, so the instances created below also
    // prove that the first one stayed in place.
    EXPECT_FALSE(manager.Register(u"test.Service", [] { return Reference<XInterface>(); }));  // taken
    EXPECT_FALSE(manager.Register(u"test.Empty", nullptr));

    const Reference<XInterface> a = manager.CreateInstance(u"test.Service");
    const Reference<XInterface> b = manager.CreateInstance(u"test.Service");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());  // a new instance per request
    EXPECT_EQ(Service::made, 2);

    EXPECT_FALSE(manager.CreateInstance(u"test.service"));  // names are exact
    EXPECT_FALSE(manager.CreateInstance(u"test.Empty"));
    EXPECT_FALSE(manager.CreateInstance(u""));
    EXPECT_TRUE(manager.Unregister(u"test.Service"));
    EXPECT_FALSE(manager.Unregister(u"test.Service"));
    EXPECT_FALSE(manager.CreateInstance(u"test.Service"));
}

TEST(ServiceManager, ClassRecordsWithACreatorRegister) {
    ServiceManager manager;
    // The last field is the creator, which RegisterClass needs; the record named plain leaves it
    // empty and is turned away.
    const ClassRecord creatable{u"test.Creatable", RemoteObject::StaticClassRecord(), {},
                                [] { return Reference<XInterface>(tools::Make<Service>()); }};
    const ClassRecord plain{u"test.Plain", nullptr, {}, {}};
    EXPECT_TRUE(manager.RegisterClass(u"test.Creatable", &creatable));
    EXPECT_FALSE(manager.RegisterClass(u"test.Plain", &plain));
    EXPECT_FALSE(manager.RegisterClass(u"test.Null", nullptr));
    EXPECT_TRUE(manager.CreateInstance(u"test.Creatable"));
    EXPECT_FALSE(manager.Has(u"test.Plain"));
}

TEST(ServiceManager, AFactoryMayCreateOtherServices) {
    ServiceManager manager;
    ASSERT_TRUE(manager.Register(u"test.Inner", [] { return Reference<XInterface>(tools::Make<Service>()); }));
    // The outer factory calls back into the manager while its own CreateInstance is still running.
    // A manager that held a non-recursive lock across the factory call would hang here. The lambda
    // captures the manager by reference, so it must not outlive it.
    ASSERT_TRUE(manager.Register(u"test.Outer", [&manager] { return manager.CreateInstance(u"test.Inner"); }));
    EXPECT_TRUE(manager.CreateInstance(u"test.Outer"));
}

TEST(ServiceManager, TheRuntimeConnectionIsNotThereYet) {
    // Holds only while nothing in this process registers the name with the shared manager.
    EXPECT_FALSE(ServiceManager::Instance().CreateInstance(kConnectionService));
    EXPECT_EQ(&ServiceManager::Instance(), &ServiceManager::Instance());
}

TEST(ServiceManager, QueriesForThePropertySetAndConnectionInterfaces) {
    const Reference<PropertyService> with = tools::Make<PropertyService>();
    const Reference<Service> without = tools::Make<Service>();
    EXPECT_TRUE(QueryMultiPropertySet(static_cast<XPropertyBatch*>(with.get())));
    const Reference<XConnection> connection = QueryConnection(static_cast<XPropertyBatch*>(with.get()));
    ASSERT_TRUE(connection);
    // The stub ignores its arguments and opens no socket; false here shows that the call reached
    // PropertyService.
    EXPECT_FALSE(connection->connect(u"socket,host=127.0.0.1,port=1", u"", u""));
    EXPECT_FALSE(QueryMultiPropertySet(without.get()));
    EXPECT_FALSE(QueryConnection(without.get()));
    EXPECT_FALSE(QueryMultiPropertySet(nullptr));
    EXPECT_FALSE(QueryConnection(nullptr));
}

// Only the addresses of its instances matter, as the registry test never asks for a proxy.
class NullProxyFactory : public ProxyFactory {
public:
    Reference<XInterface> CreateProxy(const Reference<XInvoker>&, const Any&) const override { return {}; }
};

TEST(ProxyFactories, RegisteredPerKeyAndRemovedOnlyByTheirOwner) {
    const NullProxyFactory first, second;
    constexpr InterfaceKey kKey = 0x7FFF0001;
    EXPECT_EQ(FindProxyFactory(kKey), nullptr);
    RegisterProxyFactory(kKey, &first);
    EXPECT_EQ(FindProxyFactory(kKey), &first);
    RegisterProxyFactory(kKey, &second);
    // By now second holds the key, so a removal in the name of first must leave it alone.
    UnregisterProxyFactory(kKey, &first);
    EXPECT_EQ(FindProxyFactory(kKey), &second);
    // The registry keeps plain pointers, so the entry has to go before the local factory does.
    UnregisterProxyFactory(kKey, &second);
    EXPECT_EQ(FindProxyFactory(kKey), nullptr);
    EXPECT_EQ(InvocationRequest().arguments.ElementType(), AnyType());
}

}  // namespace
