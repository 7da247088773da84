// The handheld configuration dialog as the conduit runs it, through the
// service's object: mappings shown and stored, adding and removing rows,
// the buttons' states, Cancel, and categories of a foreign type.
#include "client/reminders/PilotConfigDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/browsers/TwListBrowser.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/reminders/RegisterReminders.h"
#include "client/reminders/TwSyncMappingDialog.h"
#include "core/items/TwSyncPrefs.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/any.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/gui/list_box.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::UString;
using Mappings = std::vector<std::pair<uint16_t, std::string>>;

class PilotConfigDialogTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since the hooks, the resource manager and the
    // control creators have to be in place before a dialog is built.
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        RegisterReminders();
        (void)gui::test::TakeDialogLog();
        // Two entries share the name "Work" under different uids, which makes the tests show which
        // of them a name leads to when the rows are stored.
        for (const auto& [category, uid] : {std::pair{u"Work", 1}, {u"Home", 2}, {u"Work", 3}}) {
            TwSyncHHCategory* entry = categories_.Append();
            entry->Category = UString(category);
            entry->Uid = static_cast<uint16_t>(uid);
        }
        // The middle mapping names uid 9, which no category has; it is there to be skipped when
        // the rows are built.
        for (const auto& [uid, category] : {std::pair{2, u"Private"}, {9, u"Gone"}, {1, u"Job"}}) {
            TwSyncCategoryMapping* mapping = prefs_.TodoCategoryMap.Append();
            mapping->Uid = static_cast<uint16_t>(uid);
            mapping->Category = UString(category);
        }
    }
    // Undoes the registration of SetUp for each test and empties the dialog log, so that entries
    // of one test are not found by the next.
    void TearDown() override {
        UnregisterReminders();
        (void)gui::test::TakeDialogLog();
    }

    binding::Any CategoriesAny() {
        binding::Any any;
        TwStructSequenceType<TwSyncHHCategory>()->ToRoxAny(any, &categories_, 1, nullptr);
        return any;
    }
    TwPropertyValueList Values() const {
        TwPropertyValueList values;
        prefs_.GetPropertyValues(values);
        return values;
    }
    // Reads the mappings back through a record of its own, so that the result shows what the
    // values hold and not what prefs_ holds. The handles are resolved in a copy because the
    // parameter is const.
    static Mappings MappingsOf(const TwPropertyValueList& values) {
        TwSyncPrefs prefs;
        TwPropertyValueList resolved = values;
        ResolvePropertyValueHandles(GetTwSyncPrefsClass(), resolved);
        prefs.SetPropertyValues(resolved);
        Mappings out;
        for (uint16_t i = 0; i < prefs.TodoCategoryMap.Count(); ++i) {
            const TwSyncCategoryMapping& m = *prefs.TodoCategoryMap.At(i);
            out.emplace_back(m.Uid, binding::Narrow(m.Category));
        }
        return out;
    }
    // Runs execute through the service's object with the scripted steps.
    bool Execute(TwPropertyValueList& values, const binding::Any& categories, std::vector<std::string> steps) {
        const binding::Reference<binding::XInterface> made =
            binding::ServiceManager::Instance().CreateInstance(UString(PilotConfigDialog::kServiceName));
        binding::Reference<XPilotConfigDialog> dialog;
        QueryXPilotConfigDialog(dialog, made.get());
        EXPECT_TRUE(dialog);
        if (!dialog) return false;
        // Scripted ahead of the call because execute blocks until the dialog ends; steps without
        // an ending one would leave it waiting.
        gui::test::ScriptDialog(std::move(steps));
        return dialog->execute(values, categories);
    }

    // Dialogs built directly in a test store into this record, while Execute works on the property
    // values passed to it.
    TwSyncPrefs prefs_;
    TwStructList<TwSyncHHCategory> categories_;
};

TEST_F(PilotConfigDialogTest, RowsFollowTheMappingsOfKnownCategories) {
    TwSyncMappingDialog dialog(prefs_, categories_);
    std::vector<std::pair<std::string, std::string>> rows;
    for (uint16_t i = 0; i < dialog.GetRows().Count(); ++i) {
        rows.emplace_back(binding::Narrow(dialog.GetRows().At(i)->PCCategory),
                          binding::Narrow(dialog.GetRows().At(i)->HHCategory));
    }
    // Two rows come from three mappings: uids 2 and 1 are looked up as Home and Work, in the order
    // of the mappings, and uid 9 finds nothing.
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"Private", "Home"}, {"Job", "Work"}}));
}

TEST_F(PilotConfigDialogTest, OkStoresTheRowsUnderTheLastCategoryOfTheirName) {
    TwPropertyValueList values = Values();
    ASSERT_TRUE(Execute(values, CategoriesAny(), {"!Ok"}));
    // Uid 1 turns into 3 for Job: the row carries only the name Work, and storing it takes the
    // last category of that name.
    EXPECT_EQ(MappingsOf(values), (Mappings{{2, "Private"}, {3, "Job"}}));
}

TEST_F(PilotConfigDialogTest, AddTwiceGivesTwoEqualMappingsAndNeedsTwoChosenCategories) {
    TwSyncMappingDialog dialog(prefs_, categories_);
    bool ended = false;
    ASSERT_TRUE(dialog.Show([&ended](int16_t) { ended = true; }));
    const auto window = [&dialog](const char16_t* name) {
        FmxControl* control = dialog.GetControlList().Find(UString(name), nullptr);
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    };
    EXPECT_FALSE(window(u"!Add").IsEnabled());  // no calendar category to choose
    // The list is empty because the preferences name no calendar, so the test puts in an entry of
    // its own to pick.
    gui::ListBox categories = gui::ListBox::From(window(u"!Categories"));
    (void)categories.InsertEntry("Business");
    ASSERT_TRUE(categories.Pick("Business"));
    EXPECT_TRUE(window(u"!Add").IsEnabled());
    ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), "!Add"));
    ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), "!Add"));
    // Stores the rows while the dialog is still open, so the result can be compared before it ends
    // with 0, which stores nothing itself.
    dialog.StoreValues();
    Mappings stored;
    for (uint16_t i = 0; i < prefs_.TodoCategoryMap.Count(); ++i) {
        stored.emplace_back(prefs_.TodoCategoryMap.At(i)->Uid, binding::Narrow(prefs_.TodoCategoryMap.At(i)->Category));
    }
    // Both presses add a row with the same pair, and both rows are stored. Their uid 3 is that of
    // the last Work, the handheld category chosen without a pick.
    EXPECT_EQ(stored, (Mappings{{2, "Private"}, {3, "Job"}, {3, "Business"}, {3, "Business"}}));
    dialog.End(0);
    // The loop has to run until the callback has set ended, as the callback holds a reference to
    // this local variable.
    gui::Application::RunUntil([&ended] { return ended; });
}

TEST_F(PilotConfigDialogTest, CancelLeavesTheValuesAsPassed) {
    TwPropertyValueList values = Values();
    const Mappings before = MappingsOf(values);
    EXPECT_FALSE(Execute(values, CategoriesAny(), {"!Cancel"}));
    EXPECT_EQ(MappingsOf(values), before);
    // The count makes sure that the comparison above is not one of two empty lists, and that the
    // mapping of the unknown uid 9 is among those kept.
    EXPECT_EQ(before.size(), 3u);
}

TEST_F(PilotConfigDialogTest, CategoriesOfAnotherTypeDropEveryMapping) {
    TwPropertyValueList values = Values();
    binding::Any text;
    // A plain string is not a list of categories, even if it spells the name of one. With no
    // categories known, no mapping gets a row, and OK then stores none.
    text.SetString(UString(u"Work"));
    ASSERT_TRUE(Execute(values, text, {"!Ok"}));
    EXPECT_TRUE(MappingsOf(values).empty());
}

}  // namespace

namespace {

TEST_F(PilotConfigDialogTest, RemoveDropsTheCursorRowAndNeedsOne) {
    TwSyncMappingDialog dialog(prefs_, categories_);
    bool ended = false;
    ASSERT_TRUE(dialog.Show([&ended](int16_t) { ended = true; }));
    FmxControl* remove = dialog.GetControlList().Find(UString(u"!Remove"), nullptr);
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->GetWindow(true).IsEnabled());
    const uint16_t before = dialog.GetRows().Count();
    // The two presses need no pick between them: after the first removal the cursor is on the
    // remaining row, so the button can still be pressed.
    ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), "!Remove"));
    ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), "!Remove"));
    EXPECT_EQ(before, 2u);
    EXPECT_EQ(dialog.GetRows().Count(), 0u);
    EXPECT_FALSE(remove->GetWindow(true).IsEnabled());  // the cursor is on no row
    dialog.End(0);
    gui::Application::RunUntil([&ended] { return ended; });
}

}  // namespace
