// The status line says which zone stands in when a new configuration could
// not take the system's; with the system's zone taken it stays hidden.
#include "client/frame/TwServerStatusLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "tests/support/test_support.h"

namespace {

class TwServerStatusLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder_.In("data"));
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    }
    void TearDown() override {
        top_.Destroy();
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
        if (savedTz_) {
            ::setenv("TZ", savedTz_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }

    test_support::TempFolder folder_{"tw-status-line"};
    std::optional<std::string> savedTz_;
    gui::Window top_;
};

TEST_F(TwServerStatusLineTest, AStandInZoneIsSaidInTheLine) {
    ::setenv("TZ", "Nowhere/Atlantis", 1);
    (void)TwClientSession::Get().GetOptions();
    TwServerStatusLine line(top_, nullptr, {});
    EXPECT_NE(line.GetText().find("CET(Europe/Berlin)"), std::string::npos) << line.GetText();
    EXPECT_NE(line.GetText().find("Nowhere/Atlantis"), std::string::npos) << line.GetText();
    EXPECT_GT(line.GetHeight(), 0);
}

TEST_F(TwServerStatusLineTest, TheSystemsZoneTakenLeavesTheLineHidden) {
    ::setenv("TZ", "Europe/London", 1);
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, binding::UString(u"GMT/BST(Europe/London)"));
    TwServerStatusLine line(top_, nullptr, {});
    EXPECT_EQ(line.GetText(), "");
    EXPECT_EQ(line.GetHeight(), 0);
}

}  // namespace
