// The status line says which zone stands in when a new configuration could
// not take the system's; with the system's zone taken it stays hidden.
#include "client/frame/TwServerStatusLine.h"

#include <gtest/gtest.h>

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
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    }
    void TearDown() override {
        top_.Destroy();
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
    }

    test_support::TempFolder folder_{"tw-status-line"};
    gui::Window top_;
};

TEST_F(TwServerStatusLineTest, AStandInZoneIsSaidInTheLine) {
    const test_support::ScopedEnvironment tz("TZ", "Nowhere/Atlantis");
    (void)TwClientSession::Get().GetOptions();
    TwServerStatusLine line(top_, nullptr, {});
    EXPECT_NE(line.GetText().find("CET(Europe/Berlin)"), std::string::npos) << line.GetText();
    EXPECT_NE(line.GetText().find("Nowhere/Atlantis"), std::string::npos) << line.GetText();
    EXPECT_GT(line.GetHeight(), 0);
}

TEST_F(TwServerStatusLineTest, TheSystemsZoneTakenLeavesTheLineHidden) {
    const test_support::ScopedEnvironment tz("TZ", "Europe/London");
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, binding::UString(u"GMT/BST(Europe/London)"));
    TwServerStatusLine line(top_, nullptr, {});
    EXPECT_EQ(line.GetText(), "");
    EXPECT_EQ(line.GetHeight(), 0);
}

}  // namespace
