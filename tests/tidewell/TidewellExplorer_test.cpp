// The desktop window's explorer on the real nodes: the root with the
// servers node and the folders, the configured servers, a folder chosen
// opening in the frame, the root's menu and its rename; against a real
// twserver, a server added from the servers node's menu shows up, opens on
// its users, makes a new one who logs in, and her calendar opens from her
// node and from a folder made on it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/frame/TwRoxController.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/frame/TwTaskWindow.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/TwResourceRecords.h"
#include "client/session/TwServerConnection.h"
#include "core/items/TwClientResource.h"
#include "platform/gui/desktop/explorer_tree.h"
#include "platform/gui/message_box.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/support/program_run.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell/TidewellProgram.h"
#include "explorer_remote_fixture.h"
#include "tidewell_test_support.h"

namespace {

class TidewellExplorerTest : public tidewell_test::ProgramTest {};

// Where File > Quit is on the window's menu bar: the menu's place and the
// item's id; {0xFFFF, 0} when the bar has none or it is disabled.
std::pair<uint16_t, uint16_t> FindQuit(const TidewellDesktopWindow& window) {
    const gui::Menu* bar = window.GetWindow().GetMenuBar();
    for (uint16_t pos = 0; bar != nullptr && pos < bar->GetItemCount(); ++pos) {
        const gui::Menu* popup = bar->GetPopupMenuAt(pos);
        for (uint16_t at = 0; popup != nullptr && at < popup->GetItemCount(); ++at) {
            const uint16_t id = popup->GetItemId(at);
            if (id != 0 && popup->GetItemCommand(id) == ".rox:tw/quit" && popup->IsItemEnabled(id)) return {pos, id};
        }
    }
    return {0xFFFF, 0};
}

// Before a calendar is chosen the window has its menu bar, whose File >
// Quit is there to choose; the size the window had comes back next time.
TEST_F(TidewellExplorerTest, BeforeACalendarIsChosenTheWindowOffersQuitAndKeepsItsSize) {
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    test_support::RunGuiFor(100);
    EXPECT_FALSE(window->GetFrame().GetController());
    EXPECT_NE(FindQuit(*window).second, 0);
    gui::Window(window->GetWindow()).SetPosSize(30, 20, 1100, 800);
    const gui::Size inner = window->GetWindow().GetOutputSize();
    CloseDesktop(std::move(window));
    ExitClientLibrary();
    TwClientSession::Release();

    window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWindow().GetOutputSize(), inner);
    EXPECT_EQ(window->GetWindow().GetPos(), (gui::Point{30, 20}));
    CloseDesktop(std::move(window));
}

// File > Quit of that bar ends the program's loop; in a process of its own,
// since a loop that quit stays ended.
TEST_F(TidewellExplorerTest, FileQuitBeforeACalendarIsChosenEndsTheLoop) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("GTEST_", 0) != 0) environment.emplace_back(*entry);
    }
    const test_support::ProgramRun run = test_support::RunToEnd(
        std::filesystem::read_symlink("/proc/self/exe").string(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=TidewellExplorerTest.DISABLED_QuitFromTheOwnMenuBar"}, "",
        environment, std::chrono::seconds(120));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out << run.err;
}

TEST_F(TidewellExplorerTest, DISABLED_QuitFromTheOwnMenuBar) {
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    test_support::RunGuiFor(100);
    const auto [pos, id] = FindQuit(*window);
    ASSERT_NE(id, 0);
    gui::test::AnswerPopup(id);
    ASSERT_TRUE(gui::test::ClickMenuBar(window->GetWindow(), pos));
    EXPECT_TRUE(gui::Application::HasQuit());
    CloseDesktop(std::move(window));
}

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

class TidewellExplorerRemoteTest : public tidewell_test::ExplorerRemoteTest {
protected:
    TidewellExplorerRemoteTest() : ExplorerRemoteTest("tw-explorer") {}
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


// Runs the GUI loop until done (a live view's rows arrive there); false
// after ten seconds.
bool RunUntil(const std::function<bool()>& done) {
    return test_support::Settle(done);
}

// The child of parent whose text names login; 0 for none.
uint32_t UserNode(const desktop::ExplorerTree& tree, uint32_t parent, const std::string& login) {
    for (const uint32_t id : tree.GetList().GetChildNodes(parent)) {
        const TwKeyValueList keys(binding::Wide(tree.GetUrl(id)));
        if (binding::Narrow(keys.GetValue(binding::UString(u"login"))) == login) return id;
    }
    return 0;
}

// The environment of the view the active frame shows; null for none. The
// view is the combined view, or the frame tests' stand-in where that took
// the view's URLs earlier in this process.
const TwEnvironmentOptions* ShownCalendar(TidewellDesktopWindow& window) {
    auto* controller = dynamic_cast<TwRoxController*>(window.GetActiveFrame().GetController().get());
    TwTaskWindow* task = controller != nullptr ? controller->GetTaskWindow() : nullptr;
    if (task == nullptr) return nullptr;
    TwFrame* main = task->FindFrame(binding::UString(TwFrame::kMainFrame), TwFrame::kFindInChildren);
    if (main == nullptr || main->GetComponent() == nullptr) return nullptr;
    TwRunningOptionsState* state = task->GetRunningOptionsState();
    return state != nullptr ? &state->GetEnvironment() : nullptr;
}

TEST_F(TidewellExplorerRemoteTest, ANewUserFromTheServersNodeLogsInAndHerCalendarOpens) {
    ProvideUserTemplate();
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    desktop::ExplorerTree& tree = window->GetExplorerTree();
    gui::TreeList list = window->GetExplorer();
    const uint32_t team = AddTeam(*window);
    ASSERT_NE(team, 0u);
    (void)gui::test::TakePopupLog();
    const TwCalendarServerPathList& configured = TwClientSession::Get().GetOptions().CalendarServers;
    const std::string teamUid = binding::Narrow(configured.At(configured.Count() - 1)->Uid);

    // Opened, the server shows its users.
    list.ExpandNode(team);
    ASSERT_TRUE(RunUntil([&] { return UserNode(tree, team, "ann") != 0 && UserNode(tree, team, "bob") != 0; }));
    EXPECT_EQ(list.GetNodeText(UserNode(tree, team, "bob")), "Bob");
    // The server's built-in accounts are no users to show.
    test_support::RunGuiFor(50);
    for (const uint32_t id : list.GetChildNodes(team)) EXPECT_NE(list.GetNodeText(id), "(no name)");

    // A new user, no administrator, from the node's first entry.
    gui::test::ScriptDialog({"!Name=Carol", "!Login=carol", "!Password=carol-secret", "!Ok"});
    gui::test::AnswerPopup(1);
    tree.ShowContextMenu(team, {5, 5});
    const std::vector<gui::test::PopupRecord> popups = gui::test::TakePopupLog();
    ASSERT_EQ(popups.size(), 1u);
    ASSERT_FALSE(popups[0].items.empty());
    EXPECT_EQ(popups[0].items[0].command, "CreateUser");
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
    (void)gui::test::TakeDialogLog();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    ASSERT_TRUE(RunUntil([&] { return UserNode(tree, team, "carol") != 0; }));
    const uint32_t carol = UserNode(tree, team, "carol");
    EXPECT_EQ(list.GetNodeText(carol), "Carol");
    const binding::UString carolUid = TwKeyValueList(binding::Wide(tree.GetUrl(carol))).GetValue(u"calendaruid");
    ASSERT_FALSE(carolUid.IsEmpty());

    TwOptions& options = TwClientSession::Get().GetOptions();
    TwCalendarServerPath asAnn;
    asAnn.AssignMembers(*configured.At(configured.Count() - 1));
    const std::shared_ptr<TwServerConnection> annConnection = TwClientSession::Get().GetServerConnection(asAnn);
    ASSERT_TRUE(annConnection);
    const LocalDataViewRef ann = annConnection->GetDataView(false);
    ASSERT_NE(ann.object, nullptr);
    TwClientResource record;
    ASSERT_TRUE(GetResourceByUid(*ann.object, carolUid, record));
    EXPECT_EQ(binding::Narrow(record.Login), "carol");
    EXPECT_EQ(record.IsAdministrator, 0);
    EXPECT_EQ(record.MayRemoveForeignItems, 1);

    // She logs in with her password.
    TwCalendarServerPath* asCarol = options.CalendarServers.Append();
    asCarol->AssignMembers(asAnn);
    asCarol->Uid = u"as-carol";
    asCarol->Login = u"carol";
    asCarol->Password = u"carol-secret";
    const std::shared_ptr<TwServerConnection> carolConnection = TwClientSession::Get().GetServerConnection(*asCarol);
    ASSERT_TRUE(carolConnection);
    const LocalDataViewRef her = carolConnection->GetDataView(false);
    ASSERT_NE(her.object, nullptr);
    ASSERT_TRUE(RunUntil([&] { return her.object->GetUser() != nullptr; }));
    EXPECT_TRUE(her.object->IsLoggedIn());
    const std::shared_ptr<const TwResource> self = her.object->GetUser();
    ASSERT_TRUE(self);
    EXPECT_EQ(self->Uid, carolUid);

    // Her node opens the combined view on her calendar; the window's title
    // names the server and who looks at it, as the schedule window's does.
    ASSERT_TRUE(list.SelectNode(carol));
    const TwEnvironmentOptions* shown = ShownCalendar(*window);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->CalendarUid, carolUid);
    EXPECT_EQ(binding::Narrow(shown->CalendarServerUid), teamUid);
    const std::string title = "ann on 127.0.0.1:" + server_->Port() + " - Tidewell";
    EXPECT_TRUE(RunUntil([&] { return window->GetWindow().GetText() == title; })) << window->GetWindow().GetText();

    // "NewEvent" on her node: a folder under the root on the same calendar.
    const size_t rootChildren = list.GetChildNodes(tree.GetRoot()).size();
    gui::test::ScriptDialog({"!Name=Carol's events", "!Ok"});
    gui::test::AnswerPopup(2);  // her node's second entry
    tree.ShowContextMenu(carol, {5, 5});
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
    (void)gui::test::TakeDialogLog();
    (void)gui::test::TakePopupLog();
    ASSERT_EQ(list.GetChildNodes(tree.GetRoot()).size(), rootChildren + 1);
    const TwEnvironmentOptions& made = *options.Environments.At(options.Environments.Count() - 1);
    EXPECT_EQ(made.CalendarUid, carolUid);
    const uint32_t folder =
        tree.FindChild(tree.GetRoot(), "cmbview?type=event&cfg=" + binding::Narrow(made.Uid));
    ASSERT_NE(folder, 0u);
    EXPECT_EQ(list.GetNodeText(folder), "Carol's events");
    ASSERT_TRUE(list.SelectNode(folder));
    shown = ShownCalendar(*window);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->CalendarUid, carolUid);
    EXPECT_EQ(binding::Narrow(shown->CalendarServerUid), teamUid);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    CloseDesktop(std::move(window));
}

}  // namespace
