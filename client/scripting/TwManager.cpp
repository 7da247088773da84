/*
 * Turns the session's options and connections into new binding objects for macros. Both ways of
 * opening a service end in OpenOnPathLocked, which asks the session for a connection to a server
 * path, clones that connection's data view and wraps the clone in a TwService; getDataView stops
 * at the bare clone. Each of these calls works on its own copy of the path, so no pointer into the
 * configuration is held while a connection is requested. getCalendarServers differs: its result
 * stays bound to the live option list. Failures to find a server or a connection come back as
 * empty references.
 */
#include "client/scripting/TwManager.h"

#include <memory>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwOptions.h"
#include "client/options/TwUIConfiguration.h"
#include "client/scripting/ExecuteVCardCommand.h"
#include "client/scripting/TwDefaultNamedUidAccess.h"
#include "client/scripting/TwNamedUidAccess.h"
#include "client/scripting/TwService.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "core/remote/TwPropertySet.h"
#include "platform/binding/immortal.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"
#include "platform/tools/ref.h"

using binding::Reference;
using binding::UString;
using binding::XInterface;

const binding::ClassRecord* TwManager::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(
        binding::ClassRecord{u"TwManager", nullptr, {}, [] {
                                 const Reference<TwManager> made = tools::Make<TwManager>();
                                 // The cast picks the XServiceAccess base as the object's
                                 // XInterface, while made still holds the new manager; the
                                 // returned reference then keeps it alive.
                                 return Reference<XInterface>(static_cast<objmodel::XServiceAccess*>(made.get()));
                             }});
    return record.get();
}

// Carries the same name as StaticClassRecord but is a separate record with an empty creator. The
// two are told apart by address, which is why castTo has to compare with both.
const binding::ClassRecord* TwManager::InterfaceClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwManager",
        nullptr,
        {objmodel::XServiceAccessType(), objmodel::XEnvironmentAccessType(), objmodel::XCalendarServerAccessType(),
         objmodel::XScheduleCommandsType()},
        {}});
    return record.get();
}

binding::Sequence TwManager::GetClasses() {
    binding::Sequence classes(binding::ClassRecordType(), 1);
    classes.Element<const binding::ClassRecord*>(0) = InterfaceClassRecord();
    return classes;
}

// Each branch casts to the base that belongs to the key, since every interface base has its own
// place inside the object and callers use the pointer as exactly that interface. A new interface
// base needs a branch here, or its key falls through to RemoteObject.
bool TwManager::queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) {
    if (key == GetRikXRemoteScheduleDataViewManager()) {
        out.Set(static_cast<XRemoteScheduleDataViewManager*>(this));
    } else if (key == objmodel::ServiceAccessKey()) {
        out.Set(static_cast<objmodel::XServiceAccess*>(this));
    } else if (key == objmodel::EnvironmentAccessKey()) {
        out.Set(static_cast<objmodel::XEnvironmentAccess*>(this));
    } else if (key == objmodel::CalendarServerAccessKey()) {
        out.Set(static_cast<objmodel::XCalendarServerAccess*>(this));
    } else if (key == objmodel::ScheduleCommandsKey()) {
        out.Set(static_cast<objmodel::XScheduleCommands*>(this));
    } else {
        return RemoteObject::queryInterface(key, out);
    }
    return true;
}

binding::RemoteObject* TwManager::castTo(const binding::ClassRecord* record) {
    if (record == nullptr || record == StaticClassRecord() || record == InterfaceClassRecord()) return this;
    return RemoteObject::castTo(record);
}

Reference<XRemoteScheduleDataView> TwManager::getDataView(const UString& serverUid) {
    TwClientSession& session = TwClientSession::Get();
    const TwCalendarServerPath* found = session.GetOptions().FindCalendarServer(serverUid);
    if (found == nullptr) return {};
    // found points into the session's options; the copy lets the connection request go on without
    // relying on that entry staying where it is.
    const TwCalendarServerPath path = *found;
    const std::shared_ptr<TwServerConnection> connection = session.GetServerConnection(path);
    if (!connection) return {};
    const LocalDataViewRef clone = connection->CloneDataView();
    return Reference<XRemoteScheduleDataView>(clone.ref.get());
}

Reference<objmodel::XNameLookup> TwManager::getCalendarServers() {
    TwOptions& options = TwClientSession::Get().GetOptions();
    // The list is passed by address and the two property names are resolved against its element
    // class, so servers added or renamed later show up in an object already handed out.
    const Reference<TwNamedUidAccess> list =
        tools::Make<TwNamedUidAccess>(UString(u"Name"), UString(u"Uid"), &options.CalendarServers);
    return Reference<objmodel::XNameLookup>(static_cast<objmodel::XNameLookup*>(list.get()));
}

Reference<objmodel::XNameLookup> TwManager::getEnvironments() {
    TwOptions& options = TwClientSession::Get().GetOptions();
    const Reference<TwDefaultNamedUidAccess> list = tools::Make<TwDefaultNamedUidAccess>(&options.Environments);
    return Reference<objmodel::XNameLookup>(static_cast<objmodel::XNameLookup*>(list.get()));
}

Reference<objmodel::XServiceTimeZone> TwManager::openServiceByUrl(const UString& url, const UString& login,
                                                                  const UString& password) {
    // OpenOnPathLocked expects its caller to hold this lock; the guard lasts until the result has
    // been built.
    osl::Guard guard(gui::Application::GetGlobalLock());
    // A fresh path: a new uid, the default share port, no name.
    TwCalendarServerPath path;
    path.ServerURL = url;
    path.Login = login;
    path.Password = password;
    return OpenOnPathLocked(path);
}

// Reduces the argument to a server path in two stages. A server path is copied straight from the
// wrapper; an environment yields only a uid, which is then searched for in the options. If neither
// stage fills path, no connection is requested.
Reference<objmodel::XServiceTimeZone> TwManager::openService(const Reference<binding::XPropertyAccessor>& calendar) {
    osl::Guard guard(gui::Application::GetGlobalLock());
    TwPropertySet* wrapper = TwPropertySet::CastTo(calendar.get());
    if (wrapper == nullptr) return {};
    std::unique_ptr<TwCalendarServerPath> path;
    UString serverUid;
    bool byUid = false;
    {
        // Read under the wrapper's lock: the wrapped record may die with its set.
        osl::Guard wrapperGuard(wrapper->GetLock());
        TwObject* wrapped = wrapper->GetWrappedObject();
        if (const auto* environment = dynamic_cast<const TwUIConfiguration*>(wrapped)) {
            // byUid is recorded separately from the uid, so an environment whose uid is empty
            // still goes to the search instead of being mistaken for an unsupported object.
            serverUid = environment->ServerPathUid;
            byUid = true;
        } else if (const auto* server = dynamic_cast<const TwCalendarServerPath*>(wrapped)) {
            path = std::make_unique<TwCalendarServerPath>(*server);
        }
    }
    if (byUid) {
        // Runs after the wrapper's lock is released, on the copied uid alone. An environment that
        // refers to a server no longer configured finds nothing, leaves path null and gives the
        // empty reference.
        const TwCalendarServerPath* found = TwClientSession::Get().GetOptions().FindCalendarServer(serverUid);
        if (found != nullptr) path = std::make_unique<TwCalendarServerPath>(*found);
    }
    if (!path) return {};
    return OpenOnPathLocked(*path);
}

// Nothing is caught here, so an exception from the command reaches the macro.
void TwManager::execute(const UString& command, const binding::Sequence& arguments) {
    ExecuteVCardCommand(command, arguments);
}

Reference<objmodel::XServiceTimeZone> TwManager::OpenOnPathLocked(const TwCalendarServerPath& path) {
    const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(path);
    if (!connection) return {};
    const LocalDataViewRef clone = connection->CloneDataView();
    // A connection can exist and still give a clone without a view. TwService uses its view
    // without a null test, so this case must end here.
    if (!clone.ref) return {};
    const Reference<TwService> service =
        tools::Make<TwService>(Reference<XRemoteScheduleDataView>(clone.ref.get()));
    // The connection's own view knows its user by now; the fresh clone may not yet.
    if (const LocalDataView* view = connection->GetDataView(false).object) {
        // Set before the service is handed out. When GetDataView gives no object the uid stays
        // empty, and openCalendar then leaves descriptors that name no calendar as they are.
        service->SetOwnCalendarUid(view->ResolveCalendarUid(UString()));
    }
    return Reference<objmodel::XServiceTimeZone>(static_cast<objmodel::XServiceTimeZone*>(service.get()));
}
