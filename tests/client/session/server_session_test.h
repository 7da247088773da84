// A twserver of the test's own in a scratch folder ("config", "data"), the
// client's settings and local storage beside it ("client"), and the
// client session released when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/forms/TwControlFactory.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "rox/binding/remote_connection.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace test_support {

class ServerSessionTest : public ::testing::Test {
protected:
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

    std::filesystem::path config() const { return scratch_.Path() / "config"; }
    std::filesystem::path data() const { return scratch_.Path() / "data"; }
    std::filesystem::path client() const { return scratch_.Path() / "client"; }

    TempFolder scratch_;
    std::unique_ptr<ServerProcess> server_;
};

}  // namespace test_support
