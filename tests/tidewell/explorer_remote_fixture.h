// A desktop program beside a real twserver holding ann (an administrator)
// and bob, with the step that adds it to the explorer as "Team".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/session/TwClientSession.h"
#include "platform/gui/desktop/explorer_tree.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell_test_support.h"

namespace tidewell_test {

class ExplorerRemoteTest : public ProgramTest {
protected:
    explicit ExplorerRemoteTest(const char* scratchName) : scratch_(scratchName) {}

    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_NO_FATAL_FAILURE(test_support::StartServerWithUsers(
            config(), data(), {{"ann", "-admin", "-name", "Ann"}, {"bob", "-name", "Bob"}}, server_));
    }
    void TearDown() override {
        ProgramTest::TearDown();
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }

    // "Team" added from the servers node's menu, as ann; its node or 0.
    uint32_t AddTeam(TidewellDesktopWindow& window) {
        desktop::ExplorerTree& tree = window.GetExplorerTree();
        const uint32_t servers = tree.FindChild(tree.GetRoot(), "cmbview?serveruid");
        if (servers == 0) return 0;
        window.GetExplorer().ExpandNode(servers);
        gui::test::ScriptDialog({"!Name=Team", "!Server=127.0.0.1", "!Port=" + server_->Port(), "!Login=ann",
                                 "!Password=ann-secret", "!Ok"});
        gui::test::AnswerPopup(1);  // the servers node's first entry
        tree.ShowContextMenu(servers, {5, 5});
        const TwCalendarServerPathList& configured = TwClientSession::Get().GetOptions().CalendarServers;
        if (configured.Count() == 0) return 0;
        return tree.FindChild(servers, "=" + binding::Narrow(configured.At(configured.Count() - 1)->Uid));
    }

    std::filesystem::path config() const { return scratch_.Path() / "config"; }
    std::filesystem::path data() const { return scratch_.Path() / "data"; }

    test_support::TempFolder scratch_;
    std::unique_ptr<test_support::ServerProcess> server_;
};

}  // namespace tidewell_test
