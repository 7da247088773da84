// The exchange fixture's in-process server (users "a" alice and "b" bob)
// offered over rox on 127.0.0.1, as twserver offers its own, and a client
// session in a scratch folder whose configured servers log in there as the
// two users. The library's scripting services are registered, so the real
// schedule manager opens the calendars an exchange is given: environments'
// UI configurations naming one of those servers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwOptions.h"
#include "client/options/TwUIConfiguration.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "core/remote/TwPropertySet.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/path_settings.h"
#include "rox/binding/remote_connection.h"
#include "rox/binding/remote_offer.h"
#include "tests/client/session/client_exchange_test.h"
#include "tests/core/remote/null_data_view.h"

namespace rox_exchange_test {

using binding::Reference;
using binding::UString;

// The containers each login read or wrote (or tried to) and the time zones
// it set, as the server saw the requests.
class UseLog {
public:
    // Locked because requests are noted on the offer's threads while the test reads on its own.
    // Repeated uses are kept, so a container read twice is listed twice.
    void Add(const UString& login, const UString& path) {
        std::lock_guard guard(mutex_);
        uses_.emplace_back(login, path);
    }
    void AddZone(const UString& login, const UString& zone) {
        std::lock_guard guard(mutex_);
        zones_.emplace_back(login, zone);
    }
    // Returns a copy made under the lock, in the order the zones were set, so the caller can go
    // through it while further requests arrive. A login that set none gives an empty list.
    std::vector<UString> ZonesOf(const UString& login) const {
        std::lock_guard guard(mutex_);
        std::vector<UString> out;
        for (const auto& [who, zone] : zones_) {
            if (who == login) out.push_back(zone);
        }
        return out;
    }
    std::vector<UString> PathsOf(const UString& login) const {
        std::lock_guard guard(mutex_);
        std::vector<UString> out;
        for (const auto& [who, path] : uses_) {
            if (who == login) out.push_back(path);
        }
        return out;
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::pair<UString, UString>> uses_;
    std::vector<std::pair<UString, UString>> zones_;
};

// The view a peer gets: the server's own, noting which container each
// login reads or writes. Calls come on the offer's client threads.
class ServedView final : public remote_test::NullDataView {
public:
    // The login is passed in only when a view is cloned. A view made for a new peer starts with an
    // empty one, and what it does before logging in is noted under the empty name.
    ServedView(Reference<TwDataView> target, std::shared_ptr<UseLog> log, UString login = UString())
        : target_(std::move(target)), log_(std::move(log)), login_(std::move(login)) {}

    void login(const UString& login, const UString& password) override {
        // The target goes first: if it throws on a wrong password, login_ keeps its former value
        // and later requests are still noted under the login that holds.
        target_->login(login, password);
        login_ = login;
    }
    void loginByUid(const UString& uid, const UString& password) override {
        target_->loginByUid(uid, password);
        // Only a uid is known here, not a login name, so the name is cleared rather than left at
        // that of an earlier login. Uses that follow are noted under the empty name and do not
        // turn up in PathsOf(u"alice").
        login_ = UString();
    }
    void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) override {
        target_->reflectType(path, uid, out);
    }
    void setTimeZone(const UString& zone) override {
        // Noted before the call is passed on, so a zone counts even if the target throws on it.
        log_->AddZone(login_, zone);
        target_->setTimeZone(zone);
    }
    tools::DateTime convertFromTimeZone(const UString& zone, const tools::DateTime& at) override {
        return target_->convertFromTimeZone(zone, at);
    }
    tools::DateTime convertToTimeZone(const UString& zone, const tools::DateTime& at) override {
        return target_->convertToTimeZone(zone, at);
    }
    bool lockObject(const UString& path, const UString& uid, const UString& objectUid) override {
        return target_->lockObject(path, uid, objectUid);
    }
    void unlockObject(const UString& path, const UString& uid, const UString& objectUid) override {
        target_->unlockObject(path, uid, objectUid);
    }
    bool lockContainer(const UString& path, const UString& uid) override { return target_->lockContainer(path, uid); }
    void unlockContainer(const UString& path, const UString& uid) override { target_->unlockContainer(path, uid); }
    uint16_t getAccessMode(const UString& path, const UString& uid) override {
        return target_->getAccessMode(path, uid);
    }
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        // Noted first here as well, so a write the server refuses with an exception still shows up
        // as an attempt.
        log_->Add(login_, path);
        target_->updateContainer(path, uid, changes);
    }
    void createFromTemplate(const UString& targetPath, const UString& targetUid, const UString& templatePath,
                            const UString& templateUid, const UString& templateObjectUid,
                            const TwPropertyValueList& values) override {
        target_->createFromTemplate(targetPath, targetUid, templatePath, templateUid, templateObjectUid, values);
    }
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const Reference<XQueryListener>& listener) override {
        // A query counts as one read, when it is made. The listener goes straight to the target,
        // so the changes it is told of later add no entries.
        log_->Add(login_, path);
        return target_->createQuery(path, uid, query, names, listener);
    }
    // createQuery handed out the target's own handle, so it can go back to the target unchanged.
    void coreReleaseQuery(int32_t handle) override { target_->coreReleaseQuery(handle); }
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override {
        log_->Add(login_, path);
        target_->query(out, path, uid, query, names);
    }
    void removeRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                          const UString& newUid) override {
        target_->removeRecurrency(path, uid, occurrenceId, newUid);
    }
    // Wraps the copy in a ServedView again; a bare clone would work but its reads and writes would
    // be missing from the log. The copy shares the log and takes over the login, so its requests
    // are listed under the same user without another login call.
    Reference<XRemoteScheduleDataView> clone() override {
        const Reference<XRemoteScheduleDataView> copy = target_->clone();
        Reference<TwDataView> local(binding::CastTo<TwDataView>(copy.get()));
        // The cast gives nothing if the copy is not a local TwDataView, and the caller then gets
        // an empty reference.
        if (!local) return {};
        return Reference<XRemoteScheduleDataView>(tools::Make<ServedView>(local, log_, login_).get());
    }
    binding::Sequence getOptions() override { return target_->getOptions(); }
    void setOptions(const binding::Sequence& options) override { target_->setOptions(options); }

private:
    Reference<TwDataView> target_;
    std::shared_ptr<UseLog> log_;
    UString login_;  // of the last login that succeeded
};

// A request travels from the client session's connection over rox to the offer, which gets a
// ServedView from the service manager; that view notes it in uses_ and passes it to a TwDataView
// on server_. Calendar(u"bob", u"a"), for example, names srv-bob and the containers of user a, so
// bob's login asks for alice's data and ContainersUsed(u"bob") lists the paths.
class RoxExchangeTest : public client_exchange_test::ClientExchangeTest {
protected:
    // The configured servers: alice's and bob's logins on the fixture's server.
    static constexpr const char16_t* kAliceServer = u"srv-alice";
    static constexpr const char16_t* kBobServer = u"srv-bob";

    // This static function hides the one of the base class, so the base's suite setup has to be
    // called by name.
    static void SetUpTestSuite() {
        ClientExchangeTest::SetUpTestSuite();
        (void)binding::RemoteConnection::RegisterService();
    }

    // The base runs first because server_ and scratch_ are used below. The data view service must
    // be registered before the offer starts, and the offer must be running before its port can go
    // into the servers' URLs.
    void SetUp() override {
        ClientExchangeTest::SetUp();
        // The library's manager replaces the fixture's.
        binding::ServiceManager& services = binding::ServiceManager::Instance();
        (void)services.Unregister(UString(objmodel::kScheduleManagerService));
        ASSERT_TRUE(RegisterScriptingServices(services));
        // The factory below captures copies of these two and not the fixture itself. The server is
        // a plain pointer, so the service has to be unregistered before the base class takes the
        // server down.
        TwScheduleServer* server = server_.get();
        std::shared_ptr<UseLog> log = uses_;
        // Runs for each request for the service, so every peer gets a view with a login of its
        // own, while all of them attach to one server and write to one log.
        ASSERT_TRUE(services.Register(UString(TwServerConnection::kDataViewService), [server, log] {
            const Reference<TwDataView> view = tools::Make<TwDataView>();
            view->MarkRemote();
            view->Attach(server);
            const Reference<ServedView> served = tools::Make<ServedView>(view, log);
            return Reference<binding::XInterface>(static_cast<XRemoteScheduleDataView*>(served.get()));
        }));
        // Port 0 lets the system pick a free port, so test programs can run side by side; GetPort
        // tells which one it became.
        offer_ = binding::RemoteOffer::Start(
            "rox://127.0.0.1:0",
            {{UString(TwServerConnection::kDataViewService), GetXRemoteScheduleDataViewRoxType()}});
        ASSERT_TRUE(offer_);
        // Set before AddServer asks for the client session, so the session's configuration and
        // data stay in the scratch folder.
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch_.In("client"));
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, scratch_.In("client/data"));
        const std::string url = "rox://127.0.0.1:" + std::to_string(offer_->GetPort());
        AddServer(kAliceServer, u"Alice", url, u"alice", u"pa");
        AddServer(kBobServer, u"Bob", url, u"bob", u"pb");
    }
    // Taken down from the client towards the server: the session goes while the offer still
    // answers, then the offer, then the services that made its views, and last the base class with
    // the server those views point to.
    void TearDown() override {
        TwClientSession::Release();
        offer_.reset();
        binding::ServiceManager& services = binding::ServiceManager::Instance();
        (void)services.Unregister(UString(TwServerConnection::kDataViewService));
        // Each row of the scripting services is removed, because the service manager outlives the
        // test and the next SetUp asserts that registering them succeeds.
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)services.Unregister(UString(row.serviceName));
        }
        gui::PathSettingsTable::Get().Reset();
        ClientExchangeTest::TearDown();
    }

    // The entry stays in the session's options, which Append added it to, so filling it in place
    // is enough and nothing is freed here. Its uid is what Environment puts into ServerPathUid.
    static void AddServer(const char16_t* uid, const char16_t* name, const std::string& url, const char16_t* login,
                          const char16_t* password) {
        TwCalendarServerPath* path = TwClientSession::Get().GetOptions().CalendarServers.Append();
        path->Uid = UString(uid);
        path->Name = UString(name);
        path->ServerURL = binding::Wide(url);
        path->Login = UString(login);
        path->Password = UString(password);
    }

    // An environment's UI configuration on a configured server whose cursors
    // name the user's containers.
    static Reference<binding::XPropertyAccessor> Environment(const char16_t* server, const char16_t* user) {
        // Works on a clone, so the default object that the whole class shares keeps its values.
        TwObject::Ptr made = GetTwUIConfigurationClass()->GetDefaultObject()->Clone();
        auto* environment = dynamic_cast<TwUIConfiguration*>(made.get());
        if (environment == nullptr) return {};
        environment->ServerPathUid = UString(server);
        environment->EventCursorDescriptor.ContainerType = UString(u"Client.Rights.Events");
        environment->EventCursorDescriptor.ContainerUid.Set(UString(user));
        environment->TaskCursorDescriptor.ContainerType = UString(u"Client.Rights.Tasks");
        environment->TaskCursorDescriptor.ContainerUid.Set(UString(user));
        Reference<binding::XPropertyAccessor> out;
        // The fields are filled before this point because made gives up the object here; the
        // wrapper returned in out is what the caller holds it by.
        TwPropertySet::GetWrapper(out, static_cast<binding::XInterface*>(nullptr), made.release(), 1);
        return out;
    }

    // The exchange's calendars: an environment on the server of viewLogin.
    Reference<binding::XPropertyAccessor> Calendar(const char16_t* viewLogin, const char16_t* user) override {
        // Any login other than bob falls to alice's server: Calendar(u"alice", u"b") is bob's
        // containers seen through srv-alice.
        return Environment(UString(viewLogin) == UString(u"bob") ? kBobServer : kAliceServer, user);
    }

    // The containers the login read or wrote on the server, in order.
    std::vector<UString> ContainersUsed(const char16_t* login) const override { return uses_->PathsOf(UString(login)); }
    std::vector<UString> ZonesSet(const char16_t* login) const override { return uses_->ZonesOf(UString(login)); }
    // Gives a pointer into the calendar's own configuration, not a copy: changing it changes the
    // calendar, and it must not be used once the calendar is released. Null if the calendar is not
    // a local property set or wraps something other than a UI configuration.
    TwCursorDescriptor* EventDescriptorOf(const Reference<binding::XPropertyAccessor>& calendar) override {
        TwPropertySet* local = TwPropertySet::CastTo(calendar.get());
        auto* c = local != nullptr ? dynamic_cast<TwUIConfiguration*>(local->GetWrappedObject()) : nullptr;
        return c != nullptr ? &c->EventCursorDescriptor : nullptr;
    }
    // An environment naming no configured server.
    Reference<binding::XPropertyAccessor> CalendarWithoutService() override {
        // The user is a real one, so the unknown server uid is the only thing that can make the
        // exchange fail.
        return Environment(u"no-such-server", u"a");
    }
    // Nothing to do: every service the manager opens works on a fresh clone
    // of the connection's view, which reads the user's rights anew.
    void RightsChanged(const char16_t*, const char16_t*) override {}

    // Shared with the service factory and every view, so a view that is still alive when the
    // fixture goes has a log to write to. Each test has a fixture object of its own and so starts
    // with an empty log.
    std::shared_ptr<UseLog> uses_ = std::make_shared<UseLog>();
    // Holding it keeps the server reachable; resetting it in TearDown ends the offer.
    std::unique_ptr<binding::RemoteOffer> offer_;
};

}  // namespace rox_exchange_test
