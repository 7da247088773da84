// The server node against a real twserver: its menu by the viewer's
// rights, "delete" only for a remote server, "open" announcing the users
// and finishing once loaded, a new user made from the template, and the
// two mends: a server uid holding "/" gives its users the right URL, and a
// deleted server's node ignores "open"; a delete or rename stored at once.
#include "client/explorer/TwServerExplorerComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/explorer/TwUserDialogs.h"
#include "client/explorer/TwUserExplorerComponent.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwResourceRecords.h"
#include "explorer_node_support.h"
#include "platform/binding/exceptions.h"
#include "tests/client/explorer/explorer_server_support.h"

namespace {

using binding::Narrow;
using binding::UString;
using explorer_test::Bool;
using explorer_test::BoxesShownLater;
using explorer_test::MakeNode;
using explorer_test::RecordingEnvironment;
using explorer_test::RecordingListener;
using explorer_test::RunCommand;
using explorer_test::RunUntil;

// The base runs the server and the configured entries, whose uids are "srv-" and a login. The
// login decides the rights a node has, so a test picks its viewer by choosing the entry.
class ServerNodeTest : public explorer_test::ServerTest {
protected:
    void TearDown() override {
        // A test may install a dialog hook that refers to its own local variables. The hook has to
        // go before another test could call it.
        TwUserDialogs::Reset();
        ServerTest::TearDown();
    }
    static std::string NodeUrl(const std::string& serverUid) { return ".component:tw/cmbview?serveruid=" + serverUid; }
    // The entry "srv-ann" gives a node that acts as ann, "srv-bob" one that acts as bob.
    static binding::Reference<TwExplorerNode> ServerNode(const std::string& login) {
        return MakeNode(TwServerExplorerComponent::GetStaticClassInfo(), NodeUrl("srv-" + login).c_str());
    }
    static std::vector<std::string> Commands(TwExplorerNode& node) {
        std::vector<std::string> names;
        const binding::Sequence commands = node.GetCommands();
        for (size_t i = 0; i < commands.Length(); ++i) names.push_back(Narrow(commands.Element<UString>(i)));
        return names;
    }
    static binding::Reference<RecordingListener> Listen(TwExplorerNode& node) {
        binding::Reference<RecordingListener> listener(new RecordingListener());
        // The listener is not tied to one property name here. What it hears comes as "Name=value"
        // lines, and the tests pick out the ones that begin with "NewChild=".
        node.AddChangeListener(UString(), binding::Reference<binding::XPropertyChangeListener>(listener.get()));
        return listener;
    }
};

TEST_F(ServerNodeTest, TheMenuFollowsTheViewersRight) {
    struct Case {
        const char* login;
        std::vector<std::string> commands;
        int32_t createFlags;
    };
    // For ann, AdminServer and a separator are added. For bob that pair is missing altogether,
    // while CreateUser stays visible but disabled.
    const Case cases[] = {
        {"ann", {"CreateUser", "", "AdminServer", ""}, 0},
        {"bob", {"CreateUser", ""}, desktop::kMenuEntryDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        const binding::Reference<TwExplorerNode> node = ServerNode(c.login);
        // A fatal check, since the node is used at once on the next line.
        ASSERT_TRUE(node);
        const binding::Sequence menu = node->GetPopupMenu();
        std::vector<std::string> commands;
        for (size_t i = 0; i < menu.Length(); ++i) {
            commands.push_back(Narrow(menu.Element<desktop::ExplorerMenuEntry>(i).Command));
        }
        EXPECT_EQ(commands, c.commands);
        // The first entry is CreateUser in both cases. Its text is the same for both viewers, and
        // only the flags tell whether it can be used.
        const auto& create = menu.Element<desktop::ExplorerMenuEntry>(0);
        EXPECT_EQ(create.Flags, c.createFlags);
        EXPECT_EQ(Narrow(create.Text), Narrow(TwResId(TwServerExplorerComponent::kCreateUserText).LoadUString()));
        // The entry without a command is a separator, so the empty strings in the expected lists
        // stand for these.
        EXPECT_EQ(menu.Element<desktop::ExplorerMenuEntry>(1).Flags, desktop::kMenuEntrySeparator);
    }
}

TEST_F(ServerNodeTest, AdminServerShowsTheOptionsToAdministratorsOnly) {
    struct Case {
        const char* login;
        size_t dialogs;
    };
    // bob comes first and gets no script, because no dialog may open for him. A script queued for
    // him would stay unused and be taken by ann's dialog.
    for (const Case& c : {Case{"bob", 0}, Case{"ann", 1}}) {
        SCOPED_TRACE(c.login);
        if (c.dialogs != 0) gui::test::ScriptDialog({"!Cancel"});
        const binding::Reference<TwExplorerNode> node = ServerNode(c.login);
        const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
        RunCommand(*node, u"AdminServer", env);
        // The command counts as finished for bob too, although nothing was shown. A refusal must
        // not leave the desktop waiting.
        EXPECT_EQ(env->finished, std::vector<std::string>{"AdminServer"});
        // Taking the log also empties it, so the second round counts its own dialogs alone.
        const auto dialogs = gui::test::TakeDialogLog();
        ASSERT_EQ(dialogs.size(), c.dialogs);
        if (c.dialogs != 0) {
            EXPECT_EQ(dialogs[0].title, "Server Options");
        }
    }
}

TEST_F(ServerNodeTest, ThePropertyDialogWritesTheServerAndSavesTheConfiguration) {
    const binding::Reference<TwExplorerNode> node = ServerNode("bob");
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    // A name is typed and then dropped by the cancel. The entry has to keep "Team" and no
    // configuration file may be written.
    gui::test::ScriptDialog({"!Name=Office", "!Cancel"});
    RunCommand(*node, u"showPropertyDialog", env);
    EXPECT_EQ(Narrow(Server("bob")->Name), "Team");
    EXPECT_FALSE(std::filesystem::exists(client() / "schedule.cfg"));
    gui::test::ScriptDialog({"!Name=Office", "!Ok"});
    RunCommand(*node, u"showPropertyDialog", env);
    // The same environment served both commands, and the cancelled dialog finished as well.
    EXPECT_EQ(env->finished, (std::vector<std::string>{"showPropertyDialog", "showPropertyDialog"}));
    EXPECT_EQ(Narrow(Server("bob")->Name), "Office");
    // The node shows the new name without being made again.
    EXPECT_EQ(Narrow(node->GetTitle()), "Office");
    EXPECT_TRUE(std::filesystem::exists(client() / "schedule.cfg"));
    (void)gui::test::TakeDialogLog();
}

TEST_F(ServerNodeTest, OnlyARemoteServerCanBeDeleted) {
    // This entry gets no server URL, which makes it the local calendar. The configured entry for
    // bob points at the running server.
    TwCalendarServerPath* local = TwClientSession::Get().GetOptions().CalendarServers.Append();
    local->Uid = u"here";
    local->Name = u"Here";
    const binding::Reference<TwExplorerNode> localNode =
        MakeNode(TwServerExplorerComponent::GetStaticClassInfo(), NodeUrl("here").c_str());
    EXPECT_EQ(Commands(*localNode), (std::vector<std::string>{"open", "showPropertyDialog", "AdminServer", "prepareMenu"}));
    const binding::Reference<TwExplorerNode> remote = ServerNode("bob");
    // The list is the same as the local one with "delete" added at the end.
    EXPECT_EQ(Commands(*remote),
              (std::vector<std::string>{"open", "showPropertyDialog", "AdminServer", "prepareMenu", "delete"}));
    EXPECT_EQ(Narrow(remote->GetTitle()), "Team");
    // A rename goes into the configured entry at once.
    binding::Any title;
    title.SetString(UString(u"Office"));
    remote->SetPropertyValue(UString(u"Title"), title);
    EXPECT_EQ(Narrow(Server("bob")->Name), "Office");
    EXPECT_EQ(Narrow(remote->GetTitle()), "Office");
    // A uid without an entry makes SetOwnURL return false, so the node is turned down instead of
    // existing without a server.
    EXPECT_FALSE(MakeNode(TwServerExplorerComponent::GetStaticClassInfo(), NodeUrl("nosuch").c_str())
                     ->SetOwnURL(binding::Wide(NodeUrl("nosuch"))));
}

// The local calendar's name on an entry a server URL points elsewhere (as
// --server does to the default entry) would say the wrong place.
TEST_F(ServerNodeTest, AServerWithoutANameOfItsOwnShowsItsAddress) {
    struct Case {
        const char16_t* name;
        const char16_t* url;
        const char* shown;
    };
    // The title falls back to the address when the name is empty, blank or the local calendar's
    // own name. The scheme and a trailing slash are left out, but the port stays. Without a URL,
    // the local calendar's name is right and is kept.
    const Case cases[] = {
        {u"", u"rox://127.0.0.1:7117", "127.0.0.1:7117"},
        {u"  ", u"rox://calendar.example.org:7200/", "calendar.example.org:7200"},
        {u"", u"", "Local calendar"},
        {u"Team", u"rox://127.0.0.1:7117", "Team"},
        {u"Local calendar", u"rox://127.0.0.1:7117", "127.0.0.1:7117"},
        {u"Local calendar", u"", "Local calendar"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.url)));
        // The entries stay in the list from one case to the next, so each needs a uid of its own,
        // "unnamed0" to "unnamed5", for its node to find the right one.
        const std::string uid = "unnamed" + std::to_string(n++);
        TwCalendarServerPath* server = TwClientSession::Get().GetOptions().CalendarServers.Append();
        server->Uid = binding::Wide(uid);
        server->Name = UString(c.name);
        server->ServerURL = UString(c.url);
        const binding::Reference<TwExplorerNode> node =
            MakeNode(TwServerExplorerComponent::GetStaticClassInfo(), NodeUrl(uid).c_str());
        EXPECT_EQ(Narrow(node->GetTitle()), c.shown);
    }
}

TEST_F(ServerNodeTest, OpenTwiceAnnouncesEachUserOnceAndFinishesTheLastOpenWhenLoaded) {
    const UString bob = UidOf("bob");
    const binding::Reference<TwExplorerNode> node = ServerNode("ann");
    const binding::Reference<RecordingListener> listener = Listen(*node);
    const binding::Reference<RecordingEnvironment> first(new RecordingEnvironment());
    const binding::Reference<RecordingEnvironment> second(new RecordingEnvironment());
    RunCommand(*node, u"open", first);
    // The second open comes while the first is still loading. It replaces the first view, and the
    // first environment then never hears of a finish.
    RunCommand(*node, u"open", second);
    // Nothing is finished yet because the users arrive later, through the event loop. An "open"
    // must not be reported as done when the command merely returns.
    EXPECT_TRUE(second->finished.empty());
    ASSERT_TRUE(RunUntil([&] { return !second->finished.empty(); }));
    // The loop runs on a little after the finish, so that a second finish or a late announcement
    // from the first view would show up in the checks below.
    test_support::RunGuiFor(50);
    EXPECT_EQ(second->finished, std::vector<std::string>{"open"});
    EXPECT_TRUE(first->finished.empty());
    // The first view was closed: nobody is announced twice.
    EXPECT_EQ(explorer_test::CountChildren(listener->heard, "NewChild", bob, "Bob"), 1U);
    EXPECT_EQ(explorer_test::CountChildren(listener->heard, "NewChild", UidOf("ann"), "Ann"), 1U);
    // Every property the row holds as a string, in order.
    const auto text = std::find_if(listener->heard.begin(), listener->heard.end(), [](const std::string& line) {
        return line.starts_with("NewChild=") && line.find("login=bob") != std::string::npos;
    });
    ASSERT_NE(text, listener->heard.end());
    // The text ends in "email=" with nothing behind it: a property whose string is empty is still
    // written out, so the set and order of the parts stay the same.
    EXPECT_TRUE(text->ends_with("&title=Bob&login=bob&email=")) << *text;
}

TEST_F(ServerNodeTest, TheUsersOfAServerWhoseUidHoldsASlashOpenOnTheirCalendar) {
    TwCalendarServerPath* slashed = TwClientSession::Get().GetOptions().CalendarServers.Append();
    // The entry takes over ann's settings, so it reaches the same server with the same rights. The
    // uid is set afterwards, so that nothing copied can replace it.
    slashed->AssignMembers(*Server("ann"));
    slashed->Uid = u"team/2024/7";
    const UString bob = UidOf("bob");
    // The desktop joins the servers node's URL and the child's text as they are.
    const std::string ownUrl = NodeUrl("team/2024/7");
    const binding::Reference<TwExplorerNode> node =
        MakeNode(TwServerExplorerComponent::GetStaticClassInfo(), ownUrl.c_str());
    // The slashes in the uid must not cut it short, or no entry would be found. This has to hold
    // before the users can be looked at.
    ASSERT_NE(static_cast<TwServerExplorerComponent*>(node.get())->GetServer(), nullptr);
    const binding::Reference<RecordingListener> listener = Listen(*node);
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"open", env);
    ASSERT_TRUE(RunUntil([&] { return !env->finished.empty(); }));
    std::string text;
    for (const std::string& line : listener->heard) {
        // "NewChild=" has nine characters, so substr(9) leaves the child's own text.
        if (line.starts_with("NewChild=") && line.find("login=bob") != std::string::npos) text = line.substr(9);
    }
    // The text has to begin with the calendar's uid and carry no server part, because the server's
    // URL is put in front of it next.
    ASSERT_TRUE(text.starts_with("calendaruid=")) << text;

    // Here the test does what the desktop does: the server node's URL, "&" and the announced text
    // form the URL of the user node.
    const binding::Reference<TwExplorerNode> user =
        MakeNode(TwUserExplorerComponent::GetStaticClassInfo(), (ownUrl + "&" + text).c_str());
    auto* userNode = static_cast<TwUserExplorerComponent*>(user.get());
    ASSERT_NE(userNode->GetServer(), nullptr);
    // The user node has to read the server's uid up to the "&" and keep both slashes. A uid cut at
    // a slash would find no server or the wrong one.
    EXPECT_EQ(Narrow(userNode->GetServer()->Uid), "team/2024/7");
    EXPECT_EQ(userNode->GetCalendarUid(), bob);
    EXPECT_EQ(Narrow(user->GetTitle()), "Bob");
}

TEST_F(ServerNodeTest, ADeletedServersNodeIgnoresOpen) {
    const binding::Reference<TwExplorerNode> node = ServerNode("bob");
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    // With false as argument the command finishes but removes nothing. Only true takes the entry
    // out of the configuration.
    RunCommand(*node, u"delete", env, Bool(false));
    ASSERT_NE(Server("bob"), nullptr);
    RunCommand(*node, u"delete", env, Bool(true));
    EXPECT_EQ(Server("bob"), nullptr);
    // The node outlives its entry, because the test still holds a reference. "open" then has to
    // finish at once and make no view, since there is no server left to ask.
    RunCommand(*node, u"open", env);
    EXPECT_EQ(env->finished, (std::vector<std::string>{"delete", "delete", "open"}));
    EXPECT_EQ(static_cast<TwServerExplorerComponent*>(node.get())->GetUsersView(), nullptr);
    // Without an entry, "delete" is no longer offered, and the list is the same as that of a local
    // server.
    EXPECT_EQ(Commands(*node), (std::vector<std::string>{"open", "showPropertyDialog", "AdminServer", "prepareMenu"}));
}

// A rename or delete in the explorer is in the configuration read back from
// disk; while saves fail it is told with the reason and undone (a rename
// throws, so the desktop shows it and keeps the old name).
TEST_F(ServerNodeTest, ARenameOrDeleteIsStoredOrToldAndUndone) {
    // A first save puts the unchanged servers on disk, so that the state read back at the end
    // shows what the later steps stored.
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    {
        const binding::Reference<TwExplorerNode> bob = ServerNode("bob");
        const binding::Reference<TwExplorerNode> cara = ServerNode("cara");
        binding::Any title;
        title.SetString(UString(u"Office"));
        const binding::Reference<RecordingEnvironment> failed(new RecordingEnvironment());
        // From here to the matching call, saves fail on purpose. The rename and the delete both
        // have to put back what they had already changed in memory.
        TwClientSession::FailSavesForTest(true);
        try {
            bob->SetPropertyValue(UString(u"Title"), title);
            // Reached only if the rename did not throw. It records a failure without ending the
            // test, so the failing saves are still switched off below.
            ADD_FAILURE() << "a rename that was not stored passed";
        } catch (const binding::Exception& e) {
            EXPECT_NE(Narrow(e.Message()).find("saves are made to fail"), std::string::npos);
        }
        RunCommand(*cara, u"delete", failed, Bool(true));
        // The box for the failed delete is not shown within the command but later, so it is
        // collected here, while saves are still failing.
        const std::vector<gui::test::MessageBoxRecord> boxes = BoxesShownLater();
        // Switched back before the fatal check below. If that check ended the test first, saves
        // would go on failing in later tests.
        TwClientSession::FailSavesForTest(false);
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].resId, TwClientSession::kSaveFailedText);
        // A failed delete is reported as aborted and not as finished, so the desktop can tell that
        // the server is still there.
        EXPECT_EQ(failed->aborted, std::vector<std::string>{"delete"});
        EXPECT_EQ(Narrow(Server("bob")->Name), "Team");
        EXPECT_EQ(Narrow(bob->GetTitle()), "Team");
        ASSERT_NE(Server("cara"), nullptr);

        // The same rename and delete are made again with saves working. They succeed on the same
        // nodes, so the undo left those in a usable state.
        bob->SetPropertyValue(UString(u"Title"), title);
        const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
        RunCommand(*cara, u"delete", env, Bool(true));
        EXPECT_EQ(env->finished, std::vector<std::string>{"delete"});
    }
    // The nodes and environments went with the scope above. The options are then read from disk,
    // where bob has the new name, cara is gone and ann is untouched.
    TwClientSession::Release();
    ASSERT_NE(Server("bob"), nullptr);
    EXPECT_EQ(Narrow(Server("bob")->Name), "Office");
    EXPECT_EQ(Server("cara"), nullptr);
    EXPECT_NE(Server("ann"), nullptr);
}

// No administrator, but one who may clear other organisers' invitations
// out of his own calendar.
TEST_F(ServerNodeTest, ANewUserFromATemplateWithoutFlagsIsNoAdministrator) {
    // The template sets the default alarm and says nothing about rights. The stream is a
    // temporary, so the file is closed and complete at the end of the statement.
    std::ofstream(client() / "defuser.txt") << "Begin:Resources\nDefaultAlarmOn:true\nEnd:Resources\n";
    UString made;
    bool adminShown = true;
    // The hook takes the place of the dialog. It is given the server, the template and the
    // resource to fill in, and a return of 1 counts as OK.
    TwUserDialogs::Get().newUser = [&](TwCalendarServerPath& server, const TwResource& templ,
                                       TwResource& collected) -> int16_t {
        EXPECT_EQ(Narrow(server.Uid), "srv-ann");
        // The template's flag is noted here and checked after the command, which shows what the
        // dialog was offered and not just what was stored.
        adminShown = templ.IsAdministrator != 0;
        collected.Name = u"Carol";
        collected.Login = u"carol";
        collected.Password = u"carol-secret";
        // The new user's uid is already set before the dialog is asked. Keeping it lets the test
        // find the same user on the server afterwards.
        made = collected.Uid;
        return 1;
    };
    const binding::Reference<TwExplorerNode> node = ServerNode("ann");
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"CreateUser", env);
    EXPECT_EQ(env->finished, std::vector<std::string>{"CreateUser"});
    EXPECT_FALSE(adminShown);
    ASSERT_FALSE(made.IsEmpty());
    TwClientResource carol;
    // The user is read back through ann's own view of the server, so the checks cover what the
    // server holds and not the object the hook filled in.
    ASSERT_TRUE(GetResourceByUid(*ViewAs("ann").object, made, carol));
    EXPECT_EQ(Narrow(carol.Name), "Carol");
    EXPECT_EQ(carol.IsAdministrator, 0);
    EXPECT_EQ(carol.MayRemoveForeignItems, 1);
    // This value comes from the template's DefaultAlarmOn line, which shows that the template
    // reached the stored user.
    EXPECT_EQ(carol.DefaultAlarmOn, 1);
    // An entry that logs in as carol has to lead to the same uid, so the login and password set in
    // the hook were stored too.
    AddServer("carol");
    EXPECT_EQ(UidOf("carol"), made);

    // Without a template nothing is asked.
    std::filesystem::remove(client() / "defuser.txt");
    // The hook is still installed and would set this again. If it stays empty after the command,
    // no dialog was asked.
    made = UString();
    RunCommand(*node, u"CreateUser", env);
    EXPECT_TRUE(made.IsEmpty());
}

}  // namespace
