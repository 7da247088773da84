// The user dialog against a real twserver: what each viewer and access mode
// may edit, the one update a change sends, the local reminder choice, the
// OK checks, the dialog without a server, and the server's own rules with
// the dialog bypassed.
#include "client/explorer/TwUserPropertyDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/options/TwCalendarOptions.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwContainerUpdates.h"
#include "client/session/TwResourceRecords.h"
#include "core/values/TwResId.h"
#include "explorer_test_support.h"
#include "platform/gui/test_hooks.h"
#include "user_server_fixture.h"

namespace {

using binding::Narrow;
using binding::UString;
using explorer_test::UserServerTest;

// Comparing with the loaded resource keeps the tests independent of the wording and language of
// the texts.
std::string Text(uint16_t id) { return Narrow(TwResId(id).LoadUString()); }

// Most tests follow one pattern: build the dialog on a server path and a user, swap in a recording
// view where the sent changes matter, then either load the values by hand or run a script through
// Execute. Afterwards they look at the controls, the recorder, the path's local entries and the
// server's record.
class UserDialogTest : public UserServerTest {
protected:
    static gui::Window Control(TwUserPropertyDialog& dialog, const char16_t* name) {
        FmxControl* control = dialog.FindControl(name);
        // A name that is not found gives an empty window instead of a null access.
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    }
    static bool Hidden(TwUserPropertyDialog& dialog, const char16_t* name) {
        FmxControl* control = dialog.FindControl(name);
        // A control the form does not have counts as hidden, so a check for hidden alone does not
        // prove that the control exists.
        return control == nullptr || control->IsHidden();
    }
    static std::vector<std::string> Names(const TwPropertySetUpdate& change) {
        std::vector<std::string> out;
        // The names keep the order of the update, so comparing the result with a vector checks
        // number and order as well.
        for (uint16_t i = 0; i < change.Values.Count(); ++i) out.push_back(Narrow(change.Values.At(i)->PropertyName));
        return out;
    }
};

TEST_F(UserDialogTest, TheAccessModeDecidesWhatIsShownAndEditable) {
    struct Case {
        uint16_t mode;
        bool shown;
        bool editable;
    };
    // Showing and editing are kept apart: in the last row the fields stay blank although they can
    // be edited.
    const Case cases[] = {{0x33, true, true}, {0x31, true, false}, {0x03, false, true}};
    // Editing controls; "!Login" is never editable for an existing user.
    const char16_t* const editing[] = {u"!Name",          u"!Password",          u"!EMail",
                                       u"!ReadAccess",    u"!Set_WorkTime",      u"!EXPL_COMP_PROP_PROP_Add",
                                       u"!DesignatesList", u"!DesignateAddButton", u"!DefaultAlarm_OnOff"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto [view, recorder] = Recorded(u"as-bob");
        // Set on the recorder before the dialog is given the view, so that loading already meets
        // this mode.
        recorder->accessMode = c.mode;
        TwUserPropertyDialog dialog(gui::Window(), Path(u"as-bob"), Ann(), {});
        dialog.SetDataView(view);
        dialog.LoadValues();
        ASSERT_TRUE(dialog.IsBound());
        for (const char16_t* name : editing) {
            SCOPED_TRACE(Narrow(UString(name)));
            EXPECT_EQ(Control(dialog, name).IsEnabled(), c.editable);
        }
        EXPECT_FALSE(Control(dialog, u"!Login").IsEnabled());
        // The reminder choice is kept in the local options and not on the server, so the access
        // mode does not lock it.
        EXPECT_TRUE(Control(dialog, u"!ShowAlarms").IsEnabled());
        EXPECT_EQ(Control(dialog, u"!Name").GetText(), c.shown ? "Ann" : "");
        EXPECT_EQ(Control(dialog, u"!Login").GetText(), c.shown ? "ann" : "");
        // "bob" is no administrator: the rights are not his to see.
        EXPECT_TRUE(Hidden(dialog, u"!IsAdmin"));
        EXPECT_TRUE(Hidden(dialog, u"!MayRemoveForeignItems"));
    }
}

// An administrator edits another user. The script changes one field, and the test follows that
// change into the update, the node's title and the server's record.
TEST_F(UserDialogTest, AnnRenamingBobSendsOneChangeOfTheName) {
    auto [view, recorder] = Recorded(u"as-ann");
    binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Bob"));
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), Bob(), explorer_test::AsNode(node.get()));
    // The dialog works on the recorded view from here on, so what it sends can be counted.
    dialog.SetDataView(view);
    gui::test::ScriptDialog({"!Name=Robert", "!Ok"});
    ASSERT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 0u);
    EXPECT_FALSE(Control(dialog, u"!Login").IsEnabled());
    EXPECT_EQ(Control(dialog, u"!Login").GetText(), "bob");
    EXPECT_FALSE(Hidden(dialog, u"!IsAdmin"));
    // Open to change because bob is not the server's only administrator; for ann herself the box
    // is disabled, as the next test shows.
    EXPECT_TRUE(Control(dialog, u"!IsAdmin").IsEnabled());
    // The password is never read and shows masked.
    EXPECT_EQ(Control(dialog, u"!Password").GetText(), "");
    EXPECT_NE(Control(dialog, u"!Password").GetStyle() & gui::kStylePassword, 0u);
    ASSERT_EQ(recorder->sent.size(), 1u);
    EXPECT_EQ(recorder->sent[0].Type, 3);
    EXPECT_EQ(recorder->sent[0].Uid, Bob());
    // Just the changed property travels. Sending all fields would write back old values over what
    // others changed meanwhile.
    EXPECT_EQ(Names(recorder->sent[0]), std::vector<std::string>{"Name"});
    EXPECT_EQ(node->Title(), "Robert");
    // Read back through a view fetched separately: the recorder notes the change but also lets it
    // through.
    TwClientResource stored;
    ASSERT_TRUE(GetResourceByUid(*ViewOf(u"as-ann").object, Bob(), stored));
    EXPECT_EQ(Narrow(stored.Name), "Robert");
}

TEST_F(UserDialogTest, TheOnlyAdministratorCannotClearHisOwnFlag) {
    {
        // The inner block ends the first dialog before bob's flag changes, so the second one
        // starts from the new state.
        TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), Ann(), {});
        dialog.LoadValues();
        EXPECT_TRUE(dialog.GetAccountBlock().GetIsAdmin().IsChecked());
        EXPECT_FALSE(Control(dialog, u"!IsAdmin").IsEnabled());
        EXPECT_TRUE(Control(dialog, u"!MayRemoveForeignItems").IsEnabled());
    }
    TwResource flags;
    flags.IsAdministrator = 1;
    // The list at the end names the properties to write; the blank name and login in flags
    // therefore do not touch bob's.
    UpdateContainerItem(*ViewOf(u"as-ann").object, UString(kResourcesContainerPath), UString(), Bob(), flags,
                        {u"IsAdministrator"});
    // With two administrators on the server the same box on the same user is now enabled.
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), Ann(), {});
    dialog.LoadValues();
    EXPECT_TRUE(Control(dialog, u"!IsAdmin").IsEnabled());
}

TEST_F(UserDialogTest, BobOnHimselfSeesNoRights) {
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-bob"), Bob(), {});
    dialog.LoadValues();
    ASSERT_TRUE(dialog.IsBound());
    EXPECT_EQ(Control(dialog, u"!Name").GetText(), "Bob");
    EXPECT_TRUE(Control(dialog, u"!Name").IsEnabled());
    EXPECT_TRUE(Hidden(dialog, u"!IsAdmin"));
    EXPECT_TRUE(Hidden(dialog, u"!MayRemoveForeignItems"));
    // Hidden and disabled as well: a user without the right cannot change it on himself.
    EXPECT_FALSE(Control(dialog, u"!MayRemoveForeignItems").IsEnabled());
}

TEST_F(UserDialogTest, OkWithoutChangeSendsNothingAndKeepsTheReminderChoiceLocally) {
    TwCalendarServerPath& path = Path(u"as-ann");
    path.Calendars.Clear();
    // Dan's entry goes in first, so it must still be at index 0 after every step on bob's.
    TwCalendarOptions* other = path.Calendars.Append();
    other->CalendarUid = Dan();
    other->ShowAlarms = 1;
    // Two categories: an unchanged OK must not send them back reordered.
    TwResource categories;
    for (const char16_t* name : {u"Team", u"Travel"}) {
        const UString text(name);
        (void)categories.Categories.Insert(categories.Categories.Count(), &text);
    }
    // Written straight to the server and not through a recorder, so it does not count among the
    // changes the dialog sends.
    UpdateContainerItem(*ViewOf(u"as-ann").object, UString(kResourcesContainerPath), UString(), Bob(), categories,
                        {u"Categories"});
    struct Case {
        const char* step;
        size_t entries;  // of bob's after OK
    };
    // The steps share one path and build on each other: switching on adds an entry, switching on
    // again adds no second one, switching off removes it, and switching off again finds nothing to
    // remove.
    const Case cases[] = {{"!ShowAlarms=1", 1}, {"!ShowAlarms=1", 1}, {"!ShowAlarms=0", 0}, {"!ShowAlarms=0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        auto [view, recorder] = Recorded(u"as-ann");
        TwUserPropertyDialog dialog(gui::Window(), path, Bob(), {});
        dialog.SetDataView(view);
        gui::test::ScriptDialog({c.step, "!Ok"});
        ASSERT_EQ(dialog.Execute(), 1);
        // The reminder choice did change in some steps, but it belongs to the local path, so there
        // is nothing for the server.
        EXPECT_EQ(recorder->sent.size(), 0u);
        size_t entries = 0;
        for (uint16_t i = 0; i < path.Calendars.Count(); ++i) {
            if (path.Calendars.At(i)->CalendarUid != Bob()) continue;
            ++entries;
            // An entry of bob's that exists has the reminder on; off is stored as no entry, not as
            // an entry with 0.
            EXPECT_EQ(path.Calendars.At(i)->ShowAlarms, 1);
        }
        EXPECT_EQ(entries, c.entries);
        // Another user's entry stays as it was.
        ASSERT_GE(path.Calendars.Count(), 1);
        EXPECT_EQ(path.Calendars.At(0)->CalendarUid, Dan());
    }
}

TEST_F(UserDialogTest, ANewUserNeedsANameAndAFreeLogin) {
    TwResource fresh;
    fresh.Uid = u"fresh-uid";
    // This constructor takes a whole record instead of a uid and makes the dialog one for a new
    // user.
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), fresh);
    EXPECT_TRUE(dialog.IsNewUser());
    // The name is left empty and the login is taken, so OK is refused on both counts and the
    // dialog stays open until the script cancels it.
    gui::test::ScriptDialog({"!Login=bob", "!Ok", "!Cancel"});
    EXPECT_EQ(dialog.Execute(), 0);
    const auto dialogs = gui::test::TakeDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, Text(TwUserPropertyDialog::kNewTitleText));
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    // The name is checked before the login, and a failed name does not stop the second check.
    EXPECT_EQ(boxes[0].text, Text(TwExplorerPropertyDialog::kEmptyNameText));
    EXPECT_EQ(boxes[1].text, Text(TwUserPropertyDialog::kLoginTakenText));
    // Both checks run; the focus ends in "!Login".
    gui::test::MoveFocus(Control(dialog, u"!EMail"));
    dialog.HandleControl(UString(u"!Ok"));
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 2u);
    EXPECT_TRUE(Control(dialog, u"!Login").HasFocus());
    // A new user's login is editable; a free one passes.
    EXPECT_TRUE(Control(dialog, u"!Login").IsEnabled());
    Control(dialog, u"!Login").SetText("carl");
    // The login is checked alone here, so the name that is still empty does not matter.
    EXPECT_TRUE(dialog.CheckLogin());
}

TEST_F(UserDialogTest, ANewUsersValuesCarryBothRightsFlags) {
    TwResource fresh;
    fresh.Uid = u"fresh-uid";
    // The new record comes with the right granted and the script takes it away, so the result has
    // to come from the box and not from the record.
    fresh.MayRemoveForeignItems = 1;
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), fresh);
    gui::test::ScriptDialog({"!Name=Carl", "!Login=carl", "!MayRemoveForeignItems=0", "!Ok"});
    ASSERT_EQ(dialog.Execute(), 1);
    (void)gui::test::TakeDialogLog();
    TwResource collected;
    // Both flags start at 1 here, so the zeros below show that unchecked boxes are written too.
    collected.IsAdministrator = 1;
    collected.MayRemoveForeignItems = 1;
    dialog.CollectValues(collected);
    EXPECT_EQ(Narrow(collected.Name), "Carl");
    EXPECT_EQ(Narrow(collected.Login), "carl");
    EXPECT_EQ(collected.IsAdministrator, 0);
    EXPECT_EQ(collected.MayRemoveForeignItems, 0);
    // Five work days by default.
    EXPECT_EQ(collected.TimeModifiers.Count(), 5);
}

TEST_F(UserDialogTest, WithoutARecordTheDialogSaysSoAndWritesNothing) {
    struct Case {
        const char* what;
        const char16_t* server;
        bool knownUser;
    };
    // Two ways to have no record: the first server gives no view at all, the second answers but
    // does not know the uid.
    const Case cases[] = {{"no data view", u"gone", true}, {"no such user", u"as-ann", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwCalendarServerPath& path = Path(c.server);
        path.Calendars.Clear();
        binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Bob"));
        TwUserPropertyDialog dialog(gui::Window(), path, c.knownUser ? Bob() : UString(u"nobody"),
                                    explorer_test::AsNode(node.get()));
        // The script tries a local change, a change for the server and OK, so that each place it
        // could be written to can be checked for having stayed empty.
        gui::test::ScriptDialog({"!ShowAlarms=1", "!Name=Robert", "!Ok"});
        EXPECT_EQ(dialog.Execute(), 0);
        size_t ours = 0;
        // Just the dialog's own message is counted, because other boxes may be logged as well, for
        // instance about the server. The comparison adds 1 or 0.
        for (const auto& box : gui::test::TakeMessageBoxLog()) ours += box.text == Text(TwUserPropertyDialog::kNoRecordText);
        EXPECT_EQ(ours, 1u);
        EXPECT_FALSE(dialog.IsBound());
        EXPECT_EQ(path.Calendars.Count(), 0);
        // The node is not renamed either, although the script typed a new name.
        EXPECT_EQ(node->writes, 0);
    }
    TwClientResource bob;
    ASSERT_TRUE(GetResourceByUid(*ViewOf(u"as-ann").object, Bob(), bob));
    EXPECT_EQ(Narrow(bob.Name), "Bob");
}

TEST_F(UserDialogTest, AChangeTheServerRefusesIsReported) {
    auto [view, recorder] = Recorded(u"as-ann");
    // The refusal is armed before the dialog runs, so it meets the update sent on OK.
    recorder->refuseNext = true;
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), Bob(), {});
    dialog.SetDataView(view);
    gui::test::ScriptDialog({"!EMail=bob@example.org", "!ShowAlarms=1", "!Ok"});
    // The answer is 1 in spite of the refusal: OK closes the dialog and the failure is reported in
    // a box.
    EXPECT_EQ(dialog.Execute(), 1);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    // The message says why: the server's own words go with it.
    EXPECT_EQ(boxes[0].text, TextWithReason(Text(TwUserPropertyDialog::kUpdateRefusedText), "refused by the test"));
    // The line above builds its expected text with the same helper, so this check makes sure that
    // the reason really is in the box.
    EXPECT_NE(boxes[0].text.find("refused by the test"), std::string::npos);
    EXPECT_TRUE(recorder->sent.empty());
    // The local choice is kept all the same.
    EXPECT_TRUE(dialog.IsShowAlarmsChecked());
    // The entry was stored although the server refused the other change, so the two do not depend
    // on each other.
    ASSERT_EQ(Path(u"as-ann").Calendars.Count(), 1);
}

// The rights are the server's: with the dialog bypassed, none of these
// changes reaches "Rights.Resources".
TEST_F(UserDialogTest, TheServerHoldsItsRulesWithoutTheDialog) {
    const LocalDataViewRef ann = ViewOf(u"as-ann");
    const LocalDataViewRef bob = ViewOf(u"as-bob");
    ASSERT_NE(bob.object, nullptr);
    const UString path(kResourcesContainerPath);
    // Cleared, both flags: the server counts a super administrator too.
    TwResource cleared;
    cleared.IsAdministrator = 0;
    // With this flag left standing, ann would still count as an administrator after the change,
    // and the case would not test the loss of the last one.
    cleared.IsSuperAdministrator = 0;
    cleared.MayRemoveForeignItems = 0;
    TwResource newcomer;
    newcomer.Name = u"Carl";
    newcomer.Login = u"carl";
    TwResource twin;
    twin.Name = u"Bob Two";
    // The login is the one bob already has; the name differs, so the login is what must be
    // refused.
    twin.Login = u"bob";
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes refer to the records and views above by reference and are run further down,
    // while those are still alive.
    const Case cases[] = {
        {"bob inserts a user", [&] { InsertContainerItem(*bob.object, path, UString(), newcomer); }},
        {"bob clears ann's flags",
         [&] {
             UpdateContainerItem(*bob.object, path, UString(), Ann(), cleared,
                                 {u"IsAdministrator", u"MayRemoveForeignItems"});
         }},
        {"ann clears her own flags",
         [&] {
             // Her flags are cleared together, unlike in bob's attempt above, where the question
             // is who asks and not who is left.
             UpdateContainerItem(*ann.object, path, UString(), Ann(), cleared,
                                 {u"IsAdministrator", u"IsSuperAdministrator"});
         }},
        {"ann removes herself", [&] { RemoveContainerItem(*ann.object, path, UString(), Ann()); }},
        {"ann inserts a second bob", [&] { InsertContainerItem(*ann.object, path, UString(), twin); }},
    };
    // One snapshot serves all rows, because no row may change anything. If one did, the rows after
    // it would fail too.
    const std::vector<std::string> before = Snapshot(ann);
    // Two empty snapshots would be equal and make the whole test pass without checking anything.
    ASSERT_FALSE(before.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.change();
        } catch (const binding::Exception&) {
            // Refused aloud or silently: what counts is what is stored.
        }
        EXPECT_EQ(Snapshot(ann), before);
    }
}

}  // namespace
