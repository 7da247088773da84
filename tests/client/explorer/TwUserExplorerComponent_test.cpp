// The user node against a real twserver: its URL, a rename sent as one
// change of "Name", "delete" refused for the server's only administrator
// and otherwise heard back by the server node as "DeleteMe", and "NewTask"
// making a folder on the user's calendar.
#include "client/explorer/TwUserExplorerComponent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/explorer/RegisterExplorer.h"
#include "client/explorer/TwRootExplorerComponent.h"
#include "client/explorer/TwServerExplorerComponent.h"
#include "client/explorer/TwUserDialogs.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/session/TwResourceRecords.h"
#include "explorer_node_support.h"
#include "tests/client/explorer/explorer_server_support.h"

namespace {

using binding::Narrow;
using binding::UString;
using explorer_test::Bool;
using explorer_test::MakeNode;
using explorer_test::RecordingEnvironment;
using explorer_test::RecordingListener;
using explorer_test::RunCommand;
using explorer_test::RunUntil;

// The tests reach a user through a node made from its URL, run commands or set properties on it,
// and then read the result from the server, the options or a listener.
class UserNodeTest : public explorer_test::ServerTest {
protected:
    void TearDown() override {
        // A test below installs a dialog that refers to its own local variables, so it has to be
        // gone before another test can call it.
        TwUserDialogs::Reset();
        ServerTest::TearDown();
    }
    // A user's node as the desktop makes it under ann's server.
    static binding::Reference<TwExplorerNode> UserNode(const UString& uid, const char* title) {
        // The parts are joined without escaping, so a title must not hold characters with a
        // meaning in a URL, such as "&". For "u-1" and "Dora" the end reads
        // "&calendaruid=u-1&title=Dora".
        const std::string url = ".component:tw/cmbview?serveruid=srv-ann&calendaruid=" + Narrow(uid) + "&title=" + title;
        return MakeNode(TwUserExplorerComponent::GetStaticClassInfo(), url.c_str());
    }
};

TEST_F(UserNodeTest, ItsUrlNamesServerCalendarAndTitle) {
    const binding::Reference<TwExplorerNode> node = UserNode(u"u-1", "Dora");
    // The cast is unchecked and holds because MakeNode was given this class's info.
    auto* user = static_cast<TwUserExplorerComponent*>(node.get());
    ASSERT_NE(user->GetServer(), nullptr);
    EXPECT_EQ(Narrow(user->GetCalendarUid()), "u-1");
    EXPECT_EQ(Narrow(node->GetTitle()), "Dora");
    EXPECT_EQ(explorer_test::Text(node->GetPropertyValue(UString(u"ViewDescription"))), "QuorvelIcon;116");
    const binding::Sequence menu = node->GetPopupMenu();
    ASSERT_EQ(menu.Length(), 3U);
    EXPECT_EQ(Narrow(menu.Element<desktop::ExplorerMenuEntry>(0).Command), "NewTask");
    EXPECT_EQ(Narrow(menu.Element<desktop::ExplorerMenuEntry>(1).Command), "NewEvent");
    // A server uid that is not configured makes the node refuse the URL.
    EXPECT_FALSE(node->SetOwnURL(u".component:tw/cmbview?serveruid=nosuch&calendaruid=u-1"));
    // A missing title is no error: the node is made and its title is empty.
    const binding::Reference<TwExplorerNode> untitled =
        MakeNode(TwUserExplorerComponent::GetStaticClassInfo(), ".component:tw/cmbview?serveruid=srv-ann&calendaruid=x");
    EXPECT_EQ(Narrow(untitled->GetTitle()), "");
}

TEST_F(UserNodeTest, ARenameChangesOnlyTheUsersNameOnTheServer) {
    const UString bob = UidOf("bob");
    const binding::Reference<TwExplorerNode> node = UserNode(bob, "Bob");
    binding::Any title;
    title.SetString(UString(u"Robert"));
    // Setting the property is the whole rename; no command follows, and the node's title and the
    // server's record both change.
    node->SetPropertyValue(UString(u"Title"), title);
    EXPECT_EQ(Narrow(node->GetTitle()), "Robert");
    TwClientResource record;
    ASSERT_TRUE(GetResourceByUid(*ViewAs("ann").object, bob, record));
    EXPECT_EQ(Narrow(record.Name), "Robert");
    // The login is unchanged, so the rename did not overwrite the rest of the record.
    EXPECT_EQ(Narrow(record.Login), "bob");
}

TEST_F(UserNodeTest, DeleteSparesTheOnlyAdministratorAndRemovesAUser) {
    const binding::Reference<TwExplorerNode> server =
        MakeNode(TwServerExplorerComponent::GetStaticClassInfo(), ".component:tw/cmbview?serveruid=srv-ann");
    // The listener is attached to the server node, not to the user's: the removal is expected
    // there, although the command runs on another node.
    binding::Reference<RecordingListener> heard(new RecordingListener());
    server->AddChangeListener(UString(), binding::Reference<binding::XPropertyChangeListener>(heard.get()));
    const binding::Reference<RecordingEnvironment> opened(new RecordingEnvironment());
    RunCommand(*server, u"open", opened);
    // The open ends on its own time, so the test waits for it before the first delete.
    ASSERT_TRUE(RunUntil([&] { return !opened->finished.empty(); }));

    struct Case {
        const char* login;
        const char* title;
        bool refused;
    };
    // The order matters: ann is refused and stays, and her view is what both rows use to look for
    // the record.
    const Case cases[] = {{"ann", "Ann", true}, {"bob", "Bob", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        const UString uid = UidOf(c.login);
        const binding::Reference<TwExplorerNode> node = UserNode(uid, c.title);
        const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
        RunCommand(*node, u"delete", env, Bool(true));
        // The command is reported as finished in both rows, so a refusal shows in the message box
        // and not here.
        EXPECT_EQ(env->finished, std::vector<std::string>{"delete"});
        // Taking the log must also empty it, as bob's row expects no box right after the one ann's
        // row caused.
        const auto boxes = gui::test::TakeMessageBoxLog();
        // An assertion, because the box is read by index below.
        ASSERT_EQ(boxes.size(), c.refused ? 1U : 0U);
        if (c.refused) {
            EXPECT_EQ(boxes[0].resId, TwUserExplorerComponent::kOnlyAdministratorText);
        }
        TwClientResource record;
        // The return value says whether the record was found: a refused delete leaves it, a
        // granted one removes it.
        EXPECT_EQ(GetResourceByUid(*ViewAs("ann").object, uid, record), c.refused);
        if (!c.refused) {
            // The news reaches the server node some time after the command, hence the wait.
            EXPECT_TRUE(
                RunUntil([&] { return explorer_test::CountChildren(heard->heard, "DeleteMe", uid, c.title) == 1; }));
        }
    }
}

TEST_F(UserNodeTest, ThePropertyDialogRunsOnTheUsersCalendarAndSavesAfterOk) {
    const UString bob = UidOf("bob");
    const binding::Reference<TwExplorerNode> node = UserNode(bob, "Bob");
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"showPropertyDialog", env);  // no dialog installed: nothing
    std::vector<std::string> asked;
    int16_t answer = 0;
    // The lambda takes its surroundings by reference, so changing answer further down changes what
    // the next run of the dialog returns.
    TwUserDialogs::Get().existingUser = [&](TwCalendarServerPath& server, const UString& calendarUid,
                                            const binding::Reference<binding::XPropertyAccessor>& shown) {
        asked.push_back(Narrow(server.Uid) + " " + Narrow(calendarUid));
        // The dialog is handed the node itself, so a property it sets lands on the node that was
        // clicked.
        EXPECT_EQ(shown.get(), static_cast<binding::XPropertyAccessor*>(node.get()));
        // The reminder choice the dialog keeps in the server's entry.
        TwCalendarOptions* entry = server.Calendars.Append();
        entry->CalendarUid = calendarUid;
        entry->ShowAlarms = 1;
        return answer;
    };
    RunCommand(*node, u"showPropertyDialog", env);
    // The dialog added its entry before it returned 0, yet neither the file nor the configured
    // server shows it: changes are taken over after the answer 1 alone.
    EXPECT_FALSE(std::filesystem::exists(client() / "schedule.cfg"));
    EXPECT_EQ(Server("ann")->Calendars.Count(), 0);
    answer = 1;
    RunCommand(*node, u"showPropertyDialog", env);
    EXPECT_TRUE(std::filesystem::exists(client() / "schedule.cfg"));
    // One entry and not two, so the one from the cancelled run is not carried along.
    ASSERT_EQ(Server("ann")->Calendars.Count(), 1);
    EXPECT_EQ(Server("ann")->Calendars.At(0)->CalendarUid, bob);
    // The dialog was asked twice although the command ran three times, as it was not installed for
    // the first run; the command still finished each time.
    EXPECT_EQ(asked, (std::vector<std::string>(2, "srv-ann " + Narrow(bob))));
    EXPECT_EQ(env->finished, std::vector<std::string>(3, "showPropertyDialog"));
}

TEST_F(UserNodeTest, ThePropertyDialogsReminderChoiceReachesTheConfiguredServer) {
    RegisterExplorer();
    const UString bob = UidOf("bob");
    const binding::Reference<TwExplorerNode> node = UserNode(bob, "Bob");
    gui::test::ScriptDialog({"!ShowAlarms=1", "!Ok"});
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"showPropertyDialog", env);
    // No script left over means that the dialog really opened and took the steps.
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0U);
    (void)gui::test::TakeDialogLog();
    // Unregistered before the assertions below, which would leave the test early when they fail.
    UnregisterExplorer();
    const TwCalendarOptionsList& calendars = Server("ann")->Calendars;
    ASSERT_EQ(calendars.Count(), 1);
    EXPECT_EQ(calendars.At(0)->CalendarUid, bob);
    EXPECT_EQ(calendars.At(0)->ShowAlarms, 1);
}

TEST_F(UserNodeTest, NewTaskMakesAFolderOnTheUsersCalendar) {
    RegisterExplorer();
    // The folder dialog lists the servers by name.
    Server("bob")->Name = u"Bob's";
    Server("cara")->Name = u"Cara's";
    const UString bob = UidOf("bob");
    const binding::Reference<TwExplorerNode> root =
        MakeNode(TwRootExplorerComponent::GetStaticClassInfo(), ".component:tw");
    binding::Reference<RecordingListener> heard(new RecordingListener());
    // The root is listened to because the new folder is announced there and not at the user's
    // node.
    root->AddChangeListener(UString(), binding::Reference<binding::XPropertyChangeListener>(heard.get()));
    const binding::Reference<TwExplorerNode> node = UserNode(bob, "Bob");
    gui::test::ScriptDialog({"!Name=Bob's tasks", "!Ok"});
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"NewTask", env);
    (void)gui::test::TakeDialogLog();
    UnregisterExplorer();
    EXPECT_EQ(env->finished, std::vector<std::string>{"NewTask"});
    const TwEnvironmentOptionsList& folders = TwClientSession::Get().GetOptions().Environments;
    // This guards the index below: with no folder, Count() - 1 would turn into 65535 in the cast.
    ASSERT_GT(folders.Count(), 0);
    // The new folder is expected at the end of the list.
    const TwEnvironmentOptions& made = *folders.At(static_cast<uint16_t>(folders.Count() - 1));
    // The folder takes both halves from the node: the server is ann's, the calendar is bob's.
    EXPECT_EQ(Narrow(made.CalendarServerUid), "srv-ann");
    EXPECT_EQ(made.CalendarUid, bob);
    ASSERT_FALSE(heard->heard.empty());
    EXPECT_EQ(heard->heard.back(), "NewChild=cmbview?type=task&cfg=" + Narrow(made.Uid));
}

}  // namespace
