// The event and task filter dialogs over a folder's filters: the page they
// open on, what leaving a page stores, and how OK ends with a condition
// still being built.
#include "client/dialogs/TwFilterDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/RegisterDialogs.h"
#include "client/dialogs/TwEventFilterDialog.h"
#include "client/dialogs/TwFilterConditionsPage.h"
#include "client/dialogs/TwFilterDetailsPage.h"
#include "client/dialogs/TwOptionSetEntry.h"
#include "client/dialogs/TwOptionSetList.h"
#include "client/dialogs/TwTaskFilterDialog.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwResId.h"
#include "option_sets_fixture.h"
#include "platform/gui/list_box.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::Narrow;
using binding::UString;

// Expected texts come from the resources by id, so the tests do not repeat their wording.
std::string Text(uint16_t id) {
    return Narrow(TwResId(id).LoadUString());
}

class TwFilterDialogTest : public dialogs_test::OptionSetDialogsFixture {
protected:
    // Takes the dialog as a parameter because the fixture holds none and some tests run two. The
    // lists are read after Execute has returned, so the dialog object must still exist. A missing
    // control gives a list over an empty window.
    static std::vector<std::string> Lines(TwFormDialog& dialog, const char16_t* name) {
        std::vector<std::string> lines;
        FmxControl* control = dialog.GetControlList().Find(UString(name), nullptr);
        gui::ListBox list = gui::ListBox::From(control != nullptr ? control->GetWindow(true) : gui::Window());
        for (uint16_t i = 0; i < list.GetEntryCount(); ++i) lines.push_back(list.GetEntry(i));
        return lines;
    }
};

// Page ids count from 1: the sets, the summary, the simple and the advanced
// conditions.
constexpr const char* kSetsPage = "!FilterOrStyleTabControl=1";
// These constants are script steps of the form control=value: the tab control is set to the page
// id, which leaves the page shown before.
constexpr const char* kSummaryPage = "!FilterOrStyleTabControl=2";
constexpr const char* kConditionsPage = "!FilterOrStyleTabControl=3";
constexpr const char* kDetailsPage = "!FilterOrStyleTabControl=4";

TEST_F(TwFilterDialogTest, OpensOnTheListOfFilters) {
    TwRunningOptionsState state(nullptr, *events);
    TwEventFilterDialog dialog(gui::Window(), &state, LocalDataViewRef(), UString());
    // The script is queued before Execute, which carries out its steps while the dialog runs. A
    // step with an equals sign sets a control, one without presses it.
    gui::test::ScriptDialog({"!Cancel"});
    // Cancel ends the dialog with 0, OK with 1.
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_EQ(dialog.GetCurrentPageName(), UString(u"!TabPage_OptionSets"));
    ASSERT_FALSE(Lines(dialog, u"!OptionNameList").empty());
    EXPECT_EQ(Lines(dialog, u"!OptionNameList")[0], Text(TwFilterDialog::kNoFilterText));
    EXPECT_EQ(dialog.GetControlList().Find(UString(u"!FixedTitelAllFilterCondition"), nullptr)->GetWindow(true).GetText(),
              Text(TwEventFilterDialog::kConditionsTitleText));
    // The text only has to occur in the window title, which may hold more than that.
    EXPECT_NE(dialog.GetWindow().GetText().find(Text(TwEventFilterDialog::kTitleText)), std::string::npos);

    // The task dialog is given no running options state at all and still has to open on the same
    // page.
    TwTaskFilterDialog tasksDialog(gui::Window(), nullptr, LocalDataViewRef(), UString());
    gui::test::ScriptDialog({"!Cancel"});
    EXPECT_EQ(tasksDialog.Execute(), 0);
    EXPECT_EQ(tasksDialog.GetCurrentPageName(), UString(u"!TabPage_OptionSets"));
}

TEST_F(TwFilterDialogTest, LeavingAPageStoresItIntoTheSet) {
    TwRunningOptionsState state(nullptr, *events);
    TwEventFilterDialog dialog(gui::Window(), &state, LocalDataViewRef(), UString());
    // The title is typed on the conditions page and the script then moves to the summary. Leaving
    // the page has to write the title into the set first, or the summary would still show the old
    // one.
    gui::test::ScriptDialog({kSetsPage, "!OptionNameList=Mine", kConditionsPage, "!FilterPage2_Title=new title",
                             kSummaryPage, "!Cancel"});
    EXPECT_EQ(dialog.Execute(), 0);
    const std::vector<std::string> summary = Lines(dialog, u"!FilterConditionText");
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary[0], TwFilterConditionsPage::Text(TwFilterConditionsPage::kTitleText) + "\"new title\"");
    ASSERT_NE(dialog.GetCurrentEntry(), nullptr);
    // "Mine" existed before the dialog opened, so the edit marks it as changed.
    EXPECT_EQ(dialog.GetCurrentEntry()->state, TwOptionSetEntry::kChanged);

    // A new set stays new.
    TwEventFilterDialog again(gui::Window(), &state, LocalDataViewRef(), UString());
    // Adding a set opens a second dialog for its name while the first is still running. The script
    // queued next serves that one, so the two have to be queued in the order in which the dialogs
    // open.
    gui::test::ScriptDialog({kSetsPage, "!OptionName_Add", kConditionsPage, "!FilterPage2_Title=x", kSummaryPage,
                             "!Cancel"});
    gui::test::ScriptDialog({"!OptionName_Edit=Fresh", "!Ok"});
    EXPECT_EQ(again.Execute(), 0);
    ASSERT_NE(again.GetCurrentEntry(), nullptr);
    EXPECT_EQ(again.GetCurrentEntry()->state, TwOptionSetEntry::kNew);
    // The new set holds a title and no other condition, so the summary has a single line.
    EXPECT_EQ(Lines(again, u"!FilterConditionText").size(), 1u);
    // Cancel stored nothing.
    EXPECT_EQ(mine->Title, UString(u"mine"));
}

TEST_F(TwFilterDialogTest, OkAsksAboutAConditionBeingBuilt) {
    TwRunningOptionsState state(nullptr, *events);
    // The table is a temporary that ends with this statement; the label is copied into a string
    // before that.
    const std::string title = Narrow(TwFilterPropertyTable(true).FindByName(u"Title")->Label);
    TwEventFilterDialog dialog(gui::Window(), &state, LocalDataViewRef(), UString());
    // The script presses OK twice because the first press does not end the dialog: its question is
    // answered with cancel. The second press asks again, gets a yes and ends with 1, hence the two
    // logged questions below.
    gui::test::ScriptDialog({kSetsPage, "!OptionNameList=Mine", kDetailsPage,
                             "!FilterAdvancedConditionPropertyList=" + title, "!Switch_TextEdit=abc", "!Ok", "!Ok"});
    gui::test::AnswerMessageBox(gui::kAnswerCancel);  // stays open on the page
    gui::test::AnswerMessageBox(gui::kAnswerYes);     // adds it, then ends
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 2u);
    // OK reaches two places: the folder's template now has the added condition, and the state
    // names that template's Uid as the running filter.
    const TwEventFilterOptions* stored = events->Templates.EventFilterOptionsTemplates.At(0);
    ASSERT_EQ(stored->Conditions.Count(), 1);
    EXPECT_EQ(stored->Conditions.At(0)->PropertyName, UString(u"Title"));
    EXPECT_EQ(state.GetValueText(u"EventFilter"), stored->Uid);
}

TEST_F(TwFilterDialogTest, OkWithoutASetEndsWithOne) {
    // A filter is set before the state is created, so that the dialog has a choice to drop.
    // Without it, the empty value at the end would prove nothing.
    events->RunningOptions.EventFilter = mine->Uid;
    TwRunningOptionsState state(nullptr, *events);
    TwEventFilterDialog dialog(gui::Window(), &state, LocalDataViewRef(), UString());
    gui::test::ScriptDialog({kSetsPage, "!OptionNameList=" + Text(TwFilterDialog::kNoFilterText), "!Ok"});
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_TRUE(state.GetValueText(u"EventFilter").IsEmpty());
}

TEST_F(TwFilterDialogTest, TheHookOpensTheDialogOfTheKind) {
    RegisterDialogs();
    // RegisterDialogs must have run first, since it puts the hook into the registry.
    const TwHookRegistry::ItemOptionsDialog& hook = TwHookRegistry::Get().GetFilterDialog();
    ASSERT_TRUE(static_cast<bool>(hook));
    TwRunningOptionsState state(nullptr, *tasks);
    gui::test::ScriptDialog({"!Cancel"});
    // The hook gets the kind as a text and returns just the result, so the title in the dialog log
    // has to show that it was the task dialog that opened.
    EXPECT_EQ(hook(gui::Window(), u"Task", &state, LocalDataViewRef(), UString()), 0);
    const auto log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].title.find(Text(TwTaskFilterDialog::kTitleText)), std::string::npos);
    // Takes the hook out of the shared registry again, so that it does not stay behind for later
    // tests.
    UnregisterDialogs();
    EXPECT_FALSE(static_cast<bool>(TwHookRegistry::Get().GetFilterDialog()));
}

}  // namespace
