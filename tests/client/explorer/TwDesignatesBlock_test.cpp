// The designates on the user dialog against a real twserver: listed last
// first and stored in their order, each entry keeping its uid (two users
// are named "Dan"), adding and removing, the add dialog's choice by
// position, and the designates' row record.
#include "client/explorer/TwDesignatesBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/explorer/RegisterExplorer.h"
#include "client/explorer/TwAddDesignateDialog.h"
#include "client/explorer/TwDesignatesBrowserObject.h"
#include "client/explorer/TwUserPropertyDialog.h"
#include "client/session/TwContainerUpdates.h"
#include "client/session/TwResourceRecords.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwTypeRegistry.h"
#include "platform/gui/test_hooks.h"
#include "user_server_fixture.h"

namespace {

using binding::Narrow;
using binding::UString;

// Runs the designates list of bob's user dialog against what the server holds. A test stores uids
// through the as-ann view, then works the dialog either by a script queued before Execute or by
// LoadValues and direct calls on its block. It compares three things: the labels in the list, the
// uids the block keeps by position, and bob's record fetched again. List order is the reverse of
// stored order, so expected uids read one way for the block and the other way for the server.
class DesignatesTest : public explorer_test::UserServerTest {
protected:
    // bob's designates, stored as given.
    void SetBobsDesignates(const std::vector<UString>& uids) {
        // Each insert goes in at Count, the end of the list, so the uids are stored in the order
        // the test names them.
        TwValueList list(GetUStringType());
        for (const UString& uid : uids) (void)list.Insert(list.Count(), &uid);
        SetResourceDesignates(*ViewOf(u"as-ann").object, list, Bob());
    }
    // Fetches bob anew on each call, so the answer is what was really stored and not what a dialog
    // still has in its controls.
    std::vector<UString> BobsDesignates() {
        TwClientResource bob;
        // An ASSERT would not compile here, because it returns without a value; a failed fetch is
        // marked and the function goes on.
        EXPECT_TRUE(GetResourceByUid(*ViewOf(u"as-ann").object, Bob(), bob));
        std::vector<UString> out;
        for (uint16_t i = 0; i < bob.Designates.Count(); ++i) {
            out.push_back(*static_cast<const UString*>(bob.Designates.GetObject(i)));
        }
        return out;
    }
    // Gives the labels only. Both users named Dan give the same string, so a test that must tell
    // them apart compares uids instead.
    static std::vector<std::string> Entries(const gui::ListBox& list) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.GetEntryCount(); ++i) out.push_back(list.GetEntry(i));
        return out;
    }
};

TEST_F(DesignatesTest, ListedLastFirstAndStoredInTheirOrderByUid) {
    // dave is the second "Dan": a name mapped back would store dan twice.
    SetBobsDesignates({Ann(), Dan(), Dave()});
    auto [view, recorder] = Recorded(u"as-ann");
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), Bob(), {});
    dialog.SetDataView(view);
    // The e-mail edit gives OK one real change to send, so the recorder can show that the
    // untouched designates do not travel with it.
    gui::test::ScriptDialog({"!EMail=bob@example.org", "!Ok"});
    ASSERT_EQ(dialog.Execute(), 1);
    TwDesignatesBlock& block = dialog.GetDesignatesBlock();
    EXPECT_EQ(Entries(block.GetList()), (std::vector<std::string>{"Dan", "Dan", "Ann"}));
    // Loading selects no entry for removal, so the button is off until a pick.
    EXPECT_FALSE(block.GetRemoveButton().IsEnabled());
    TwValueList stored(GetUStringType());
    // Store turns the list round again: shown as dave, dan, ann, it comes out as ann, dan, dave.
    block.Store(stored);
    ASSERT_EQ(stored.Count(), 3);
    EXPECT_EQ(*static_cast<const UString*>(stored.GetObject(0)), Ann());
    EXPECT_EQ(*static_cast<const UString*>(stored.GetObject(1)), Dan());
    EXPECT_EQ(*static_cast<const UString*>(stored.GetObject(2)), Dave());
    // Only the e-mail changed.
    ASSERT_EQ(recorder->sent.size(), 1u);
    ASSERT_EQ(recorder->sent[0].Values.Count(), 1);
    EXPECT_EQ(Narrow(recorder->sent[0].Values.At(0)->PropertyName), "EMail");
    EXPECT_EQ(BobsDesignates(), (std::vector<UString>{Ann(), Dan(), Dave()}));
}

TEST_F(DesignatesTest, AddingSelectsAListedUserAndAppendsAnother) {
    SetBobsDesignates({Ann()});
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), Bob(), {});
    // ann is listed already; bob himself is not.
    gui::test::ScriptDialog({"!DesignateAddButton", "!DesignateAddButton", "!Ok"});
    // Scripts are used up in the order they were queued: each press of the add button in the first
    // one opens an add dialog that takes the next. That makes the three dialogs counted in the
    // log.
    gui::test::ScriptDialog({"UserResource=Ann", "!Ok"});
    gui::test::ScriptDialog({"UserResource=Bob", "!Ok"});
    ASSERT_EQ(dialog.Execute(), 1);
    const auto log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 3u);
    TwDesignatesBlock& block = dialog.GetDesignatesBlock();
    // Choosing Ann adds no second entry, and Bob goes to the end, where he is left selected.
    EXPECT_EQ(Entries(block.GetList()), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(block.GetList().GetSelectEntryPos(), 1);
    EXPECT_TRUE(block.GetRemoveButton().IsEnabled());
    // Stored last entry first.
    EXPECT_EQ(BobsDesignates(), (std::vector<UString>{Bob(), Ann()}));

    // Listed again: only selected.
    block.Add(Ann(), u"Ann");
    EXPECT_EQ(block.GetList().GetEntryCount(), 2);
    EXPECT_EQ(block.GetList().GetSelectEntryPos(), 0);
}

TEST_F(DesignatesTest, RemovingSelectsTheEntryBefore) {
    SetBobsDesignates({Ann(), Dan(), Dave()});
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), Bob(), {});
    // Filling the dialog without Execute leaves no modal loop running, so the block's handlers can
    // be called one at a time.
    dialog.LoadValues();
    TwDesignatesBlock& block = dialog.GetDesignatesBlock();
    // This handle refers to the same control as the block's own, so a selection made here reaches
    // the block and its removals show here.
    gui::ListBox list = block.GetList();
    // The cases run on one list, each starting from what the last one left. Taking position 1 from
    // dave, dan, ann leaves dave and ann with 0 selected; taking 0 then leaves ann, and with no
    // entry before it the selection stays at 0.
    struct Case {
        uint16_t selected;
        std::vector<UString> uidsLeft;  // by position
        uint16_t selectedAfter;
    };
    // Listed: dave, dan, ann.
    const Case cases[] = {
        {1, {Dave(), Ann()}, 0},
        {0, {Ann()}, 0},
    };
    for (const Case& c : cases) {
        list.SelectEntryPos(c.selected);
        // The handler is called by hand to tell the block about a selection made by code, before
        // the button's state is checked.
        block.SelectionChanged();
        EXPECT_TRUE(block.GetRemoveButton().IsEnabled());
        block.RemoveClicked();
        EXPECT_EQ(block.GetUids(), c.uidsLeft);
        EXPECT_EQ(list.GetSelectEntryPos(), c.selectedAfter);
    }
    // Needs no new selection: the last case left ann selected at 0.
    block.RemoveClicked();
    EXPECT_EQ(list.GetEntryCount(), 0);
    EXPECT_FALSE(block.GetRemoveButton().IsEnabled());
}

TEST_F(DesignatesTest, APickedDesignateIsRemovedWithTheButton) {
    SetBobsDesignates({Ann(), Dan(), Dave()});
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), Bob(), {});
    // The button starts disabled: only the pick in the list enables it.
    gui::test::ScriptDialog({"!DesignatesList=Ann", "!DesignateRemoveButton", "!Ok"});
    ASSERT_EQ(dialog.Execute(), 1);
    TwDesignatesBlock& block = dialog.GetDesignatesBlock();
    // Ann is at position 2 of dave, dan, ann, so the entry before her, 1, is selected afterwards.
    // The server then holds the rest reversed, dan before dave.
    EXPECT_EQ(block.GetUids(), (std::vector<UString>{Dave(), Dan()}));
    EXPECT_EQ(block.GetList().GetSelectEntryPos(), 1);
    EXPECT_EQ(BobsDesignates(), (std::vector<UString>{Dan(), Dave()}));
}

TEST_F(DesignatesTest, TheAddDialogTakesTheUserChosenByPosition) {
    TwAddDesignateDialog dialog(gui::Window(), ViewOf(u"as-ann"));
    dialog.LoadValues();
    gui::ListBox list = dialog.GetList();
    std::vector<std::string> names = Entries(list);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(list.GetSelectEntryPos(), 0);
    // Positions are collected because the label "Dan" occurs twice and cannot say which user is
    // meant.
    std::vector<uint16_t> dans;
    for (uint16_t i = 0; i < names.size(); ++i) {
        if (names[i] == "Dan") dans.push_back(i);
    }
    ASSERT_EQ(dans.size(), 2u);
    std::vector<UString> chosen;
    for (uint16_t pos : dans) {
        list.SelectEntryPos(pos);
        EXPECT_EQ(Narrow(dialog.GetSelectedName()), "Dan");
        chosen.push_back(dialog.GetSelectedUid());
    }
    // Looking the uid up by name would give the same one for both positions. With the check below,
    // this means one choice is dan and the other dave.
    EXPECT_NE(chosen[0], chosen[1]);
    for (const UString& uid : chosen) EXPECT_TRUE(uid == Dan() || uid == Dave());
}

TEST_F(DesignatesTest, ReadOnlyOffersNothing) {
    SetBobsDesignates({Ann()});
    auto [view, recorder] = Recorded(u"as-ann");
    // The mode is set before the dialog gets the view and loads its values, so the controls are
    // filled under it.
    recorder->accessMode = 0x31;
    TwUserPropertyDialog dialog(gui::Window(), Path(u"as-ann"), Bob(), {});
    dialog.SetDataView(view);
    dialog.LoadValues();
    TwDesignatesBlock& block = dialog.GetDesignatesBlock();
    // The designates are still listed; only the controls are switched off.
    EXPECT_EQ(Entries(block.GetList()), std::vector<std::string>{"Ann"});
    EXPECT_FALSE(block.GetList().IsEnabled());
    EXPECT_FALSE(block.GetAddButton().IsEnabled());
    EXPECT_FALSE(block.GetRemoveButton().IsEnabled());
}

TEST(DesignatesBrowserObjectTest, IsRegisteredWithItsTwoTexts) {
    RegisterExplorer();
    auto* cls = static_cast<TwObjectClass*>(TwTypeRegistry::Find(UString(u"TwDesignatesBrowserObject")));
    // Unregistering comes before the first ASSERT, so a failure below cannot leave the classes
    // registered for later tests.
    UnregisterExplorer();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls, GetTwDesignatesBrowserObjectClass());
    TwDesignatesBrowserObject row;
    row.User = u"Ann";
    row.Rights = u"Read";
    TwValueHolder user;
    // The text is read through the property found by name, which ties the name "User" to the field
    // set above.
    ASSERT_TRUE(row.GetPropertyValue(cls->FindProperty(UString(u"User")), user));
    UString text;
    ASSERT_TRUE(ExtractUString(user, text));
    EXPECT_EQ(Narrow(text), "Ann");
    EXPECT_NE(cls->FindProperty(UString(u"Rights")), cls->FindProperty(UString(u"User")));
}

}  // namespace
