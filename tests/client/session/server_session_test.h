// A twserver of the test's own in a scratch folder ("config", "data"), the
// client's settings and local storage beside it ("client"), the server
// known to the client as "srv" and the client session released when the
// test ends; and the GUI loop run until a test's wish holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "client/forms/TwControlFactory.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/ustring.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "rox/binding/remote_connection.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace test_support {

class ServerSessionTest : public ::testing::Test {
protected:
    static constexpr const char16_t* kServerUid = u"srv";

    explicit ServerSessionTest(const std::string& scratch) : scratch_(scratch) {}

    static void SetUpTestSuite() {
        gui::test::Enable();
        // As the library's start does.
        RegisterFormControlCreators();
        CreateResourceManager();
        (void)binding::RemoteConnection::RegisterService();
    }

    void TearDown() override {
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }

    // Call with ASSERT_NO_FATAL_FAILURE.
    void StartServer() {
        server_ = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }

    // The client's settings and storage in "client", no box or dialog logged.
    void UseClientFolder() const {
        std::filesystem::create_directories(client());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, client().string());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, (client() / "data").string());
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
    }

    // The server at url in the client's options, as "srv" named "Team",
    // logging in with login and password.
    static TwCalendarServerPath& ConfigureServer(const std::string& url, const char16_t* login,
                                                 const char16_t* password) {
        TwCalendarServerPath* path = TwClientSession::Get().GetOptions().CalendarServers.Append();
        path->Uid = kServerUid;
        path->Name = u"Team";
        path->ServerURL = binding::Wide(url);
        path->Login = login;
        path->Password = password;
        return *path;
    }
    // The connection context of "srv".
    static std::shared_ptr<TwServerConnection> ServerContext() {
        TwClientSession& session = TwClientSession::Get();
        return session.GetServerConnection(*session.GetOptions().FindCalendarServer(kServerUid));
    }

    std::filesystem::path config() const { return scratch_.Path() / "config"; }
    std::filesystem::path data() const { return scratch_.Path() / "data"; }
    std::filesystem::path client() const { return scratch_.Path() / "client"; }

    TempFolder scratch_;
    std::unique_ptr<ServerProcess> server_;
};

}  // namespace test_support
