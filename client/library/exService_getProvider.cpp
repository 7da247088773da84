/*
 * Maps implementation names to factories through one fixed table, which the registry writer also
 * walks. A request first makes sure the library is started, then finds its row and lets
 * MakeFactory choose a source: the default server's data view, a scripting class record, or the
 * process's service manager. Nothing is created at that point; an object comes into being when the
 * caller runs the factory. What a factory captures therefore has to stay valid for as long as the
 * caller keeps it.
 */
#include "client/library/exService_getProvider.h"

#include <memory>
#include <mutex>
#include <utility>

#include "client/library/InitClientLibrary.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

namespace {

using binding::UString;

constexpr char16_t kDataViewService[] = u"kelvarn.schedule.DataView";

// How a row is served: kClassRecord creates an object per call, kShared hands out one object to
// all callers, and kNone gets no factory although its registry entry is still written.
enum class Form { kClassRecord, kShared, kNone };

struct Implementation {
    const char16_t* implementation;
    const char16_t* service;
    Form form;
};

// The order of the registry entries.
constexpr Implementation kImplementations[] = {
    {u"kelvarn.schedule.CurrentDataView.V10", u"kelvarn.schedule.CurrentDataView", Form::kNone},
    {u"kelvarn.schedule.DataView.V10", kDataViewService, Form::kClassRecord},
    {u"kelvarn.schedule.PilotCfg.V10", u"kelvarn.schedule.pilotcfg", Form::kClassRecord},
    {u"kelvarn.schedule.AddressbookFields.V10", u"kelvarn.schedule.addressbookfields", Form::kClassRecord},
    {u"kelvarn.schedule.ScheduleManager.V10", u"kelvarn.one.schedule.ScheduleManager", Form::kClassRecord},
    {u"kelvarn.schedule.StringTranslator.V10", u"kelvarn.schedule.StringTranslator", Form::kShared},
    {u"kelvarn.one.schedule.ScheduleTaskFieldNames.V10", u"kelvarn.one.schedule.ScheduleTaskFieldNames",
     Form::kShared},
    {u"kelvarn.one.schedule.ScheduleEventFieldNames.V10", u"kelvarn.one.schedule.ScheduleEventFieldNames",
     Form::kShared},
};

// The default server's data view, as the user the connection logged in as.
binding::Reference<binding::XInterface> CreateDefaultDataView() {
    const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetDefaultServerConnection();
    // Without a default connection the factory runs but yields an empty reference, so a caller has
    // to test the result.
    if (!connection) return {};
    const binding::Reference<XRemoteScheduleDataView> view = connection->OpenServerDataView();
    return binding::Reference<binding::XInterface>(view.get());
}

// A record made anew for each instance, as the data view's class.
std::unique_ptr<binding::ClassRecord> MakeDataViewRecord() {
    auto record = std::make_unique<binding::ClassRecord>();
    record->name = UString(kDataViewService);
    record->creator = &CreateDefaultDataView;
    return record;
}

// Matches the whole implementation name, case included. Null is an ordinary answer here: it sends
// MakeFactory on to the service manager.
const binding::ClassRecord* FindScriptingRecord(const UString& implementation) {
    for (const TwScriptingService& service : GetScriptingServices()) {
        if (implementation == UString(service.implementationName)) return service.classRecord();
    }
    return nullptr;
}

// One instance for every caller: the translators keep no caller's state.
binding::ServiceManager::Factory SharedFactory(const binding::ClassRecord* record) {
    struct Shared {
        std::mutex lock;
        binding::Reference<binding::XInterface> instance;  // guarded by lock
    };
    // Held through a shared_ptr so that copies of the returned factory use the same lock and
    // instance.
    auto shared = std::make_shared<Shared>();
    return [shared, record] {
        // The lock stays held while Create runs, so two first callers cannot make two objects. An
        // empty result is not remembered as done: the next call tries again.
        std::lock_guard<std::mutex> hold(shared->lock);
        if (!shared->instance) shared->instance = record->Create();
        return shared->instance;
    };
}

// The sources are tried in order, the data view first, by service name. Form matters only once a
// scripting record is found.
binding::ServiceManager::Factory MakeFactory(const Implementation& entry) {
    const UString implementation(entry.implementation);
    const UString service(entry.service);
    if (service == UString(kDataViewService)) {
        // The temporary record lives until the end of this statement, long enough for Create, and
        // is then freed.
        return [] { return MakeDataViewRecord()->Create(); };
    }
    if (const binding::ClassRecord* record = FindScriptingRecord(implementation)) {
        if (entry.form == Form::kShared) return SharedFactory(record);
        // Captures the bare record pointer, so the record must outlive the factory.
        return [record] { return record->Create(); };
    }
    // The dialogs' objects come from the layers that register them.
    if (!binding::ServiceManager::Instance().Has(service)) return {};
    // The service is looked up again at each call; the Has test above only decides whether a
    // factory is offered at all.
    return [service] { return binding::ServiceManager::Instance().CreateInstance(service); };
}

}  // namespace

// The process's service manager exists from the start (ServiceManager::Instance),
// so the caller's is never adopted in its place.
bool exService_getProvider(const char16_t* implementationName, binding::ServiceManager::Factory* factory,
                           binding::ServiceManager* /*manager*/, XRegistryKey* /*key*/) {
    if (!IsClientLibraryInitialized()) {
        // The global lock covers the start alone and is released before the table is searched.
        const osl::Guard lock(gui::Application::GetGlobalLock());
        InitClientLibrary();
    }
    // A null name or null factory still counts as a request to start the library, which has
    // happened by now.
    if (implementationName == nullptr || factory == nullptr) return true;
    const UString name(implementationName);
    for (const Implementation& entry : kImplementations) {
        if (entry.form == Form::kNone || name != UString(entry.implementation)) continue;
        // An empty factory is not passed on, so whatever the caller had in *factory stays there.
        if (binding::ServiceManager::Factory made = MakeFactory(entry)) *factory = std::move(made);
        break;
    }
    return true;
}

bool exService_writeRegEntry(XRegistryKey* key) {
    if (key == nullptr) return true;
    for (const Implementation& entry : kImplementations) {
        // The PilotCfg row, for example, gives
        // "/kelvarn.schedule.PilotCfg.V10/ROX/SERVICES/kelvarn.schedule.pilotcfg".
        const UString path = UString(u"/") + UString(entry.implementation) + UString(u"/ROX/SERVICES/") +
                             UString(entry.service);
        (void)key->CreateKey(path);
    }
    return true;
}
