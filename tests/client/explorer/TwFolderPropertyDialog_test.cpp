// The event and task folder dialogs: the name rule, which panes a folder
// shows, the style and filter choosers, new folders made by the
// configuration through the hook, and the server and user lists against a
// real twserver.
#include "client/explorer/TwFolderPropertyDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/explorer/RegisterExplorer.h"
#include "client/explorer/TwEventFolderDialog.h"
#include "client/explorer/TwServersExplorerComponent.h"
#include "client/explorer/TwTaskFolderDialog.h"
#include "client/forms/FmxControl.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwComboViewOptions.h"
#include "core/values/TwResId.h"
#include "explorer_test_support.h"
#include "tests/client/explorer/explorer_node_support.h"
#include "platform/gui/list_box.h"
#include "platform/gui/test_hooks.h"
#include "rox/binding/remote_connection.h"
#include "tests/client/dialogs/option_sets_fixture.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"

namespace {

using binding::Narrow;
using binding::UString;

// Gives the resource text in the form the dialog and message logs use, so the tests compare with
// the resource and not with a fixed wording.
std::string Text(uint16_t id) {
    return Narrow(TwResId(id).LoadUString());
}

class TwFolderPropertyDialogTest : public dialogs_test::OptionSetDialogsFixture {};

TEST_F(TwFolderPropertyDialogTest, ANameOfAnotherFolderIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        // Also decides the expected result: with 0 messages Execute returns 1, otherwise the
        // refused Ok leaves the dialog open and the Cancel after it returns 0.
        size_t messages;
        const char* stored;
    };
    // The refused cases need a Cancel after the Ok, because the dialog stays open. The folder's
    // own name must pass, so the rule has to leave the edited folder out when it looks for
    // duplicates.
    const Case cases[] = {
        {"another folder's name", {"!Name=Tasks", "!Ok", "!Cancel"}, 1, "Events"},
        {"an empty name", {"!Name=", "!Ok", "!Cancel"}, 1, "Events"},
        {"its own name", {"!Name=Events", "!Ok"}, 0, "Events"},
        {"a new name", {"!Name=Meetings", "!Ok"}, 0, "Meetings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same stored name, whatever an earlier case has written.
        events->Name = u"Events";
        binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Events"));
        TwEventFolderDialog dialog(gui::Window(), *events, Options(), explorer_test::AsNode(node.get()));
        gui::test::ScriptDialog(c.steps);
        EXPECT_EQ(dialog.Execute(), c.messages == 0 ? 1 : 0);
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), c.messages);
        if (c.messages != 0) {
            // A name already taken and an empty name are refused with the same text.
            EXPECT_EQ(boxes[0].text, Text(TwFolderPropertyDialog::kNameNotValidText));
        }
        EXPECT_EQ(Narrow(events->Name), c.stored);
    }
}

TEST_F(TwFolderPropertyDialogTest, AnEventFolderStoresThePanesItShows) {
    struct Case {
        const char* tasks;
        const char* calendar;
        uint16_t visibility;
    };
    // The events pane is always stored and counts 2; the tasks box adds 1 and the calendar box
    // adds 4. Both boxes off give 2, only the calendar gives 2 + 4 = 6, and both on give 1 + 2 + 4
    // = 7.
    const Case cases[] = {{"0", "0", 2}, {"0", "1", 6}, {"1", "0", 3}, {"1", "1", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tasks) + c.calendar);
        // Starts with all bits set, so the exact comparison below fails if the dialog only adds
        // bits and leaves old ones standing.
        events->RunningOptions.CombinedViewOptions.Visibility = 0xFFFF;
        binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Events"));
        TwEventFolderDialog dialog(gui::Window(), *events, Options(), explorer_test::AsNode(node.get()));
        gui::test::ScriptDialog({std::string("!Check_Tasks=") + c.tasks, std::string("!Check_Calendar=") + c.calendar,
                                 "!Ok"});
        EXPECT_EQ(dialog.Execute(), 1);
        EXPECT_EQ(events->RunningOptions.CombinedViewOptions.Visibility, c.visibility);
        // The task choosers follow the box.
        const bool tasksShown = std::string(c.tasks) == "1";
        EXPECT_EQ(dialog.GetChooser(2).GetNameList().IsEnabled(), tasksShown);
        EXPECT_EQ(dialog.GetChooser(3).GetNameList().IsEnabled(), tasksShown);
        // The first chooser does not depend on the tasks box and stays enabled in each case.
        EXPECT_TRUE(dialog.GetChooser(0).GetNameList().IsEnabled());
    }
}

TEST_F(TwFolderPropertyDialogTest, TheBoxesShowTheFoldersPanes) {
    // The tasks pane is left out, so the boxes must load with tasks off and the choosers must
    // already follow that without a click.
    events->RunningOptions.CombinedViewOptions.Visibility = TwComboViewPane::kEvents | TwComboViewPane::kCalendar;
    binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Events"));
    TwEventFolderDialog dialog(gui::Window(), *events, Options(), explorer_test::AsNode(node.get()));
    gui::test::ScriptDialog({"!Cancel"});
    EXPECT_EQ(dialog.Execute(), 0);
    // The dialog object outlives Execute, so its controls can still be read after it was closed.
    EXPECT_FALSE(dialog.GetChooser(3).GetNameList().IsEnabled());
    EXPECT_TRUE(dialog.GetChooser(1).GetNameList().IsEnabled());
    // Cancel stores nothing.
    EXPECT_EQ(events->RunningOptions.CombinedViewOptions.Visibility, TwComboViewPane::kEvents | TwComboViewPane::kCalendar);
}

TEST_F(TwFolderPropertyDialogTest, ATaskFolderShowsTheTaskListAlone) {
    // All panes are set beforehand; a plain Ok must reduce them to the task list.
    tasks->RunningOptions.CombinedViewOptions.Visibility = 0xFFFF;
    binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Tasks"));
    TwTaskFolderDialog dialog(gui::Window(), *tasks, Options(), explorer_test::AsNode(node.get()));
    gui::test::ScriptDialog({"!Ok"});
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(tasks->RunningOptions.CombinedViewOptions.Visibility, TwComboViewPane::kTasks);
    // The dialog of an existing folder leaves its title alone; only a new folder is titled by its
    // kind, as the next test shows.
    EXPECT_FALSE(dialog.IsTitleSet());
}

TEST_F(TwFolderPropertyDialogTest, ANewFolderIsTitledByItsKind) {
    // Sets up the hook through which the configuration opens the folder dialog. It is taken back
    // at the end of the test.
    RegisterExplorer();
    struct Case {
        bool event;
        uint16_t title;
    };
    for (const Case c : {Case{true, TwEventFolderDialog::kNewTitleText}, Case{false, TwTaskFolderDialog::kNewTitleText}}) {
        SCOPED_TRACE(c.title);
        const uint16_t before = Options().Environments.Count();
        gui::test::ScriptDialog({"!Name=Fresh", "!Cancel"});
        // A cancelled dialog gives a null pointer, and the entry made for it must be out of the
        // list again.
        EXPECT_EQ(c.event ? Options().NewEventEnvironment(true, std::nullopt, std::nullopt)
                          : Options().NewTaskEnvironment(true, std::nullopt, std::nullopt),
                  nullptr);
        EXPECT_EQ(Options().Environments.Count(), before);  // cancelled: gone again
        const auto log = gui::test::TakeDialogLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].title, Text(c.title));
        // The title's id makes the name unique. The folder made for the first kind stays in the
        // list, so a plain "Fresh" in both rounds would break the name rule in the second.
        gui::test::ScriptDialog({"!Name=Fresh " + std::to_string(c.title), "!Ok"});
        TwEnvironmentOptions* made = c.event ? Options().NewEventEnvironment(true, std::nullopt, std::nullopt)
                                             : Options().NewTaskEnvironment(true, std::nullopt, std::nullopt);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Narrow(made->Name), "Fresh " + std::to_string(c.title));
        (void)gui::test::TakeDialogLog();
    }
    UnregisterExplorer();
}

// A twserver with "ann" and two users both named "Dan"; the configuration
// knows it as "Office" and a server nobody answers as "Gone".
class FolderServerListsTest : public dialogs_test::OptionSetDialogsFixture {
protected:
    // Hides the function of the base fixture, so it has to call that one itself. The remote
    // service is registered here, before a dialog connects to a server.
    static void SetUpTestSuite() {
        OptionSetDialogsFixture::SetUpTestSuite();
        (void)binding::RemoteConnection::RegisterService();
    }
    void SetUp() override {
        OptionSetDialogsFixture::SetUp();
        // The users of one name differ in their login, "dan" and "dave", which is how the tests
        // tell them apart. If the server does not start, the assertion leaves SetUp before server_
        // is used for its port.
        ASSERT_NO_FATAL_FAILURE(test_support::StartServerWithUsers(
            config(), data(), {{"ann", "-admin", "-name", "Ann"}, {"dan", "-name", "Dan"}, {"dave", "-name", "Dan"}},
            server_));
        TwCalendarServerPathList& servers = Options().CalendarServers;
        // Removes the fixture's own servers, which fixes the positions the tests rely on: 0 is
        // "Office" and 1 is "Gone".
        servers.Clear();
        AddServer(u"office", u"Office", server_->Port());
        AddServer(u"gone", u"Gone", test_support::FreePort());
        events->CalendarServerUid = u"office";
        // The folder has a server but no user yet, so a stored user can only come from the dialog.
        events->CalendarUid = u"";
    }
    void TearDown() override {
        OptionSetDialogsFixture::TearDown();
        // Null when the server never started. Otherwise it must end with code 0, and its output is
        // shown if it does not.
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }

    // Appends a server entry with the login of "ann". Uid and name are given separately, so a test
    // can list the same server twice under one name.
    static void AddServer(const char16_t* uid, const char16_t* name, const std::string& port) {
        TwCalendarServerPath* path = Options().CalendarServers.Append();
        path->Uid = uid;
        path->Name = name;
        path->ServerURL = binding::Wide("rox://127.0.0.1:" + port);
        path->Login = u"ann";
        path->Password = u"ann-secret";
    }
    // Gives a handle to the list box inside the named control, or an empty one when there is no
    // such control. The handle refers to the live list, so it also shows entries filled in after
    // it was fetched.
    static gui::ListBox List(TwFolderPropertyDialog& dialog, const char16_t* name) {
        FmxControl* control = dialog.FindControl(name);
        return gui::ListBox::From(control != nullptr ? control->GetWindow(true) : gui::Window());
    }
    // Keeps order and duplicates, since several tests depend on two equal names standing side by
    // side.
    static std::vector<std::string> Entries(const gui::ListBox& list) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.GetEntryCount(); ++i) out.push_back(list.GetEntry(i));
        return out;
    }

    // Both server directories lie in the fixture's own folder, apart from the client's
    // configuration file there.
    std::filesystem::path config() const { return std::filesystem::path(folder.Text()) / "server-config"; }
    std::filesystem::path data() const { return std::filesystem::path(folder.Text()) / "server-data"; }

    std::unique_ptr<test_support::ServerProcess> server_;
};

TEST_F(FolderServerListsTest, TheChosenUserIsStoredWithHisLogin) {
    gui::test::ScriptDialog({"UserResource=Ann", "!Ok"});
    {
        // The block ends the first dialog before the second one is made, so the second can only
        // know what was stored in the folder. The dialog also works with no explorer node, as the
        // empty reference here shows.
        TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
        ASSERT_EQ(dialog.Execute(), 1);
    }
    EXPECT_EQ(Narrow(events->CalendarServerUid), "office");
    EXPECT_FALSE(events->CalendarUid.IsEmpty());
    // The folder stores the login, "ann", and not the name "Ann" that the list shows.
    EXPECT_EQ(Narrow(events->CalendarName), "ann");

    // Shown again: the servers by name, the users of the folder's server in
    // the server's order, each folder's own selected.
    TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
    // Fills the controls without running the dialog, so the lists can be read directly.
    dialog.LoadValues();
    const gui::ListBox servers = List(dialog, u"!ServerPathUid");
    const gui::ListBox users = List(dialog, u"UserResource");
    EXPECT_EQ(Entries(servers), (std::vector<std::string>{"Office", "Gone"}));
    EXPECT_EQ(servers.GetSelectEntry(), "Office");
    EXPECT_EQ(Entries(users), (std::vector<std::string>{"Ann", "Dan", "Dan"}));
    EXPECT_EQ(users.GetSelectEntry(), "Ann");
    EXPECT_EQ(dialog.GetSelectedUserUid(), events->CalendarUid);
}

TEST_F(FolderServerListsTest, OfTwoUsersOfOneNameTheOneChosenIsStored) {
    // The list is "Ann", "Dan", "Dan" at positions 0 to 2. The first round picks 2 and stores
    // "dave"; the second starts from that stored user and picks 1, which must store "dan". A
    // lookup by name would give the same user both times.
    for (uint16_t pos : {2, 1}) {
        SCOPED_TRACE(pos);
        TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
        dialog.LoadValues();
        List(dialog, u"UserResource").SelectEntryPos(pos);
        // Selecting from code is followed by the handler called by hand; in a scripted dialog the
        // list calls it itself.
        dialog.UserSelected();
        dialog.StoreValues();
        EXPECT_EQ(Narrow(events->CalendarName), pos == 2 ? "dave" : "dan");
    }
}

TEST_F(FolderServerListsTest, OfTwoServersOfOneNameTheOneShownOrChosenIsStored) {
    // One server known twice under one name: "Office", "Gone", "Office".
    AddServer(u"office-2", u"Office", server_->Port());
    struct Case {
        const char16_t* shown;
        uint16_t chosen;  // kListNone: left as shown
        const char* stored;
    };
    // The first two cases store what was shown, the other two a changed choice. In the third,
    // "office-2" is shown at position 2, then position 0 is picked and "office" must be stored.
    // The names are equal, so only the position can tell the entries apart.
    const Case cases[] = {{u"office", gui::kListNone, "office"},
                          {u"office-2", gui::kListNone, "office-2"},
                          {u"office-2", 0, "office"},
                          {u"office", 2, "office-2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.shown)) + " " + std::to_string(c.chosen));
        events->CalendarServerUid = c.shown;
        TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
        dialog.LoadValues();
        gui::ListBox servers = List(dialog, u"!ServerPathUid");
        // The entry shown must be found by the folder's uid; by name, "office-2" would end up at
        // position 0.
        EXPECT_EQ(servers.GetSelectEntryPos(), UString(c.shown) == UString(u"office") ? 0 : 2);
        if (c.chosen != gui::kListNone) {
            servers.SelectEntryPos(c.chosen);
            dialog.ServerSelected();
        }
        dialog.StoreValues();
        EXPECT_EQ(Narrow(events->CalendarServerUid), c.stored);
    }
}

TEST_F(FolderServerListsTest, AServerNotReachedKeepsTheFoldersUserOnlyWhereItWas) {
    struct Case {
        const char* what;
        const char16_t* server;
        std::vector<std::string> steps;
        const char* uid;  // stored afterwards, and the login with it
        const char* name;
    };
    // With the server out of reach no users can be listed. If the folder already belonged to that
    // server, the stored user and login are kept; if the server was changed to it, both are
    // emptied.
    const Case cases[] = {
        {"the folder's server is gone", u"gone", {"!Ok"}, "kept-uid", "kept"},
        // The user belongs to the server left: never to the one chosen.
        {"a server chosen that is gone", u"office", {"!ServerPathUid=Gone", "!Ok"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events->CalendarServerUid = c.server;
        events->CalendarUid = u"kept-uid";
        events->CalendarName = u"kept";
        gui::test::ScriptDialog(c.steps);
        TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
        ASSERT_EQ(dialog.Execute(), 1);
        EXPECT_EQ(Narrow(events->CalendarServerUid), "gone");
        EXPECT_EQ(Narrow(events->CalendarUid), c.uid);
        EXPECT_EQ(Narrow(events->CalendarName), c.name);
        // Nothing is selected in either case. A kept user therefore comes from what the folder had
        // stored, not from the list.
        EXPECT_TRUE(dialog.GetSelectedUserUid().IsEmpty());
        // Without a connection the dialog has no data view either.
        EXPECT_EQ(dialog.GetDataView().ref, nullptr);
    }
}

TEST_F(FolderServerListsTest, TheValueLookupKnowsTheChosenUser) {
    TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
    dialog.LoadValues();
    gui::ListBox users = List(dialog, u"UserResource");
    // The loop below picks positions 1 and 2, so the list must be filled first.
    ASSERT_EQ(users.GetEntryCount(), 3);
    for (uint16_t pos : {1, 2}) {
        users.SelectEntryPos(pos);
        dialog.UserSelected();
        EXPECT_FALSE(dialog.GetSelectedUserUid().IsEmpty());
        // The lookup behind the controls must follow each pick, also between the two users of the
        // same name.
        EXPECT_EQ(dialog.GetControlList().GetTranslator().GetUserId(), dialog.GetSelectedUserUid());
    }
    List(dialog, u"!ServerPathUid").SelectEntry("Gone");
    dialog.ServerSelected();
    // Changing to a server that does not answer must clear the user in the lookup, or the last one
    // picked from the old server would stay in use.
    EXPECT_TRUE(dialog.GetControlList().GetTranslator().GetUserId().IsEmpty());
}

TEST_F(FolderServerListsTest, PickingAServerAndAUserInTheDialogRetargetsItAsTheyArePicked) {
    // Starts from the server that cannot be reached with a user stored, so everything checked
    // below must come from the two picks.
    events->CalendarServerUid = u"gone";
    events->CalendarUid = u"kept-uid";
    // Picked as a person picks: the lists' own handlers do the work.
    gui::test::ScriptDialog({"!ServerPathUid=Office", "UserResource=Dan", "!Ok"});
    TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
    ASSERT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(Entries(List(dialog, u"UserResource")), (std::vector<std::string>{"Ann", "Dan", "Dan"}));
    EXPECT_NE(dialog.GetDataView().ref, nullptr);
    // The lookup and the stored folder must name the same user once the dialog is closed.
    EXPECT_EQ(dialog.GetControlList().GetTranslator().GetUserId(), events->CalendarUid);
    EXPECT_EQ(Narrow(events->CalendarServerUid), "office");
    // The script picks by name, and of the two users called "Dan" it gets the first, whose login
    // is "dan".
    EXPECT_EQ(Narrow(events->CalendarName), "dan");
}

TEST_F(FolderServerListsTest, AnotherServerRefillsTheUsersAndSelectsTheFirst) {
    events->CalendarServerUid = u"gone";
    events->CalendarUid = u"kept-uid";
    TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
    dialog.LoadValues();
    // Fetched while the list is still empty; the same handle then shows the users after the server
    // was changed.
    const gui::ListBox users = List(dialog, u"UserResource");
    EXPECT_EQ(users.GetEntryCount(), 0);
    // Changes the server directly, without going through the server list.
    dialog.SelectServer(*Options().FindCalendarServer(u"office"));
    EXPECT_EQ(Entries(users), (std::vector<std::string>{"Ann", "Dan", "Dan"}));
    // The kept user is not on the new server, so the first one is selected instead of leaving the
    // list without a selection.
    EXPECT_EQ(users.GetSelectEntryPos(), 0);
    EXPECT_NE(dialog.GetDataView().ref, nullptr);
    // A task folder's choosers follow the new server as well.
    TwTaskFolderDialog taskDialog(gui::Window(), *tasks, Options(), {});
    taskDialog.LoadValues();
    gui::ListBox servers = List(taskDialog, u"!ServerPathUid");
    servers.SelectEntry("Office");
    // Goes through the handler here, while the event dialog above was given its server directly;
    // both ways must fill the users.
    taskDialog.ServerSelected();
    EXPECT_EQ(List(taskDialog, u"UserResource").GetSelectEntry(), "Ann");
    taskDialog.StoreValues();
    EXPECT_EQ(Narrow(tasks->CalendarServerUid), "office");
    EXPECT_EQ(Narrow(tasks->CalendarName), "ann");
}

TEST_F(FolderServerListsTest, AServerAddedIsSelectedAndSavedAlsoWhenCancelled) {
    const std::filesystem::path saved = std::filesystem::path(folder.Text()) / "schedule.cfg";
    // Any earlier file is removed, so finding one afterwards proves that adding the server saved
    // the configuration.
    std::filesystem::remove(saved);
    // Two scripts are queued in the order the dialogs open: this one for the folder dialog, the
    // next for the server dialog that its AddServer step opens.
    gui::test::ScriptDialog({"!AddServer", "!Cancel"});
    gui::test::ScriptDialog({"!Name=Team", "!Server=127.0.0.1", "!Port=" + server_->Port(), "!Login=ann",
                             "!Password=ann-secret", "!Ok"});
    TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
    EXPECT_EQ(dialog.Execute(), 0);
    (void)gui::test::TakeDialogLog();
    // "Office", "Gone" and the new one. Cancel only drops the changes to the folder, not the
    // server added meanwhile.
    ASSERT_EQ(Options().CalendarServers.Count(), 3);
    const TwCalendarServerPath& added = *Options().CalendarServers.At(2);
    EXPECT_EQ(Narrow(added.Name), "Team");
    // The cancelled folder keeps its server and user.
    EXPECT_EQ(Narrow(events->CalendarServerUid), "office");
    ASSERT_TRUE(std::filesystem::exists(saved));
    std::ifstream in(saved, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Team"), std::string::npos);
    // Saved while the choosers hold their prototypes: none is written.
    EXPECT_EQ(text.find("Dummy"), std::string::npos);

    // Run again and store: the new server was selected with its users.
    gui::test::ScriptDialog({"!AddServer", "!Ok"});
    gui::test::ScriptDialog({"!Name=Lab", "!Server=127.0.0.1", "!Port=" + server_->Port(), "!Login=ann",
                             "!Password=ann-secret", "!Ok"});
    TwEventFolderDialog again(gui::Window(), *events, Options(), {});
    EXPECT_EQ(again.Execute(), 1);
    (void)gui::test::TakeDialogLog();
    ASSERT_EQ(Options().CalendarServers.Count(), 4);
    // "Team" from the cancelled run still holds position 2, so "Lab" is at 3. Ok without a pick
    // must store it, because adding a server also selects it.
    EXPECT_EQ(events->CalendarServerUid, Options().CalendarServers.At(3)->Uid);
    // The new server's users were loaded with it and the first one, "ann", was selected.
    EXPECT_EQ(Narrow(events->CalendarName), "ann");
}

TEST_F(FolderServerListsTest, AServerAddedFromTheDialogShowsUnderTheServersNodeAtOnce) {
    // The node of the server list exists before the dialog opens, as it would in an open explorer,
    // and has to learn of the new server by itself.
    const binding::Reference<TwExplorerNode> node = explorer_test::MakeNode(
        TwServersExplorerComponent::GetStaticClassInfo(), ".component:tw/cmbview?serveruid");
    const binding::Reference<explorer_test::RecordingListener> listener(new explorer_test::RecordingListener());
    node->AddChangeListener(UString(u"NewChild"), binding::Reference<binding::XPropertyChangeListener>(listener.get()));
    gui::test::ScriptDialog({"!AddServer", "!Cancel"});
    gui::test::ScriptDialog({"!Name=Team", "!Server=127.0.0.1", "!Port=" + server_->Port(), "!Login=ann",
                             "!Password=ann-secret", "!Ok"});
    TwEventFolderDialog dialog(gui::Window(), *events, Options(), {});
    EXPECT_EQ(dialog.Execute(), 0);
    (void)gui::test::TakeDialogLog();
    ASSERT_EQ(Options().CalendarServers.Count(), 3);
    // The listener notes each change as name, equals sign and value. The second equals sign is
    // part of the value, which is "=" followed by the new server's uid. The exact comparison also
    // shows that the server is announced only once, although the folder dialog was cancelled.
    EXPECT_EQ(listener->heard, std::vector<std::string>{"NewChild==" + Narrow(Options().CalendarServers.At(2)->Uid)});
}

}  // namespace
