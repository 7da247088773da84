// The schedule manager: the entry object macros create by the name
// "kelvarn.one.schedule.ScheduleManager". It holds no state: every call reads
// the session's configuration and connections as they are then, and hands
// out new objects (server lists, environment lists, services over cloned
// data views) that the caller's references own.
//
// Services opened here work on a clone of a session connection's view,
// logged in as that connection's user; a path given by URL, login and
// password shares a connection with a configured one only when the two are
// equal apart from uid and calendars (the name counts, so a named server
// keeps a connection of its own). The password given is kept only in the
// connection's copy of the path: never saved, never reported.
//
// Locks: openServiceByUrl and openService hold the GUI library's global lock
// for their whole run; the other operations take none of their own.
#pragma once

#include "core/remote/XRemoteScheduleDataViewManager.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/objmodel/calendar_access.h"
#include "platform/objmodel/schedule_manager.h"

struct TwCalendarServerPath;

class TwManager final : public binding::RemoteObject,
                        public objmodel::XServiceAccess,
                        public objmodel::XEnvironmentAccess,
                        public objmodel::XCalendarServerAccess,
                        public XRemoteScheduleDataViewManager,
                        public objmodel::XScheduleCommands {
public:
    static constexpr char16_t kServiceName[] = u"kelvarn.one.schedule.ScheduleManager";
    static constexpr char16_t kImplementationName[] = u"kelvarn.schedule.ScheduleManager.V10";

    TwManager() = default;

    // "TwManager" with its creator (the service factory's and a cast's).
    static const binding::ClassRecord* StaticClassRecord();
    // "TwManager" with its interfaces, all but the data-view manager's; the
    // one class the object lists.
    static const binding::ClassRecord* InterfaceClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }
    binding::Sequence GetClasses() override;
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override;

    // A clone of the view of the configured server with that uid; empty,
    // with no connection made, when none has it.
    binding::Reference<XRemoteScheduleDataView> getDataView(const binding::UString& serverUid) override;
    binding::Reference<objmodel::XNameLookup> getCalendarServers() override;
    binding::Reference<objmodel::XNameLookup> getEnvironments() override;
    binding::Reference<objmodel::XServiceTimeZone> openServiceByUrl(const binding::UString& url,
                                                                    const binding::UString& login,
                                                                    const binding::UString& password) override;
    // calendar: an environment's UI configuration or a server path, as the
    // two lists hand them out; anything else gives the empty reference.
    binding::Reference<objmodel::XServiceTimeZone> openService(
        const binding::Reference<binding::XPropertyAccessor>& calendar) override;
    // The vCard commands (ExecuteVCardCommand).
    void execute(const binding::UString& command, const binding::Sequence& arguments) override;
    void beginCommands() override {}
    void endCommands() override {}

private:
    ~TwManager() override = default;

    // A service over a clone of the view of path's connection; empty when
    // there is none. Called under the global lock.
    static binding::Reference<objmodel::XServiceTimeZone> OpenOnPathLocked(const TwCalendarServerPath& path);
};
