// What the server and user nodes' tests share: a real twserver on
// 127.0.0.1 with the administrator "ann" (the server's super administrator)
// and the users "bob" and "cara", each password the login + "-secret"; the
// client configured in a scratch folder, knowing the server once per login
// (uid "srv-" + login, named "Team").
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/TwServerConnection.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/path_settings.h"
#include "rox/binding/remote_connection.h"
#include "tests/client/explorer/explorer_test_support.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"

namespace explorer_test {

// Runs the GUI loop until done (a live view's records arrive there); false
// after ten seconds.
inline bool RunUntil(const std::function<bool()>& done) {
    return test_support::Settle(done);
}

// How many of the heard announcements ("NewChild=" or "DeleteMe=" followed
// by a child text) name the calendar uid with that title.
inline size_t CountChildren(const std::vector<std::string>& heard, const std::string& property,
                            const binding::UString& uid, const std::string& title) {
    size_t count = 0;
    const std::string prefix = property + "=";
    for (const std::string& line : heard) {
        if (!line.starts_with(prefix)) continue;
        const TwKeyValueList child(binding::Wide("x?" + line.substr(prefix.size())));
        if (child.GetValue(binding::UString(u"calendaruid")) == uid &&
            binding::Narrow(child.GetValue(binding::UString(u"title"))) == title) {
            ++count;
        }
    }
    return count;
}

class ServerTest : public DialogTest {
protected:
    static void SetUpTestSuite() {
        DialogTest::SetUpTestSuite();
        (void)binding::RemoteConnection::RegisterService();
    }
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_NO_FATAL_FAILURE(test_support::StartServerWithUsers(
            config(), data(), {{"ann", "-admin", "-name", "Ann"}, {"bob", "-name", "Bob"}, {"cara", "-name", "Cara"}},
            server_));

        std::filesystem::create_directories(client());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, client().string());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, (client() / "data").string());
        TwClientSession::Get().GetOptions().CalendarServers.Clear();
        for (const char* login : {"ann", "bob", "cara"}) AddServer(login);
    }
    void TearDown() override {
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
        DialogTest::TearDown();
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }

    static binding::UString ServerUid(const std::string& login) { return binding::Wide("srv-" + login); }
    void AddServer(const std::string& login) {
        TwCalendarServerPath* path = TwClientSession::Get().GetOptions().CalendarServers.Append();
        path->Uid = ServerUid(login);
        path->Name = u"Team";
        path->ServerURL = binding::Wide(server_->Url());
        path->Login = binding::Wide(login);
        path->Password = binding::Wide(login + "-secret");
    }
    static TwCalendarServerPath* Server(const std::string& login) {
        return TwClientSession::Get().GetOptions().FindCalendarServer(ServerUid(login));
    }
    // The data view logged in as login; the connection stays in the session.
    static LocalDataViewRef ViewAs(const std::string& login) {
        TwCalendarServerPath* path = Server(login);
        if (path == nullptr) return {};
        const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(*path);
        return connection ? connection->GetDataView(false) : LocalDataViewRef();
    }
    static binding::UString UidOf(const std::string& login) {
        const LocalDataViewRef view = ViewAs(login);
        const std::shared_ptr<const TwResource> user = view.object != nullptr ? view.object->GetUser() : nullptr;
        return user ? user->Uid : binding::UString();
    }
    // "ann" makes login an administrator; the server keeps him no super
    // administrator.
    static void GrantAdministrator(const std::string& login) {
        const binding::UString uid = UidOf(login);
        ASSERT_FALSE(uid.IsEmpty());
        const LocalDataViewRef ann = ViewAs("ann");
        ASSERT_NE(ann.object, nullptr);
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Type = 3;
        change->Uid = uid;
        TwValueHolder flag;
        InsertBool(flag, true);
        AppendPropertyValue(change->Values, binding::UString(u"IsAdministrator"), flag);
        ann.object->updateContainer(binding::UString(u"Rights.Resources"), binding::UString(), changes);
    }

    std::filesystem::path config() const { return scratch_.Path() / "config"; }
    std::filesystem::path data() const { return scratch_.Path() / "data"; }
    std::filesystem::path client() const { return scratch_.Path() / "client"; }

    test_support::TempFolder scratch_{"tw-server-node"};
    std::unique_ptr<test_support::ServerProcess> server_;
};

}  // namespace explorer_test
