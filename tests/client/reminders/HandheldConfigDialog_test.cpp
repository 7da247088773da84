// The handheld configuration dialog as the conduit runs it, through the
// service's object: mappings shown and stored, adding and removing rows,
// the buttons' states, Cancel, and categories of a foreign type; its server
// and calendar lists over a session's local calendar.
#include "client/reminders/HandheldConfigDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/client/reminders/reminder_test_support.h"

namespace {

using binding::UString;
using Mappings = std::vector<std::pair<uint16_t, std::string>>;

// The session's local calendar lies in a scratch folder; the lists of the
// dialog read its configured servers and their calendars.
class HandheldConfigDialogTest : public reminder_test::ReminderTest {
protected:
    void SetUp() override {
        RegisterReminders();
        ReminderTest::SetUp();
        // "Work" is there twice, under uids 1 and 3, so that a lookup by name can be told from one
        // by uid: the tests expect the name to lead to 3, the last one.
        for (const auto& [category, uid] : {std::pair{u"Work", 1}, {u"Home", 2}, {u"Work", 3}}) {
            TwSyncHHCategory* entry = categories_.Append();
            entry->Category = UString(category);
            entry->Uid = static_cast<uint16_t>(uid);
        }
        // Uid 9 belongs to none of the categories above, so its mapping gets no row in the dialog.
        for (const auto& [uid, category] : {std::pair{2, u"Private"}, {9, u"Gone"}, {1, u"Job"}}) {
            TwSyncCategoryMapping* mapping = prefs_.TodoCategoryMap.Append();
            mapping->Uid = static_cast<uint16_t>(uid);
            mapping->Category = UString(category);
        }
    }
    void TearDown() override {
        (void)gui::test::TakeMessageBoxLog();
        ReminderTest::TearDown();
    }

    // A resource of the local calendar with the categories given.
    static void AddResource(const char16_t* uid, const char16_t* name, bool schedulable,
                            std::vector<const char16_t*> categories = {}) {
        const tools::Ref<TwScheduleServer> server = TwClientSession::Get().GetLocalServer();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on without the resource.
        ASSERT_TRUE(server);
        TwStoredContainer* resources = server->GetBaseContainer(UString(TwScheduleServer::kResourcesName), UString());
        ASSERT_NE(resources, nullptr);
        TwPropertyValueList values;
        TwValueHolder value;
        for (const auto& [property, text] : {std::pair{u"Uid", uid}, {u"Login", uid}, {u"Name", name}}) {
            InsertUString(value, UString(text));
            AppendPropertyValue(values, UString(property), value);
        }
        InsertBool(value, schedulable);
        AppendPropertyValue(values, UString(u"IsScheduleableResource"), value);
        TwValueList list(GetUStringType());
        for (const char16_t* category : categories) {
            const UString text(category);
            list.Insert(list.Count(), &text);
        }
        InsertUStringList(value, list);
        AppendPropertyValue(values, UString(u"Categories"), value);
        // The values were appended under property names, so they are resolved against the
        // container before the object is inserted.
        resources->ResolveValueHandles(values);
        ASSERT_NE(resources->InsertObject(values), nullptr);
    }
    // A configured server; an empty url is the local calendar.
    static void AddServer(const char16_t* uid, const char16_t* name, const char16_t* url) {
        TwCalendarServerPath* path = TwClientSession::Get().GetOptions().CalendarServers.Append();
        path->Uid = UString(uid);
        path->Name = UString(name);
        path->ServerURL = UString(url);
    }
    // Names of the schedulable calendars of the local calendar, in the
    // server's row order.
    std::vector<std::string> SchedulableNames() {
        // Asks for the resources whose IsScheduleableResource equals true and fetches only their
        // names, so the result can serve as the expected content of the calendar list.
        TwPropertySetQuery filter;
        TwPropertyQuery* term = filter.Query.Append();
        term->PropertyName = UString(u"IsScheduleableResource");
        term->Operator = TwMatchOp::kEqual;
        InsertBool(term->Value, true);
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"Name");
        TwPropertySetUpdateList found;
        view_.object->query(found, UString(u"Rights.Resources"), UString(), filter, names);
        std::vector<std::string> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            UString name;
            (void)ExtractUString(*FindPropertyValueByName(found.At(i)->Values, UString(u"Name")), name);
            out.push_back(binding::Narrow(name));
        }
        return out;
    }
    // A name without a control gives an empty ListBox instead of a null access.
    static gui::ListBox List(TwSyncMappingDialog& dialog, const char16_t* name) {
        FmxControl* control = dialog.GetControlList().Find(UString(name), nullptr);
        return control != nullptr ? gui::ListBox::From(control->GetWindow(true)) : gui::ListBox();
    }
    static std::vector<std::string> Entries(const gui::ListBox& list) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.GetEntryCount(); ++i) out.push_back(list.GetEntry(i));
        return out;
    }

    // Packs the categories as a sequence of their own struct type. An Any holding something else
    // counts as having no categories, as CategoriesOfAnotherTypeDropEveryMapping shows.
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
    static Mappings MappingsOf(const TwPropertyValueList& values) {
        TwSyncPrefs prefs;
        // Resolving the handles changes the list, so it is done on a copy and the caller's values
        // stay as they were.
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
            binding::ServiceManager::Instance().CreateInstance(UString(HandheldConfigDialog::kServiceName));
        binding::Reference<XHandheldConfigDialog> dialog;
        QueryXHandheldConfigDialog(dialog, made.get());
        EXPECT_TRUE(dialog);
        if (!dialog) return false;
        // The steps have to be set before execute, which returns only once the dialog has ended.
        // The last step must therefore be one that ends it, "!Ok" for a result of true or
        // "!Cancel" for false.
        gui::test::ScriptDialog(std::move(steps));
        return dialog->execute(values, categories);
    }

    // A dialog built directly on this record writes to it in StoreValues or when it ends with 1,
    // so tests read the outcome here. Tests that go through Execute compare the property values
    // instead.
    TwSyncPrefs prefs_;
    TwStructList<TwSyncHHCategory> categories_;
};

TEST_F(HandheldConfigDialogTest, RowsFollowTheMappingsOfKnownCategories) {
    TwSyncMappingDialog dialog(prefs_, categories_);
    std::vector<std::pair<std::string, std::string>> rows;
    for (uint16_t i = 0; i < dialog.GetRows().Count(); ++i) {
        rows.emplace_back(binding::Narrow(dialog.GetRows().At(i)->PCCategory),
                          binding::Narrow(dialog.GetRows().At(i)->HHCategory));
    }
    // The rows keep the order of the mappings: uid 2 gives Private with Home, uid 9 is skipped as
    // unknown, and uid 1 gives Job with Work.
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"Private", "Home"}, {"Job", "Work"}}));
}

TEST_F(HandheldConfigDialogTest, OkStoresTheRowsUnderTheLastCategoryOfTheirName) {
    TwPropertyValueList values = Values();
    ASSERT_TRUE(Execute(values, CategoriesAny(), {"!Ok"}));
    // A row holds the category's name and not its uid. Job came in with uid 1, its row says Work,
    // and the last Work has uid 3, so OK stores 3 although nobody touched the row. The mapping of
    // uid 9 had no row and is gone.
    EXPECT_EQ(MappingsOf(values), (Mappings{{2, "Private"}, {3, "Job"}}));
}

TEST_F(HandheldConfigDialogTest, AddTwiceGivesTwoEqualMappingsAndNeedsTwoChosenCategories) {
    TwSyncMappingDialog dialog(prefs_, categories_);
    bool ended = false;
    ASSERT_TRUE(dialog.Show([&ended](int16_t) { ended = true; }));
    const auto window = [&dialog](const char16_t* name) {
        FmxControl* control = dialog.GetControlList().Find(UString(name), nullptr);
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    };
    EXPECT_FALSE(window(u"!Add").IsEnabled());  // no calendar category to choose
    // No calendar was set up in this test, so the category list is filled by hand.
    gui::ListBox categories = gui::ListBox::From(window(u"!Categories"));
    (void)categories.InsertEntry("");
    (void)categories.InsertEntry("Business");
    ASSERT_TRUE(categories.Pick(""));
    EXPECT_FALSE(window(u"!Add").IsEnabled());  // an empty category is none
    ASSERT_TRUE(categories.Pick("Business"));
    EXPECT_TRUE(window(u"!Add").IsEnabled());
    // Only the calendar category was picked by hand. The handheld category is the one the dialog
    // had already chosen, Work, which is why both new rows are stored with uid 3.
    ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), "!Add"));
    ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), "!Add"));
    dialog.StoreValues();
    Mappings stored;
    for (uint16_t i = 0; i < prefs_.TodoCategoryMap.Count(); ++i) {
        stored.emplace_back(prefs_.TodoCategoryMap.At(i)->Uid, binding::Narrow(prefs_.TodoCategoryMap.At(i)->Category));
    }
    // The two rows from the preferences come first, then one for each press; equal rows are not
    // merged.
    EXPECT_EQ(stored, (Mappings{{2, "Private"}, {3, "Job"}, {3, "Business"}, {3, "Business"}}));
    dialog.End(0);
    // The callback refers to the local variable ended, so the loop runs until the callback has
    // been called and the test does not return before that.
    gui::Application::RunUntil([&ended] { return ended; });
}

TEST_F(HandheldConfigDialogTest, CancelLeavesTheValuesAsPassed) {
    TwPropertyValueList values = Values();
    const Mappings before = MappingsOf(values);
    EXPECT_FALSE(Execute(values, CategoriesAny(), {"!Cancel"}));
    EXPECT_EQ(MappingsOf(values), before);
    // All three mappings are still there, including the one of the unknown uid 9, which OK would
    // have dropped.
    EXPECT_EQ(before.size(), 3u);
}

TEST_F(HandheldConfigDialogTest, TheDialogSitsOverNoWindowAndTheDefaultParentComesBack) {
    gui::Window desktop = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::Window::SetDefaultDialogParent(desktop);
    // Runs inside the dialog's loop: what the setting is while it is up.
    bool sawDefault = true;
    (void)gui::Application::PostUserEvent(
        [&sawDefault](uint32_t) { sawDefault = !gui::Window::GetDefaultDialogParent().IsEmpty(); });
    TwPropertyValueList values = Values();
    // The pause keeps the dialog up long enough for the posted event to run inside its loop. Since
    // sawDefault starts as true, an event that had not run by the end of the first dialog would
    // fail the check too. The two ends show that the default parent returns after OK as well as
    // after Cancel.
    for (const char* end : {"!Ok", "!Cancel"}) {
        SCOPED_TRACE(end);
        EXPECT_EQ(Execute(values, CategoriesAny(), {"!Pause=20", end}), std::string(end) == "!Ok");
        EXPECT_FALSE(sawDefault) << "the dialog ran without the desktop's default parent";
        EXPECT_TRUE(gui::Window::GetDefaultDialogParent() == desktop);
    }
    // A dialog made without a parent sits over the default one.
    gui::Window dialog = gui::Window::Create(gui::WindowKind::kDialog, gui::Window(), 0);
    EXPECT_TRUE(dialog.GetParent() == desktop);
    dialog.Destroy();
    // The default parent is cleared before the window is destroyed, so that the setting does not
    // go on referring to a window that is gone.
    gui::Window::SetDefaultDialogParent(gui::Window());
    desktop.Destroy();
}

TEST_F(HandheldConfigDialogTest, CategoriesOfAnotherTypeDropEveryMapping) {
    TwPropertyValueList values = Values();
    binding::Any text;
    // The text equals the name of a known category, but its type is a string and not a sequence of
    // categories. The dialog then knows no category, so none of the three mappings gets a row and
    // OK stores an empty list.
    text.SetString(UString(u"Work"));
    ASSERT_TRUE(Execute(values, text, {"!Ok"}));
    EXPECT_TRUE(MappingsOf(values).empty());
}

}  // namespace

namespace {

TEST_F(HandheldConfigDialogTest, RemoveDropsTheCursorRowAndNeedsOne) {
    TwSyncMappingDialog dialog(prefs_, categories_);
    bool ended = false;
    ASSERT_TRUE(dialog.Show([&ended](int16_t) { ended = true; }));
    FmxControl* remove = dialog.GetControlList().Find(UString(u"!Remove"), nullptr);
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->GetWindow(true).IsEnabled());
    const uint16_t before = dialog.GetRows().Count();
    // No row is picked first: the cursor is on a row once the dialog is shown, and after the first
    // removal it is on the one that remains, so two presses empty the list.
    ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), "!Remove"));
    ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), "!Remove"));
    EXPECT_EQ(before, 2u);
    EXPECT_EQ(dialog.GetRows().Count(), 0u);
    EXPECT_FALSE(remove->GetWindow(true).IsEnabled());  // the cursor is on no row
    dialog.End(0);
    gui::Application::RunUntil([&ended] { return ended; });
}

}  // namespace

namespace {

TEST_F(HandheldConfigDialogTest, CalendarsAreTheSchedulableOnesLastRowFirstWithTheCurrentChosen) {
    AddResource(u"c1", u"Alpha", true, {u"Work", u"Sport"});
    AddResource(u"room", u"Room", false);
    AddResource(u"c2", u"Beta", true, {u"Home"});
    prefs_.CalendarUid = UString(u"c1");
    TwSyncMappingDialog dialog(prefs_, categories_);
    bool ended = false;
    ASSERT_TRUE(dialog.Show([&ended](int16_t) { ended = true; }));

    // The expected names come from the same server in its own row order and are then reversed,
    // which covers calendars that the session may hold besides the ones added here.
    std::vector<std::string> expected = SchedulableNames();
    std::reverse(expected.begin(), expected.end());
    const gui::ListBox calendars = List(dialog, u"!CalendarUid");
    const std::vector<std::string> shown = Entries(calendars);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Room"), 0);
    const auto beta = std::find(shown.begin(), shown.end(), "Beta");
    // Beta was inserted after Alpha and has to stand before it in the list. Comparing iterators of
    // the same vector compares the positions.
    EXPECT_LT(beta, std::find(shown.begin(), shown.end(), "Alpha"));
    EXPECT_EQ(calendars.GetSelectEntry(), "Alpha");
    // The categories are those of the chosen calendar.
    EXPECT_EQ(Entries(List(dialog, u"!Categories")), (std::vector<std::string>{"Work", "Sport"}));
    // The servers are the configured ones, the preferences' chosen.
    std::vector<std::string> servers;
    const TwCalendarServerPathList& paths = TwClientSession::Get().GetOptions().CalendarServers;
    for (uint16_t i = 0; i < paths.Count(); ++i) servers.push_back(binding::Narrow(paths.At(i)->Name));
    const gui::ListBox serverList = List(dialog, u"ServerPathUid");
    EXPECT_EQ(Entries(serverList), servers);
    // ServerPathUid was not set in the preferences, so the chosen entry must be the server that
    // the options find for an empty uid.
    EXPECT_EQ(serverList.GetSelectEntry(),
              binding::Narrow(TwClientSession::Get().GetOptions().FindCalendarServer(UString())->Name));
    dialog.End(0);
    gui::Application::RunUntil([&ended] { return ended; });
}

// Names of calendars need not be unique, so the dialog goes by the position in the list and not by
// the text. Each twin has a category of its own, which shows through the category list which of
// the two is chosen.
TEST_F(HandheldConfigDialogTest, TwoCalendarsOfOneNameKeepTheirUids) {
    AddResource(u"c4", u"Twin", true, {u"Other"});
    AddResource(u"c5", u"Twin", true, {u"Plans"});
    prefs_.CalendarUid = UString(u"c4");
    TwSyncMappingDialog dialog(prefs_, categories_);
    bool ended = false;
    ASSERT_TRUE(dialog.Show([&ended](int16_t) { ended = true; }));
    gui::ListBox calendars = List(dialog, u"!CalendarUid");
    const uint16_t c4 = calendars.GetSelectEntryPos();
    // The position in the list box is used as an index into GetCalendarUids, so it is checked
    // against the size first.
    ASSERT_LT(c4, dialog.GetCalendarUids().size());
    EXPECT_EQ(binding::Narrow(dialog.GetCalendarUids()[c4]), "c4");
    EXPECT_EQ(Entries(List(dialog, u"!Categories")), (std::vector<std::string>{"Other"}));

    // The first "Twin" is c5, the later row.
    ASSERT_TRUE(calendars.Pick("Twin"));
    EXPECT_LT(calendars.GetSelectEntryPos(), c4);
    EXPECT_EQ(Entries(List(dialog, u"!Categories")), (std::vector<std::string>{"Plans"}));
    EXPECT_EQ(binding::Narrow(prefs_.CalendarUid), "c4");  // nothing stored before OK
    // Ending with 1 is what OK does: only now does the uid of the picked calendar go from the
    // dialog to the preferences. Tests that end with 0 leave them alone.
    dialog.End(1);
    gui::Application::RunUntil([&ended] { return ended; });
    EXPECT_EQ(binding::Narrow(prefs_.CalendarUid), "c5");
}

TEST_F(HandheldConfigDialogTest, AnotherServerRefillsTheCalendarsAnUnreachableOneLeavesThem) {
    AddResource(u"c1", u"Alpha", true);
    // With an empty url the second server leads to the same local calendar, so a refill gives the
    // same names again. The third stands for a server that cannot be reached.
    AddServer(u"s2", u"Second", u"");
    AddServer(u"s3", u"Offline", u"rox://127.0.0.1:1");
    prefs_.CalendarUid = UString(u"c1");
    TwSyncMappingDialog dialog(prefs_, categories_);
    bool ended = false;
    ASSERT_TRUE(dialog.Show([&ended](int16_t) { ended = true; }));
    gui::ListBox servers = List(dialog, u"ServerPathUid");
    gui::ListBox calendars = List(dialog, u"!CalendarUid");
    const std::vector<std::string> local = Entries(calendars);

    (void)calendars.InsertEntry("stale");
    ASSERT_TRUE(servers.Pick("Second"));
    // The entry "stale" was put in by hand and is on no server. That it has gone proves that the
    // list was rebuilt and not just left as it was, and the current calendar is chosen again after
    // the refill.
    EXPECT_EQ(Entries(calendars), local);  // the same calendar, listed anew
    EXPECT_EQ(calendars.GetSelectEntry(), "Alpha");

    (void)calendars.InsertEntry("stale");
    ASSERT_TRUE(servers.Pick("Offline"));
    // Here "stale" is still in the list, hence the one entry more: a server that cannot be reached
    // leaves both the calendars and the choice untouched.
    EXPECT_EQ(calendars.GetEntryCount(), local.size() + 1);
    EXPECT_EQ(calendars.GetSelectEntry(), "Alpha");
    EXPECT_EQ(binding::Narrow(prefs_.ServerPathUid), "");  // nothing stored before OK
    EXPECT_FALSE(gui::test::TakeMessageBoxLog().empty());  // the failure was shown

    dialog.End(1);
    gui::Application::RunUntil([&ended] { return ended; });
    // OK stores the server as picked even though it did not answer, together with the calendar
    // still chosen from the earlier list.
    EXPECT_EQ(binding::Narrow(prefs_.ServerPathUid), "s3");
    EXPECT_EQ(binding::Narrow(prefs_.CalendarUid), "c1");
}

TEST_F(HandheldConfigDialogTest, AServerNotConfiguredIsKeptWithItsCalendar) {
    // Neither uid can be found: no server is configured under the first, and so there is no list
    // in which to look for the second. OK must write both back unchanged and not replace them with
    // the first entries on offer.
    prefs_.ServerPathUid = UString(u"gone");
    prefs_.CalendarUid = UString(u"c9");
    TwPropertyValueList values = Values();
    ASSERT_TRUE(Execute(values, CategoriesAny(), {"!Ok"}));
    TwSyncPrefs stored;
    // The values are resolved in place this time, as the test does not need them afterwards.
    ResolvePropertyValueHandles(GetTwSyncPrefsClass(), values);
    stored.SetPropertyValues(values);
    EXPECT_EQ(binding::Narrow(stored.ServerPathUid), "gone");
    EXPECT_EQ(binding::Narrow(stored.CalendarUid), "c9");
}

TEST_F(HandheldConfigDialogTest, AddNeedsAHandheldCategoryToo) {
    AddResource(u"c1", u"Alpha", true, {u"Work"});
    prefs_.CalendarUid = UString(u"c1");
    // The list is declared before the dialog and so outlives it. With a calendar category picked
    // below, the missing handheld category is the one reason left for Add to be disabled.
    const TwStructList<TwSyncHHCategory> none;
    TwSyncMappingDialog dialog(prefs_, none);
    bool ended = false;
    ASSERT_TRUE(dialog.Show([&ended](int16_t) { ended = true; }));
    gui::ListBox categories = List(dialog, u"!Categories");
    ASSERT_TRUE(categories.Pick("Work"));
    EXPECT_EQ(List(dialog, u"!HandheldCategories").GetEntryCount(), 0u);
    EXPECT_FALSE(dialog.GetControlList().Find(UString(u"!Add"), nullptr)->GetWindow(true).IsEnabled());
    dialog.End(0);
    gui::Application::RunUntil([&ended] { return ended; });
}

}  // namespace
