// The option-set dialog over a folder's event filters: the list of sets,
// adding, renaming and removing, and what OK and Cancel write.
#include "client/dialogs/TwOptionSetDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/TwOptionSetEntry.h"
#include "client/dialogs/TwOptionSetList.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwOptionTemplateIterator.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwNamedOptions.h"
#include "core/values/TwResId.h"
#include "option_sets_fixture.h"
#include "platform/gui/list_box.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::Narrow;
using binding::UString;

// The form's id goes to the dialog's constructor; the text's id gives the first line of the list,
// the one that stands for no filter.
constexpr uint16_t kEventFilterForm = 315;
constexpr uint16_t kNoFilterText = 335;

std::string Text(uint16_t id) {
    return Narrow(TwResId(id).LoadUString());
}

// The base with the no-selection line, as the filter dialogs open it.
class SetDialog : public TwOptionSetDialog {
public:
    SetDialog(TwRunningOptionsState& state)
        : TwOptionSetDialog(gui::Window(), TwResId(kEventFilterForm), &state, u"EventFilter", 0, LocalDataViewRef(),
                            UString()) {}
    // The controls are bound before anything is shown, and the no-selection line is set before the
    // list is filled, which puts it at position 0.
    void LoadValues() override {
        BindControls();
        SetNoSelectionEntry(TwResId(kNoFilterText).LoadUString());
        ShowOptionSets();
    }
    // Reads the list box itself, not the entries behind it. It also works after Execute, as long
    // as the dialog object lives.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        gui::ListBox list = gui::ListBox::From(Control(u"!OptionNameList"));
        for (uint16_t i = 0; i < list.GetEntryCount(); ++i) lines.push_back(list.GetEntry(i));
        return lines;
    }
    gui::Window Control(const char16_t* name) {
        FmxControl* control = GetControlList().Find(UString(name), nullptr);
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    }
};

class TwOptionSetDialogTest : public dialogs_test::OptionSetDialogsFixture {
protected:

    // The event filters in walking order, "*" behind the folder's; no
    // template is ever nameless or without Uid.
    std::vector<std::string> Filters() {
        // Walks the folder's templates first and the global ones after them. A "*" thus shows both
        // where a set is kept and, once it is gone, that the set has moved.
        std::vector<std::string> names;
        TwOptionTemplateIterator it(events, &Options(), u"EventFilter");
        for (const TwNamedOptions* t = it.First(); t != nullptr; t = it.Next()) {
            EXPECT_FALSE(t->Uid.IsEmpty());
            EXPECT_NE(Narrow(t->Name), "Dummy");
            names.push_back(Narrow(t->Name) + (it.IsInEnvironment() ? "*" : ""));
        }
        return names;
    }
    static std::vector<uint16_t> MessageIds() {
        std::vector<uint16_t> ids;
        for (const auto& record : gui::test::TakeMessageBoxLog()) ids.push_back(record.resId);
        return ids;
    }
};

TEST_F(TwOptionSetDialogTest, RunningSettingsWithoutTemplateShowAsTheirOwnSet) {
    // No template has this Uid, so the settings in force belong to no set. The dialog must show
    // them under the default name and not lose them.
    events->RunningOptions.EventFilter = u"lost";
    events->RunningOptions.EventFilterOptions.Title = u"running";
    TwRunningOptionsState state(nullptr, *events);
    {
        SetDialog dialog(state);
        gui::test::ScriptDialog({"!Cancel"});
        EXPECT_EQ(dialog.Execute(), 0);
        EXPECT_EQ(dialog.Lines(),
                  (std::vector<std::string>{Text(kNoFilterText), Text(TwOptionSetList::kDefaultEntryName), "Mine",
                                            "Out of office"}));
        // Position 0 is the no-filter line and position 1 the entry made for the running settings,
        // which is selected at the start.
        EXPECT_EQ(gui::ListBox::From(dialog.Control(u"!OptionNameList")).GetSelectEntryPos(), 1);
        ASSERT_NE(dialog.GetCurrentEntry(), nullptr);
        EXPECT_TRUE(dialog.GetCurrentEntry()->readOnly);
        EXPECT_EQ(static_cast<TwFilterOptions*>(dialog.GetCurrentEntry()->GetSet())->Title, UString(u"running"));
        // The entry is read-only, since no template stands behind it: it can't be removed or
        // renamed, but it can serve as the base for a new set.
        EXPECT_FALSE(dialog.Control(u"!OptionName_Remove").IsEnabled());
        EXPECT_FALSE(dialog.Control(u"!OptionName_Rename").IsEnabled());
        EXPECT_TRUE(dialog.Control(u"!OptionName_Add").IsEnabled());
    }
    // Cancel changed nothing.
    EXPECT_EQ(Filters(), (std::vector<std::string>{"Mine*", "Out of office"}));
    EXPECT_EQ(state.GetValueText(u"EventFilter"), UString(u"lost"));
}

TEST_F(TwOptionSetDialogTest, AddAsksAgainForAnEmptyOrUsedName) {
    TwRunningOptionsState state(nullptr, *events);
    {
        SetDialog dialog(state);
        // Scripts are used in the order the dialogs open. This one runs the option-set dialog; the
        // next three answer the name dialog that Add opens, one for each attempt.
        gui::test::ScriptDialog({"!OptionNameList=Mine", "!OptionName_Add", "!Ok"});
        gui::test::ScriptDialog({"!OptionName_Edit=", "!Ok"});
        gui::test::ScriptDialog({"!OptionName_Edit=Mine", "!Ok"});
        gui::test::ScriptDialog({"!OptionName_Edit=Fresh", "!Ok"});
        EXPECT_EQ(dialog.Execute(), 1);
        // Two refusals for three attempts: the empty name and "Mine", which is in use. "Fresh" is
        // accepted without a message.
        EXPECT_EQ(MessageIds(), (std::vector<uint16_t>{TwOptionSetDialog::kNameNotFreeText,
                                                       TwOptionSetDialog::kNameNotFreeText}));
    }
    // Based on the selected set, global; chosen.
    EXPECT_EQ(Filters(), (std::vector<std::string>{"Mine*", "Out of office", "Fresh"}));
    // Index 1 because the new set is appended to the global templates behind "Out of office";
    // "Mine" is the folder's and is not in this list.
    const TwEventFilterOptions* fresh = Options().Templates.EventFilterOptionsTemplates.At(1);
    EXPECT_EQ(fresh->Title, UString(u"mine"));
    // The choice is stored as the set's Uid, not its name, so a later rename doesn't lose it.
    EXPECT_EQ(state.GetValueText(u"EventFilter"), fresh->Uid);
}

TEST_F(TwOptionSetDialogTest, RenameRefusesARemovedSetsName) {
    TwRunningOptionsState state(nullptr, *events);
    {
        SetDialog dialog(state);
        // Rename is pressed twice. The first accepts the set's own name; the second is refused for
        // "Out of office" and asks again, which the last of the scripts cancels. That makes three
        // name dialogs but one message.
        gui::test::ScriptDialog({"!OptionNameList=Out of office", "!OptionName_Remove", "!OptionNameList=Mine",
                                 "!OptionName_Rename", "!OptionName_Rename", "!Cancel"});
        gui::test::ScriptDialog({"!OptionName_Edit=Mine", "!Ok"});           // its own name
        gui::test::ScriptDialog({"!OptionName_Edit=Out of office", "!Ok"});  // removed, yet taken
        gui::test::ScriptDialog({"!Cancel"});
        EXPECT_EQ(dialog.Execute(), 0);
        EXPECT_EQ(MessageIds(), (std::vector<uint16_t>{TwOptionSetDialog::kNameNotFreeText}));
        // The removed set is already gone from the list although its template still exists, which
        // is why its name stays taken until OK.
        EXPECT_EQ(dialog.Lines(), (std::vector<std::string>{Text(kNoFilterText), Text(TwOptionSetList::kDefaultEntryName),
                                                            "Mine"}));
    }
    // A removal reaches the templates only with OK.
    EXPECT_EQ(Filters(), (std::vector<std::string>{"Mine*", "Out of office"}));
}

TEST_F(TwOptionSetDialogTest, OkWritesRemovalsMovesAndTheChoice) {
    events->RunningOptions.EventFilter = mine->Uid;
    TwRunningOptionsState state(nullptr, *events);
    {
        SetDialog dialog(state);
        // Unchecking the folder box moves "Mine" from the folder to the global templates, so OK
        // has a removal, a move and a choice to write in one go.
        gui::test::ScriptDialog({"!OptionNameList=Out of office", "!OptionName_Remove", "!OptionNameList=Mine",
                                 "!ShowOptionOnlyInThisFolders_Check=0", "!Ok"});
        EXPECT_EQ(dialog.Execute(), 1);
    }
    // The missing "*" shows the move: the set is listed once, among the global ones, and no copy
    // stays in the folder.
    EXPECT_EQ(Filters(), (std::vector<std::string>{"Mine"}));
    // Compared with the Uid of the template at its new place, so the choice must still lead to the
    // set after the move.
    EXPECT_EQ(state.GetValueText(u"EventFilter"), Options().Templates.EventFilterOptionsTemplates.At(0)->Uid);

    // Ending on the no-filter line: no set, the defaults in force.
    {
        SetDialog dialog(state);
        // Works on the state left by the first run, where "Mine" was chosen. Choosing the
        // no-filter line must empty both the choice and the running settings, yet keep the
        // template itself.
        gui::test::ScriptDialog({"!OptionNameList=" + Text(kNoFilterText), "!Ok"});
        EXPECT_EQ(dialog.Execute(), 1);
    }
    EXPECT_TRUE(state.GetValueText(u"EventFilter").IsEmpty());
    EXPECT_TRUE(state.GetRunningOptions().EventFilterOptions.Title.IsEmpty());
    EXPECT_EQ(Filters(), (std::vector<std::string>{"Mine"}));
}

}  // namespace
