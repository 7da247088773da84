// The desktop window's explorer on the real nodes: the root with the
// servers node and the folders, the configured servers, a folder chosen
// opening in the frame, the root's menu and its rename; against a real
// twserver, a server added from the servers node's menu shows up.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "platform/gui/desktop/explorer_tree.h"
#include "platform/gui/message_box.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"

namespace {

class TidewellExplorerTest : public tidewell_test::ProgramTest {};

std::vector<std::string> Titles(const gui::TreeList& list, uint32_t parent) {
    std::vector<std::string> titles;
    for (const uint32_t id : list.GetChildNodes(parent)) titles.push_back(list.GetNodeText(id));
    return titles;
}

TEST_F(TidewellExplorerTest, TheTreeShowsTheRootItsServersAndFoldersAndOpensAFolder) {
    frame_test::RegisterFakeComponents();
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    desktop::ExplorerTree& tree = window->GetExplorerTree();
    gui::TreeList list = window->GetExplorer();
    TwOptions& options = TwClientSession::Get().GetOptions();
    const uint32_t root = tree.GetRoot();
    ASSERT_NE(root, 0u);
    // A fresh configuration names no service yet.
    EXPECT_TRUE(options.ServiceName.IsEmpty());
    EXPECT_EQ(list.GetNodeText(root), desktop::ExplorerTree::kUntitledRootText);
    EXPECT_TRUE(list.IsNodeExpanded(root));
    EXPECT_TRUE(list.HasNodeImage(root));
    // The tree orders children by the node's sorting only when it reads it.
    const auto properties = binding::QueryInterfaceAs<binding::XPropertyAccessor>(tree.GetNode(root).get(),
                                                                                 binding::keys::kXPropertyAccessor);
    ASSERT_TRUE(properties);
    binding::Sequence sorting;
    ASSERT_TRUE(properties->GetPropertyValue(u"Sorting").GetSequence(sorting));
    EXPECT_EQ(sorting.ElementType(), desktop::SortingInfoType());
    EXPECT_EQ(sorting.Length(), 2u);

    // The servers node first, then one folder per environment by name.
    const std::vector<std::string> titles = Titles(list, root);
    ASSERT_EQ(titles.size(), 1u + options.Environments.Count());
    EXPECT_EQ(titles[0], "Calendar Servers");
    const uint32_t servers = tree.FindChild(root, "cmbview?serveruid");
    ASSERT_NE(servers, 0u);
    list.ExpandNode(servers);
    ASSERT_EQ(list.GetChildNodes(servers).size(), options.CalendarServers.Count());
    // The default entry's uid is empty: still a server of its own.
    const uint32_t local = tree.FindChild(servers, "=");
    ASSERT_NE(local, 0u);
    EXPECT_EQ(tree.GetUrl(local), ".component:tw/cmbview?serveruid=");
    EXPECT_TRUE(list.GetChildNodes(local).empty());

    // The servers node names no component: choosing it opens nothing.
    ASSERT_TRUE(list.SelectNode(servers));
    EXPECT_FALSE(window->GetFrame().GetController());
    ASSERT_GE(options.Environments.Count(), 1u);
    const TwEnvironmentOptions& first = *options.Environments.At(0);
    const uint32_t folder = tree.FindChild(
        root, "cmbview?type=" + binding::Narrow(first.Type) + "&cfg=" + binding::Narrow(first.Uid));
    ASSERT_NE(folder, 0u);
    ASSERT_TRUE(list.SelectNode(folder));
    EXPECT_TRUE(window->GetFrame().GetController());
    EXPECT_EQ(window->GetFrameCount(), 1u);
    // A second one goes to a tab of its own.
    ASSERT_TRUE(list.SelectNode(servers));
    ASSERT_TRUE(list.SelectNode(folder));
    EXPECT_EQ(window->GetFrameCount(), 2u);

    // The root's menu: its own entries, then Properties and Rename.
    (void)gui::test::TakePopupLog();
    tree.ShowContextMenu(root, {5, 5});
    const std::vector<gui::test::PopupRecord> popups = gui::test::TakePopupLog();
    ASSERT_EQ(popups.size(), 1u);
    std::vector<std::string> commands;
    std::vector<uint16_t> ids;
    for (const auto& item : popups[0].items) {
        commands.push_back(item.command);
        ids.push_back(item.id);
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"NewTask", "NewEvent", "", ""}));
    EXPECT_EQ(ids.back(), desktop::ExplorerTree::kMenuRename);

    // A rename reaches the configuration at once.
    EXPECT_TRUE(list.EditNode(root, "Team Schedule"));
    EXPECT_EQ(binding::Narrow(options.ServiceName), "Team Schedule");
    EXPECT_EQ(list.GetNodeText(root), "Team Schedule");
    CloseDesktop(std::move(window));
}

TEST_F(TidewellExplorerTest, ANewFolderFromTheRootsMenuOpensAndGoesWhenDeletedWithNoViewOnIt) {
    frame_test::RegisterFakeComponents();
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    desktop::ExplorerTree& tree = window->GetExplorerTree();
    gui::TreeList list = window->GetExplorer();
    const uint32_t root = tree.GetRoot();
    TwOptions& options = TwClientSession::Get().GetOptions();
    const uint16_t before = options.Environments.Count();
    // The root's entries: a separator, "NewTask", "NewEvent", ...
    const auto addFolder = [&](const std::string& name) {
        gui::test::ScriptDialog({"!Name=" + name, "!Ok"});
        gui::test::AnswerPopup(3);
        tree.ShowContextMenu(root, {5, 5});
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
        for (const uint32_t id : list.GetChildNodes(root))
            if (list.GetNodeText(id) == name) return id;
        return 0u;
    };
    const uint32_t meetings = addFolder("Meetings");
    ASSERT_NE(meetings, 0u);
    ASSERT_EQ(options.Environments.Count(), before + 1);
    EXPECT_NE(tree.GetUrl(meetings).find("cmbview?type=event&cfg="), std::string::npos);

    gui::test::AnswerMessageBox(gui::kAnswerYes);
    EXPECT_TRUE(tree.Delete(meetings));
    EXPECT_FALSE(list.HasNode(meetings));
    EXPECT_EQ(options.Environments.Count(), before);
    (void)gui::test::TakeMessageBoxLog();

    // Open in a frame, it is refused and stays.
    const uint32_t visits = addFolder("Visits");
    ASSERT_NE(visits, 0u);
    ASSERT_TRUE(list.SelectNode(visits));
    ASSERT_TRUE(window->GetFrame().GetController());
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    EXPECT_TRUE(tree.Delete(visits));
    EXPECT_TRUE(list.HasNode(visits));
    EXPECT_EQ(options.Environments.Count(), before + 1);
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].resId, 502);
    (void)gui::test::TakePopupLog();
    CloseDesktop(std::move(window));
}

class TidewellExplorerRemoteTest : public tidewell_test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"ann"}));
        server_ = std::make_unique<test_support::ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }

    std::filesystem::path config() const { return scratch_.Path() / "config"; }
    std::filesystem::path data() const { return scratch_.Path() / "data"; }

    test_support::TempFolder scratch_{"tw-explorer"};
    std::unique_ptr<test_support::ServerProcess> server_;
};

TEST_F(TidewellExplorerRemoteTest, AServerAddedFromTheMenuShowsUnderTheServers) {
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    desktop::ExplorerTree& tree = window->GetExplorerTree();
    gui::TreeList list = window->GetExplorer();
    const uint32_t servers = tree.FindChild(tree.GetRoot(), "cmbview?serveruid");
    ASSERT_NE(servers, 0u);
    list.ExpandNode(servers);
    const size_t before = list.GetChildNodes(servers).size();
    (void)gui::test::TakePopupLog();

    gui::test::ScriptDialog({"!Name=Team", "!Server=127.0.0.1", "!Port=" + server_->Port(), "!Login=ann",
                             "!Password=ann-secret", "!Ok"});
    gui::test::AnswerPopup(1);  // the servers node's first entry
    tree.ShowContextMenu(servers, {5, 5});
    const std::vector<gui::test::PopupRecord> popups = gui::test::TakePopupLog();
    ASSERT_EQ(popups.size(), 1u);
    ASSERT_FALSE(popups[0].items.empty());
    EXPECT_EQ(popups[0].items[0].command, "CreateServer");
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);

    const TwCalendarServerPathList& configured = TwClientSession::Get().GetOptions().CalendarServers;
    ASSERT_EQ(configured.Count(), before + 1);
    const TwCalendarServerPath& team = *configured.At(configured.Count() - 1);
    EXPECT_EQ(binding::Narrow(team.Name), "Team");
    const uint32_t added = tree.FindChild(servers, "=" + binding::Narrow(team.Uid));
    ASSERT_NE(added, 0u);
    EXPECT_EQ(list.GetChildNodes(servers).size(), before + 1);
    EXPECT_EQ(tree.GetUrl(added), ".component:tw/cmbview?serveruid=" + binding::Narrow(team.Uid));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    CloseDesktop(std::move(window));
}

}  // namespace
