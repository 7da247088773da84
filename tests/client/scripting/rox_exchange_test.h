// The exchange fixture's in-process server (users "a" alice and "b" bob)
// offered over rox on 127.0.0.1, as twserver offers its own, and a client
// session in a scratch folder whose configured servers log in there as the
// two users. The library's scripting services are registered, so the real
// schedule manager opens the calendars an exchange is given: environments'
// UI configurations naming one of those servers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

namespace rox_exchange_test {

using binding::Reference;
using binding::UString;

class RoxExchangeTest : public client_exchange_test::ClientExchangeTest {
protected:
    // The configured servers: alice's and bob's logins on the fixture's server.
    static constexpr const char16_t* kAliceServer = u"srv-alice";
    static constexpr const char16_t* kBobServer = u"srv-bob";

    static void SetUpTestSuite() {
        ClientExchangeTest::SetUpTestSuite();
        (void)binding::RemoteConnection::RegisterService();
    }

    void SetUp() override {
        ClientExchangeTest::SetUp();
        // The library's manager replaces the fixture's.
        binding::ServiceManager& services = binding::ServiceManager::Instance();
        (void)services.Unregister(UString(objmodel::kScheduleManagerService));
        ASSERT_TRUE(RegisterScriptingServices(services));
        TwScheduleServer* server = server_.get();
        ASSERT_TRUE(services.Register(UString(TwServerConnection::kDataViewService), [server] {
            const Reference<TwDataView> view = tools::Make<TwDataView>();
            view->MarkRemote();
            view->Attach(server);
            return Reference<binding::XInterface>(static_cast<XRemoteScheduleDataView*>(view.get()));
        }));
        offer_ = binding::RemoteOffer::Start(
            "rox://127.0.0.1:0",
            {{UString(TwServerConnection::kDataViewService), GetXRemoteScheduleDataViewRoxType()}});
        ASSERT_TRUE(offer_);
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch_.In("client"));
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, scratch_.In("client/data"));
        const std::string url = "rox://127.0.0.1:" + std::to_string(offer_->GetPort());
        AddServer(kAliceServer, u"Alice", url, u"alice", u"pa");
        AddServer(kBobServer, u"Bob", url, u"bob", u"pb");
    }
    void TearDown() override {
        TwClientSession::Release();
        offer_.reset();
        binding::ServiceManager& services = binding::ServiceManager::Instance();
        (void)services.Unregister(UString(TwServerConnection::kDataViewService));
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)services.Unregister(UString(row.serviceName));
        }
        gui::PathSettingsTable::Get().Reset();
        ClientExchangeTest::TearDown();
    }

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
        TwObject::Ptr made = GetTwUIConfigurationClass()->GetDefaultObject()->Clone();
        auto* environment = dynamic_cast<TwUIConfiguration*>(made.get());
        if (environment == nullptr) return {};
        environment->ServerPathUid = UString(server);
        environment->EventCursorDescriptor.ContainerType = UString(u"Client.Rights.Events");
        environment->EventCursorDescriptor.ContainerUid.Set(UString(user));
        environment->TaskCursorDescriptor.ContainerType = UString(u"Client.Rights.Tasks");
        environment->TaskCursorDescriptor.ContainerUid.Set(UString(user));
        Reference<binding::XPropertyAccessor> out;
        TwPropertySet::GetWrapper(out, static_cast<binding::XInterface*>(nullptr), made.release(), 1);
        return out;
    }

    std::unique_ptr<binding::RemoteOffer> offer_;
};

}  // namespace rox_exchange_test
