// The columns dialog over a task list's configuration: the lists show the
// hidden columns in configuration order and the shown ones in display
// order, the entry column stays shown, and OK writes positions, hidden
// flags and automatic sizing back.
#include "client/dialogs/TwColumnsDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/RegisterColumnDialogs.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwTaskBrowserConfig.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/list_box.h"
#include "platform/gui/test_hooks.h"

namespace {

struct Column {
    const char16_t* field;
    uint16_t position;
    bool hidden;
};

// Due date, Title, Start date shown in that order; Priority and Categories
// hidden; Title takes new entries.
TwBrowserConfig TaskConfig() {
    TwBrowserConfig config;
    config.CreateField = binding::UString(u"Title");
    config.AutoSize = 1;
    const std::vector<Column> columns = {{u"Title", 1, false},
                                         {u"Priority", 0, true},
                                         {u"DueDate", 0, false},
                                         {u"Categories", 3, true},
                                         {u"StartDate", 2, false}};
    for (const Column& c : columns) {
        TwBrowserColumnConfig* column = config.Columns.Append();
        column->Field = binding::UString(c.field);
        column->Position = c.position;
        column->Hidden = c.hidden ? 1 : 0;
    }
    return config;
}

std::vector<std::string> Entries(const gui::ListBox& list) {
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < list.GetEntryCount(); ++i) texts.push_back(list.GetEntry(i));
    return texts;
}

const TwResourcePairTable* TaskNames() {
    return TwPropertyValueTexts::GetItemKindNameTable(binding::UString(u"Task"));
}

class ColumnsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void TearDown() override {
        (void)gui::test::TakeDialogLog();
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0U);
    }
};

// The browsers' hooks for one test.
struct Registered {
    Registered() { RegisterColumnDialogs(); }
    ~Registered() { UnregisterColumnDialogs(); }
};

// The dialog bound as a run binds it, with handles on its controls.
struct Bound {
    explicit Bound(TwBrowserConfig& config) : dialog(gui::Window(), config, TaskNames()) { dialog.LoadValues(); }
    gui::Window Control(const char16_t* name) {
        FmxControl* control = dialog.GetControlList().Find(binding::UString(name), nullptr);
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    }
    gui::ListBox Possible() { return gui::ListBox::From(Control(u"!PossibleCollumns")); }
    gui::ListBox Selected() { return gui::ListBox::From(Control(u"!SelectedCollumns")); }
    bool Enabled(const char16_t* name) { return Control(name).IsEnabled(); }
    void Press(const char* name) { ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), name)); }
    void Pick(const char* text) { ASSERT_TRUE(Selected().Pick(text)); }

    TwColumnsDialog dialog;
};

TEST_F(ColumnsDialogTest, HiddenColumnsInConfigurationOrderShownOnesByPosition) {
    TwBrowserConfig config = TaskConfig();
    Bound bound(config);
    EXPECT_EQ(Entries(bound.Possible()), (std::vector<std::string>{"Priority", "Categories"}));
    EXPECT_EQ(Entries(bound.Selected()), (std::vector<std::string>{"Due date", "Title", "Start date"}));
    EXPECT_EQ(bound.Possible().GetSelectEntry(), "Priority");
    EXPECT_TRUE(bound.Enabled(u"!AddCollumn"));
    // Loading alone changes nothing.
    EXPECT_FALSE(bound.dialog.GetPage().Store());
    EXPECT_TRUE(config.Equals(TaskConfig()));
}

TEST_F(ColumnsDialogTest, EntryColumnMovesButCannotBeRemoved) {
    TwBrowserConfig config = TaskConfig();
    Bound bound(config);
    bound.Pick("Title");
    EXPECT_FALSE(bound.Enabled(u"!RemoveCollumn"));
    bound.dialog.GetPage().OnRemoveClicked();
    EXPECT_EQ(Entries(bound.Selected()), (std::vector<std::string>{"Due date", "Title", "Start date"}));
    bound.Press("!CollumnUp");
    EXPECT_EQ(Entries(bound.Selected()), (std::vector<std::string>{"Title", "Due date", "Start date"}));
    EXPECT_EQ(bound.Selected().GetSelectEntry(), "Title");
    EXPECT_FALSE(bound.Enabled(u"!CollumnUp"));
    bound.Pick("Start date");
    EXPECT_TRUE(bound.Enabled(u"!RemoveCollumn"));
}

TEST_F(ColumnsDialogTest, UpOnTheFirstAndDownOnTheLastDoNothing) {
    TwBrowserConfig config = TaskConfig();
    Bound bound(config);
    const std::vector<std::string> before = Entries(bound.Selected());
    bound.Pick("Due date");
    bound.dialog.GetPage().OnUpClicked();
    EXPECT_EQ(Entries(bound.Selected()), before);
    bound.Pick("Start date");
    EXPECT_FALSE(bound.Enabled(u"!CollumnDown"));
    bound.dialog.GetPage().OnDownClicked();
    EXPECT_EQ(Entries(bound.Selected()), before);
    EXPECT_FALSE(bound.dialog.GetPage().Store());
}

TEST_F(ColumnsDialogTest, AddingAndRemovingMoveLinesBetweenTheLists) {
    TwBrowserConfig config = TaskConfig();
    Bound bound(config);
    bound.Press("!AddCollumn");  // Priority
    EXPECT_EQ(Entries(bound.Selected()), (std::vector<std::string>{"Due date", "Title", "Start date", "Priority"}));
    EXPECT_EQ(bound.Selected().GetSelectEntry(), "Priority");
    EXPECT_EQ(bound.Possible().GetSelectEntry(), "Categories");
    EXPECT_TRUE(bound.Enabled(u"!RemoveCollumn"));
    bound.Press("!AddCollumn");  // Categories: the left list is empty now
    EXPECT_FALSE(bound.Enabled(u"!AddCollumn"));
    bound.Pick("Due date");
    bound.Press("!RemoveCollumn");
    EXPECT_EQ(Entries(bound.Possible()), (std::vector<std::string>{"Due date"}));
    EXPECT_EQ(bound.Selected().GetSelectEntry(), "Title");
    EXPECT_FALSE(bound.Enabled(u"!RemoveCollumn"));  // Title now selected

    EXPECT_TRUE(bound.dialog.GetPage().Store());
    struct Expected {
        uint16_t position;
        uint8_t hidden;
    };
    // Title, Priority, DueDate, Categories, StartDate.
    const std::vector<Expected> expected = {{0, 0}, {2, 0}, {0, 1}, {3, 0}, {1, 0}};
    for (uint16_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TwBrowserColumnConfig& column = *config.Columns.At(i);
        EXPECT_EQ(column.Hidden, expected[i].hidden);
        if (column.Hidden == 0) {
            EXPECT_EQ(column.Position, expected[i].position);
        }
    }
}

// The marker column, titled with a blank, is no choice: neither list shows
// a blank line for it, and a store keeps it first and shown while the
// listed columns move around it.
TEST_F(ColumnsDialogTest, TheMarkerColumnIsNoChoice) {
    TwBrowserConfig config = TaskConfig();
    for (uint16_t i = 0; i < config.Columns.Count(); ++i) ++config.Columns.At(i)->Position;
    TwBrowserColumnConfig* marker = config.Columns.Append();
    marker->Field = binding::UString(u"Marker");
    marker->Header = TwTaskBrowserConfig::kMarkerTitle;
    marker->Position = 0;
    Bound bound(config);
    for (const gui::ListBox& list : {bound.Possible(), bound.Selected()}) {
        for (const std::string& line : Entries(list)) EXPECT_NE(line.find_first_not_of(' '), std::string::npos);
    }
    EXPECT_EQ(Entries(bound.Selected()), (std::vector<std::string>{"Due date", "Title", "Start date"}));
    bound.Pick("Start date");
    bound.Press("!CollumnUp");
    EXPECT_TRUE(bound.dialog.GetPage().Store());
    EXPECT_EQ(marker->Hidden, 0);
    EXPECT_EQ(marker->Position, 0);
    EXPECT_EQ(config.Columns.At(2)->Position, 1);  // Due date
    EXPECT_EQ(config.Columns.At(4)->Position, 2);  // Start date
    EXPECT_EQ(config.Columns.At(0)->Position, 3);  // Title
}

// The browsers' hook runs the dialog: a column moved and OK changes its
// position; a second run that only clears automatic sizing stores that.
TEST_F(ColumnsDialogTest, HookRunWithOkStoresMovesAndAutomaticSize) {
    const Registered hooks;
    TwBrowserConfig config = TaskConfig();
    gui::test::ScriptDialog({"!SelectedCollumns=Start date", "!CollumnUp", "!Ok"});
    EXPECT_EQ(TwHookRegistry::Get().GetColumnsDialog()(gui::Window(), config, TaskNames()), 1);
    EXPECT_EQ(config.Columns.At(4)->Position, 1);  // Start date
    EXPECT_EQ(config.Columns.At(0)->Position, 2);  // Title
    EXPECT_EQ(config.Columns.At(2)->Position, 0);  // Due date

    gui::test::ScriptDialog({"!AutomaticCollumnSize=0", "!Ok"});
    TwColumnsDialog dialog(gui::Window(), config, TaskNames());
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_TRUE(dialog.IsChanged());
    EXPECT_EQ(config.AutoSize, 0);

    // Cancel leaves the copy alone.
    const TwBrowserConfig before = config;
    gui::test::ScriptDialog({"!SelectedCollumns=Title", "!CollumnDown", "!Cancel"});
    EXPECT_EQ(TwHookRegistry::Get().GetColumnsDialog()(gui::Window(), config, TaskNames()), 0);
    EXPECT_TRUE(config.Equals(before));
}

}  // namespace
