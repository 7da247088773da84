/*
 * Enters the scheduling types, their proxy factories and the list marshallers in the binding,
 * driven by one table. A static object registers them when the library loads and takes them out
 * when it goes; the two functions walk the same table in opposite directions. The getters handed
 * out are copied from that table at compile time, so the published order cannot drift from the
 * registered one.
 */
#include "core/remote/RegisterScheduleRoxTypes.h"

#include <array>
#include <iterator>

#include "core/remote/TwScheduleRoxTypes.h"
#include "core/remote/XAddressBookFields.h"
#include "core/remote/XHandheldConfigDialog.h"
#include "core/remote/XQueryListener.h"
#include "core/remote/XQueryListenerProxy.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/remote/XRemoteScheduleDataViewManager.h"
#include "core/remote/XRemoteScheduleDataViewProxy.h"
#include "core/remote/XScheduleDataView.h"
#include "core/remote/XSynchronizeCallback.h"
#include "platform/binding/invoker.h"

namespace {

// A null proxyFactory means that only the type is registered.
struct Entry {
    ScheduleRoxTypeGetter type;
    // The factory of the interface's proxies, registered under its key.
    const binding::ProxyFactory& (*proxyFactory)();
};

// Being a compile-time constant, the table is ready before the constructor of g_registered walks
// it.
constexpr Entry kOrder[] = {
    {GetTwAnyRoxType, nullptr},
    {GetTwPropertyNameRoxType, nullptr},
    {GetTwPropertyValueRoxType, nullptr},
    {GetTwPropertySetUpdateRoxType, nullptr},
    {GetTwPropertyInfoRoxType, nullptr},
    // A listener a client hands over arrives as the proxy.
    {GetXQueryListenerRoxType, &XQueryListenerProxy::GetFactory},
    {GetTwPropertyQueryRoxType, nullptr},
    {GetTwPropertySetQueryRoxType, nullptr},
    {GetAccessDeniedExceptionRoxType, nullptr},
    {GetContainerNotExistsExceptionRoxType, nullptr},
    // A peer's data view arrives as the typed proxy.
    {GetXRemoteScheduleDataViewRoxType, &XRemoteScheduleDataViewProxy::GetFactory},
    {GetXSynchronizeCallbackRoxType, nullptr},
    {GetXScheduleDataViewRoxType, nullptr},
    {GetXRemoteScheduleDataViewManagerRoxType, nullptr},
    {GetXHandheldConfigDialogRoxType, nullptr},
    {GetXAddressBookFieldsRoxType, nullptr},
    {GetTwPropertySetUpdateBlockRoxType, nullptr},
};

constexpr std::array<ScheduleRoxTypeGetter, std::size(kOrder)> Getters() {
    std::array<ScheduleRoxTypeGetter, std::size(kOrder)> out{};
    for (size_t i = 0; i < std::size(kOrder); ++i) out[i] = kOrder[i].type;
    return out;
}

constexpr std::array<ScheduleRoxTypeGetter, std::size(kOrder)> kGetters = Getters();

// Peers name these types on the wire: every one is known before the first
// value arrives, and none is left behind when the library goes.
struct RegisteredWhileLoaded {
    RegisteredWhileLoaded() { RegisterScheduleRoxTypes(); }
    ~RegisteredWhileLoaded() { UnregisterScheduleRoxTypes(); }
};
const RegisteredWhileLoaded g_registered;

}  // namespace

std::span<const ScheduleRoxTypeGetter> GetScheduleRoxTypeOrder() { return kGetters; }

void RegisterScheduleRoxTypes() {
    for (const Entry& entry : kOrder) {
        const binding::TypeDescription* type = entry.type();
        binding::RegisterType(type);
        // Unregistering passes this address again, so GetFactory has to return the same object on
        // each call.
        if (entry.proxyFactory != nullptr) binding::RegisterProxyFactory(type->Key(), &entry.proxyFactory());
    }
    RegisterStructListMarshallers();
}

void UnregisterScheduleRoxTypes() noexcept {
    UnregisterStructListMarshallers();
    // Back to front, so a struct goes before the types its members name: the type of
    // GetTwPropertySetUpdateBlockRoxType is first to go, that of GetTwAnyRoxType last.
    for (auto entry = std::rbegin(kOrder); entry != std::rend(kOrder); ++entry) {
        const binding::TypeDescription* type = entry->type();
        if (entry->proxyFactory != nullptr) binding::UnregisterProxyFactory(type->Key(), &entry->proxyFactory());
        binding::UnregisterType(type);
    }
}
