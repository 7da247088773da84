// The option-set chooser of a folder's property page: what it shows for the
// folder's running choice, what the edit button's dialog changes in it, and
// that only Store reaches the folder.
#include "client/dialogs/TwFolderOptionSetChooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/dialogs/TwEventFilterDialog.h"
#include "client/dialogs/TwEventStyleDialog.h"
#include "client/dialogs/TwOptionSetEntry.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwFormDialog.h"
#include "client/frame/TwOptionTemplateIterator.h"
#include "client/options/TwNamedOptions.h"
#include "client/session/LocalDataView.h"
#include "core/values/TwResId.h"
#include "option_sets_fixture.h"
#include "platform/gui/application.h"
#include "platform/gui/list_box.h"
#include "platform/gui/list_entry_data.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::Narrow;
using binding::UString;

constexpr uint16_t kEventFolderForm = 330;
constexpr const char* kSetsPage = "!FilterOrStyleTabControl=1";

std::string Text(uint16_t id) {
    return Narrow(TwResId(id).LoadUString());
}

// Both parts of the result are made from the same object. The local Ref ends with this function,
// so the returned value has to keep the view alive itself.
LocalDataViewRef NewLocalView() {
    const tools::Ref<LocalDataView> view = tools::Make<LocalDataView>();
    return LocalDataViewRef{binding::Reference<XScheduleDataView>(view.get()), view.get()};
}

class TwFolderOptionSetChooserTest : public dialogs_test::OptionSetDialogsFixture {
protected:
    // The page is shown without waiting for its end; the callback sets ended_ when that comes,
    // which is what TearDown waits for.
    void SetUp() override {
        OptionSetDialogsFixture::SetUp();
        page_ = std::make_unique<TwFormDialog>(gui::Window(), TwResId(kEventFolderForm), nullptr);
        ASSERT_TRUE(page_->Show([this](int16_t) { ended_ = true; }));
    }
    // The order matters: the chooser is bound to the page's controls and goes first, then the page
    // is ended, and it is destroyed after its callback has run. The null check covers a SetUp that
    // failed before the page was made.
    void TearDown() override {
        chooser_.reset();
        if (page_ != nullptr && !ended_) {
            page_->End(0);
            gui::Application::RunUntil([this] { return ended_; });
        }
        page_.reset();
        OptionSetDialogsFixture::TearDown();
    }

    // The returned reference lasts until the next Bind or a reset of chooser_, so a test that
    // binds twice has to go on with the second reference. The new chooser is constructed before
    // the assignment destroys the old one. Without a view argument, the chooser gets an empty view
    // and its edit button stays disabled.
    TwFolderOptionSetChooser& Bind(const char16_t* kind, const LocalDataViewRef& view = LocalDataViewRef()) {
        chooser_ = std::make_unique<TwFolderOptionSetChooser>(page_->GetWindow(), events, &Options(), kind);
        chooser_->Bind(page_->GetControlList().Find(UString(u"!EventFolder"), nullptr), events, view, u"cal");
        return *chooser_;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        gui::ListBox& list = chooser_->GetNameList();
        for (uint16_t i = 0; i < list.GetEntryCount(); ++i) lines.push_back(list.GetEntry(i));
        return lines;
    }
    std::string Selected() const {
        gui::ListBox& list = chooser_->GetNameList();
        return list.GetSelectEntryCount() == 0 ? std::string("<none>") : list.GetSelectEntry(0);
    }
    // Goes through the stored templates with an iterator instead of asking the chooser, so the
    // tests can compare what the list shows with what was really stored.
    std::vector<std::string> Templates(const UString& kind) const {
        std::vector<std::string> names;
        TwOptionTemplateIterator it(events, &Options(), kind);
        for (const TwNamedOptions* t = it.First(); t != nullptr; t = it.Next()) names.push_back(Narrow(t->Name));
        return names;
    }
    bool PressEdit(const char* name) { return gui::test::PressByName(page_->GetWindow(), name); }

    std::unique_ptr<TwFormDialog> page_;
    std::unique_ptr<TwFolderOptionSetChooser> chooser_;
    bool ended_ = false;
};

TEST_F(TwFolderOptionSetChooserTest, ShowsTheFoldersRunningChoice) {
    struct Case {
        const char* name;
        const char16_t* kind;
        bool custom;                 // the folder's settings differ from the defaults
        std::string selected;        // "" : the first line
        int selectedPos;
        bool defaultCurrent;         // the current entry is the folder's settings
    };
    const std::string noFilter = Text(TwFolderOptionSetChooser::kNoFilterText);
    const std::string ownSettings = Text(TwOptionSetList::kDefaultEntryName);
    // A folder names its choice by Uid, and that is empty in all four cases. What decides is
    // whether its own settings differ from the defaults: if so, they get a line of their own at
    // position 1, which is selected; if not, the first line is selected and there is no current
    // entry.
    const Case cases[] = {
        {"filter at defaults", u"EventFilter", false, noFilter, 0, false},
        {"filter with own settings", u"EventFilter", true, ownSettings, 1, true},
        {"style at defaults", u"EventStyle", false, "", 0, false},
        {"style with own settings", u"EventStyle", true, ownSettings, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filter and style are both set in each round because the cases share one folder; a value
        // left from the round before would make default settings look like own ones. A DeltaTime
        // of 30 counts as the default here, 15 as an own setting.
        events->RunningOptions.EventFilterOptions.Title = c.custom ? u"own" : UString();
        events->RunningOptions.EventStyleOptions.Name = UString();
        events->RunningOptions.EventStyleOptions.EventViewOptions.DeltaTime = c.custom ? 15 : 30;
        TwFolderOptionSetChooser& chooser = Bind(c.kind);
        const std::vector<std::string> lines = Lines();
        // Makes sure that the expected line exists before its position is compared.
        ASSERT_GT(lines.size(), static_cast<size_t>(c.selectedPos));
        EXPECT_EQ(chooser.GetNameList().GetSelectEntryPos(0), c.selectedPos);
        if (!c.selected.empty()) {
            EXPECT_EQ(Selected(), c.selected);
        }
        EXPECT_EQ(chooser.GetCurrent() != nullptr, c.defaultCurrent);
        if (c.defaultCurrent) {
            // The very same entry object is expected, not just one with equal settings.
            EXPECT_EQ(chooser.GetCurrent(), chooser.GetDefault());
        }
        // Storing without a change keeps what the folder shows.
        const std::string filterTitle = Narrow(events->RunningOptions.EventFilterOptions.Title);
        // Both values are copied before Store, so that the comparison afterwards is with what the
        // folder held then.
        const uint16_t deltaTime = events->RunningOptions.EventStyleOptions.EventViewOptions.DeltaTime;
        EXPECT_TRUE(chooser.Store());
        EXPECT_TRUE(events->RunningOptions.EventFilter.IsEmpty());
        EXPECT_TRUE(events->RunningOptions.EventStyle.IsEmpty());
        EXPECT_EQ(Narrow(events->RunningOptions.EventFilterOptions.Title), filterTitle);
        EXPECT_EQ(events->RunningOptions.EventStyleOptions.EventViewOptions.DeltaTime, deltaTime);
        // The chooser is destroyed before the templates are read. Its line for the folder's own
        // settings is made for the list and must not be left behind as a stored template.
        chooser_.reset();
        const std::vector<std::string> names = Templates(c.kind);
        EXPECT_EQ(std::count(names.begin(), names.end(), ownSettings), 0);
    }
}

TEST_F(TwFolderOptionSetChooserTest, AChosenSetIsStoredAsTheFoldersChoice) {
    // The folder's choice is set before Bind, so that the chooser finds it and starts on "Mine".
    events->RunningOptions.EventFilter = mine->Uid;
    TwFolderOptionSetChooser& chooser = Bind(u"EventFilter");
    EXPECT_EQ(Selected(), "Mine");
    ASSERT_NE(chooser.GetCurrent(), nullptr);
    // Sets are compared by Uid, since that is what the folder stores as its choice.
    EXPECT_EQ(chooser.GetCurrent()->GetSet()->Uid, mine->Uid);

    const std::vector<std::string> lines = Lines();
    // Three lines are needed: the no-filter line, "Mine" and another set to change to.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], Text(TwFolderOptionSetChooser::kNoFilterText));
    EXPECT_EQ(gui::test::SetByName(page_->GetWindow(), "!EventFilter_NameList", lines[2]), "");
    ASSERT_NE(chooser.GetCurrent(), nullptr);
    const UString other = chooser.GetCurrent()->GetSet()->Uid;
    EXPECT_NE(other, mine->Uid);
    // Nothing reaches the folder before Store.
    EXPECT_EQ(events->RunningOptions.EventFilter, mine->Uid);
    EXPECT_TRUE(chooser.Store());
    EXPECT_EQ(events->RunningOptions.EventFilter, other);

    // The no-filter line chooses none.
    TwFolderOptionSetChooser& again = Bind(u"EventFilter");
    // The line text from the first chooser is used again, as the no-filter line is the same in
    // both.
    EXPECT_EQ(gui::test::SetByName(page_->GetWindow(), "!EventFilter_NameList", lines[0]), "");
    EXPECT_EQ(again.GetCurrent(), nullptr);
    EXPECT_TRUE(again.Store());
    EXPECT_TRUE(events->RunningOptions.EventFilter.IsEmpty());
}

TEST_F(TwFolderOptionSetChooserTest, TheEditButtonNeedsADataView) {
    TwFolderOptionSetChooser& chooser = Bind(u"EventFilter");
    EXPECT_FALSE(chooser.GetEditButton().IsEnabled());
    const LocalDataViewRef view = NewLocalView();
    // The button needs both a view and the flag. Here the view is given but the flag is false; the
    // next call sets both and enables it.
    chooser.SetFolder(view, u"cal", false);
    EXPECT_FALSE(chooser.GetEditButton().IsEnabled());  // the flag decides
    chooser.SetFolder(view, u"cal", true);
    EXPECT_TRUE(chooser.GetEditButton().IsEnabled());
    // Disabling covers the name list and the button together. Enabling again brings both back
    // because the view and the flag are still set.
    chooser.Enable(false);
    EXPECT_FALSE(chooser.GetNameList().IsEnabled());
    EXPECT_FALSE(chooser.GetEditButton().IsEnabled());
    chooser.Enable(true);
    EXPECT_TRUE(chooser.GetNameList().IsEnabled());
    EXPECT_TRUE(chooser.GetEditButton().IsEnabled());
    chooser.SetFolder(LocalDataViewRef(), UString(), true);
    EXPECT_FALSE(chooser.GetEditButton().IsEnabled());
    // Enabling the chooser must not bring the button back on its own: the view has been taken
    // away, so there is nothing to open the dialog on.
    chooser.Enable(true);
    EXPECT_FALSE(chooser.GetEditButton().IsEnabled());
}

TEST_F(TwFolderOptionSetChooserTest, CancellingTheDialogChangesNothing) {
    events->RunningOptions.EventFilter = mine->Uid;
    // A view is passed because the edit button would otherwise be disabled and could not be
    // pressed.
    TwFolderOptionSetChooser& chooser = Bind(u"EventFilter", NewLocalView());
    const std::vector<std::string> before = Lines();
    // A set other than the selected one is removed before the cancel, so the list would visibly
    // lose a line if the dialog worked on the chooser's own entries.
    gui::test::ScriptDialog({kSetsPage, "!OptionNameList=Out of office", "!OptionName_Remove", "!Cancel"});
    ASSERT_TRUE(PressEdit("!EventFilter_Edit"));
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(Selected(), "Mine");
    ASSERT_NE(chooser.GetCurrent(), nullptr);
    EXPECT_EQ(chooser.GetCurrent()->GetSet()->Uid, mine->Uid);
    // The no-filter line is a line without an entry, so the list has one line more than there are
    // entries: three lines go with two entries.
    EXPECT_EQ(chooser.GetEntryCount(), static_cast<uint16_t>(before.size() - 1));
}

TEST_F(TwFolderOptionSetChooserTest, OkTakesTheEditedCopyBack) {
    TwFolderOptionSetChooser& chooser = Bind(u"EventFilter", NewLocalView());
    std::vector<std::string> sets = Lines();
    sets.erase(sets.begin());  // the no-filter line
    ASSERT_EQ(sets, (std::vector<std::string>{"Mine", "Out of office"}));
    // Removing "Mine" and adding "Fresh" in the dialog.
    gui::test::ScriptDialog({kSetsPage, "!OptionNameList=Mine", "!OptionName_Remove", "!OptionName_Add", "!Ok"});
    gui::test::ScriptDialog({"!OptionName_Edit=Fresh", "!Ok"});
    ASSERT_TRUE(PressEdit("!EventFilter_Edit"));
    const auto log = gui::test::TakeDialogLog();
    ASSERT_GE(log.size(), 1u);
    // OK ends a dialog with 1, and the log records that as "ended 1".
    EXPECT_EQ(log.back().outcome, "ended 1");
    (void)gui::test::TakeMessageBoxLog();

    // The folder's settings line was at defaults and is gone; the new set
    // comes first; the removed one is gone from the list at once.
    EXPECT_EQ(Lines(), (std::vector<std::string>{Text(TwFolderOptionSetChooser::kNoFilterText), "Fresh", "Out of office"}));
    EXPECT_EQ(Selected(), "Fresh");
    // The chooser already shows the edited sets while the folder still has the old ones, so
    // leaving the page without Store would lose nothing in the folder.
    EXPECT_EQ(Templates(u"EventFilter"), (std::vector<std::string>{"Mine", "Out of office"}));  // until Store

    // Opened again, the dialog has no "Mine" to choose.
    gui::test::ScriptDialog({kSetsPage, "!OptionNameList=Mine", "!Ok"});
    ASSERT_TRUE(PressEdit("!EventFilter_Edit"));
    const auto again = gui::test::TakeDialogLog();
    ASSERT_FALSE(again.empty());
    for (const auto& record : again) EXPECT_NE(record.outcome, "ended 1") << record.title;
    EXPECT_EQ(Selected(), "Fresh");

    ASSERT_TRUE(chooser.Store());
    // The order differs from the list: the chooser shows "Fresh" first, but Store adds it behind
    // the templates that were already there.
    EXPECT_EQ(Templates(u"EventFilter"), (std::vector<std::string>{"Out of office", "Fresh"}));
    // The Uid of "Fresh" was made while the dialog ran and is not known to the test, so the
    // template is looked up by name.
    TwOptionTemplateIterator it(events, &Options(), u"EventFilter");
    const TwNamedOptions* fresh = nullptr;
    for (const TwNamedOptions* t = it.First(); t != nullptr; t = it.Next()) {
        if (t->Name == UString(u"Fresh")) fresh = t;
    }
    ASSERT_NE(fresh, nullptr);
    // The folder has to name the stored template. A Uid that belonged just to the chooser's copy
    // would point to no set.
    EXPECT_EQ(events->RunningOptions.EventFilter, fresh->Uid);
}

TEST_F(TwFolderOptionSetChooserTest, TheTaskFolderFormHoldsTheTaskChoosers) {
    // The task choosers are on a form of their own, so the fixture's event page is of no use here
    // and this test shows and ends a page itself.
    TwFormDialog taskPage(gui::Window(), TwResId(331), nullptr);
    bool ended = false;
    ASSERT_TRUE(taskPage.Show([&ended](int16_t) { ended = true; }));
    FmxControl* page = taskPage.GetControlList().Find(UString(u"!TaskFolder"), nullptr);
    ASSERT_NE(page, nullptr);
    for (const char16_t* kind : {u"TaskFilter", u"TaskStyle"}) {
        // The chooser lives for one round of the loop, so it is gone before the page it is bound
        // to ends.
        TwFolderOptionSetChooser chooser(taskPage.GetWindow(), tasks, &Options(), kind);
        chooser.Bind(page, tasks, NewLocalView(), u"cal");
        EXPECT_FALSE(chooser.GetNameList().IsEmpty());
        EXPECT_GT(chooser.GetNameList().GetEntryCount(), 0);
        EXPECT_TRUE(chooser.GetEditButton().IsEnabled());
    }
    taskPage.End(0);
    // The callback writes to the local variable ended, which is destroyed before taskPage because
    // it was declared later. Waiting here makes sure the callback has run while the variable still
    // exists.
    gui::Application::RunUntil([&ended] { return ended; });
}

}  // namespace
