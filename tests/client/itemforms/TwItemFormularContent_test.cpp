// The contents of the item forms: the controls built once per form, which
// control names bind, storing before the first version, the reminder
// window button, the client item classes, the option prefix per kind, and
// the sounds offered.
#include "client/itemforms/TwItemFormularContent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/itemforms/TwClientEvent.h"
#include "client/itemforms/TwClientTask.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwTaskFormularContent.h"
#include "client/session/TwItemTypeTable.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwTypeRegistry.h"
#include "itemforms_test_support.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/path_settings.h"

namespace itemforms_test {
namespace {

// An event content that records the participants pages it is asked to fill.
class PageContent final : public TwEventFormularContent {
public:
    // The name the content is registered under and the one the participants page test opens. Being
    // separate, it leaves "event_norecur" with its usual content in the other tests.
    static constexpr const char16_t* kTypeName = u"page_event";
    using TwEventFormularContent::TwEventFormularContent;
    // Has the signature RegisterItemFormContent takes. The form receives the content as a
    // unique_ptr and owns it, so tests reach it only through GetContent and must not delete it.
    static void Create(TwFormular& form, const UString& typeName) {
        form.AdoptContent(std::make_unique<PageContent>(form, typeName));
    }
    // The same path the container test expects for "event_norecur", so the events added by SetUp
    // can be opened in this kind of form too.
    void GetContainerPath(UString& out) const override { out = u"Client.Rights.Events"; }
    // Keeps only the size of each list and does not call the base class, so one entry in filled
    // stands for one request to fill the page.
    void FillParticipantsPage(const TwParticipantList& list) override { filled.push_back(list.Count()); }
    std::vector<int> filled;
};

// Gives each test the two events "e1" (Dentist) and "e2" (Lunch), which let a form be opened and
// then reloaded with another item.
class TwItemFormularContentTest : public ItemFormTest {
protected:
    // This static function hides the one of the base class, so the base version has to be called
    // by hand.
    static void SetUpTestSuite() {
        ItemFormTest::SetUpTestSuite();
        // The initializer of a function-local static runs once per process, so the type is
        // registered a single time even if the suite is set up again.
        static const bool registered = [] {
            RegisterItemFormContent(PageContent::kTypeName, &PageContent::Create);
            return true;
        }();
        (void)registered;
    }
    void SetUp() override {
        ItemFormTest::SetUp();
        AddEvent(u"e1", u"Dentist");
        AddEvent(u"e2", u"Lunch");
    }
    // Gives null both for a missing form and for content of another class, so one ASSERT_NE in the
    // caller covers both cases.
    static TwItemFormularContent* ContentOf(TwFormular* form) {
        return form != nullptr ? dynamic_cast<TwItemFormularContent*>(form->GetContent()) : nullptr;
    }
    // A missing control yields "(none)" instead of a null dereference, so the test fails with a
    // readable text comparison.
    static std::string Text(TwItemFormularContent& content, const char16_t* name) {
        FmxControl* control = content.FindControl(UString(name));
        return control != nullptr ? control->GetWindow(true).GetText() : std::string("(none)");
    }
};

TEST_F(TwItemFormularContentTest, TheControlsAreBuiltOnceAndReloadedForTheNextItem) {
    TwItemFormularContent* content = ContentOf(OpenItem(u"event_norecur", u"e1"));
    ASSERT_NE(content, nullptr);
    FmxCellControl* top = content->GetTopControl();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Text(*content, u"Title"), "Dentist");
    EXPECT_NE(content->FindControl(u"!Chooser"), nullptr);
    const gui::Window window = content->GetWindow();
    OpenInBeamer(FormUrl(u"event_norecur", u"e2"));
    // The form is already there with "e1", so waiting for a form alone would end at once. The key
    // shows that the second item has taken over.
    ASSERT_TRUE(RunUntil([this] { return Form() != nullptr && Form()->GetItemKey() == UString(u"e2"); }));
    // The same content, top control and window with a new title show that the second item was
    // loaded into the existing controls and nothing was rebuilt.
    EXPECT_EQ(ContentOf(Form()), content);
    EXPECT_EQ(content->GetTopControl(), top);
    EXPECT_EQ(content->GetWindow(), window);
    EXPECT_EQ(Text(*content, u"Title"), "Lunch");
}

// The path ends at the first colon: "Owner.Name:Shown:Twice" gives "Owner.Name", where a cut at
// the last colon would give "Owner.Name:Shown". Dots stay in the path. A leading exclamation mark
// or an empty name gives an empty path, so nothing is bound.
TEST_F(TwItemFormularContentTest, AControlBindsToItsNameUpToTheFirstColonUnlessItIsHandledByCode) {
    const struct {
        const char16_t* name;
        const char* path;
    } cases[] = {
        {u"Title", "Title"},
        {u"StartDate:Time", "StartDate"},
        {u"Owner.Name:Shown:Twice", "Owner.Name"},
        {u"!Chooser", ""},
        {u"!AlarmDetails", ""},
        {u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Narrow(TwItemFormularContent::BoundPath(UString(c.name))), c.path) << Narrow(UString(c.name));
    }
}

TEST_F(TwItemFormularContentTest, TheDateAndTimeControlsOfOnePropertyShowAndStoreItTogether) {
    TwItemFormularContent* content = ContentOf(OpenItem(u"event_norecur", u"e1"));
    ASSERT_NE(content, nullptr);
    FmxControl* time = content->FindControl(u"StartDate:Time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(gui::test::SetByName(content->GetWindow(), "StartDate:Time", "09:30"), "");
    // Focus goes into the time control and then on to Title, because leaving the control is what
    // stores its value. Exactly one change must result, not one for each of the two date controls.
    gui::test::MoveFocus(time->GetWindow(true));
    gui::test::MoveFocus(content->FindControl(u"Title")->GetWindow(true));
    ASSERT_EQ(recording_->sent.size(), 1u);
    // The end moves with the start, so the event keeps its hour.
    ASSERT_EQ(recording_->sent[0].Values.Count(), 2);
    tools::DateTime start;
    tools::DateTime end;
    // The two values may come in either order, so the name picks the target. If one name came
    // twice, the other variable would keep its default and a check below would fail.
    for (uint16_t i = 0; i < 2; ++i) {
        const std::string name = Narrow(recording_->sent[0].Values.At(i)->PropertyName);
        ASSERT_TRUE(name == "StartDate" || name == "EndDate") << name;
        ASSERT_TRUE(ExtractDateTime(recording_->sent[0].Values.At(i)->Value, name == "StartDate" ? start : end));
    }
    EXPECT_EQ(start.GetDate(), tools::Date(2026, 3, 2));  // the date control's part stays
    EXPECT_EQ(start.GetTime().GetHour(), 9);
    EXPECT_EQ(start.GetTime().GetMinute(), 30);
    // The new start of 09:30 plus the unchanged length of one hour gives 10:30 on the same day.
    EXPECT_EQ(end, tools::DateTime(tools::Date(2026, 3, 2), tools::Time(10, 30)));
}

TEST_F(TwItemFormularContentTest, ACommitBeforeTheFirstVersionStoresNothingAndForgetsTheItem) {
    OpenInBeamer(FormUrl(u"event_norecur", u"e1"));  // the loop has not run: nothing arrived
    TwItemFormularContent* content = ContentOf(Form());
    ASSERT_NE(content, nullptr);
    // No top control yet means that no version has arrived, which is the state this test depends
    // on.
    ASSERT_EQ(content->GetTopControl(), nullptr);
    TwValueHolder title;
    InsertUString(title, UString(u"Typed early"));
    // The value is written straight into the item, since there is no control yet that could be
    // typed into.
    content->GetItem()->SetPropertyValueByPath(u"Title", title);
    content->Commit();
    EXPECT_TRUE(recording_->sent.empty());
    // An empty title shows that Commit dropped the early value. Had it merely stayed unsent, a
    // later store could still pick it up.
    EXPECT_EQ(Narrow(dynamic_cast<TwEvent*>(content->GetItem())->Title), "");
}

TEST_F(TwItemFormularContentTest, TheReminderWindowButtonShowsForm312AndChangesNothing) {
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    TwItemFormularContent* content = ContentOf(form);
    ASSERT_NE(content, nullptr);
    // The answer is queued before the button is pressed, because the dialog is already over when
    // PressByName returns and its log is read.
    gui::test::ScriptDialog({"!Cancel"});
    ASSERT_TRUE(gui::test::PressByName(content->GetWindow(), "!AlarmDetails"));
    const std::vector<gui::test::DialogRecord> shown = gui::test::TakeDialogLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Reminder");
    // No script left over means the dialog really consumed the Cancel answer.
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
    // The edited item still equals the loaded one, so the store below reports success without
    // sending anything.
    EXPECT_TRUE(content->GetItem()->Equals(*form->GetLoadedItem()));
    EXPECT_TRUE(form->StoreItemOrTell());
    EXPECT_TRUE(recording_->sent.empty());
}

TEST_F(TwItemFormularContentTest, TheClientItemClassesAddAnAccessModeOfZeroAfterTheirParentsProperties) {
    const struct {
        const char* name;
        TwObjectClass* cls;
        TwObjectClass* parent;
    } cases[] = {
        {"event", TwClientEvent::Class(), TwEvent::Class()},
        {"task", TwClientTask::Class(), TwTask::Class()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwPropertyNameList names;
        c.cls->GetPropertyNames(names);  // last first
        TwPropertyNameList parentNames;
        c.parent->GetPropertyNames(parentNames);
        // The names run from last to first, so the one added property stands at index 0 and each
        // parent name moves up by one: names.At(1) matches parentNames.At(0).
        ASSERT_EQ(names.Count(), parentNames.Count() + 1);
        EXPECT_EQ(Narrow(names.At(0)->PropertyName), "AccessMode");
        for (uint16_t i = 0; i < parentNames.Count(); ++i) {
            EXPECT_EQ(names.At(i + 1)->PropertyName, parentNames.At(i)->PropertyName);
        }
        TwValueHolder mode;
        c.cls->GetDefaultObject()->GetPropertyValueByPath(u"AccessMode", mode);
        // Starts at 1 so that the expected 0 can only come from the extraction, not from the
        // initial value.
        uint16_t value = 1;
        EXPECT_TRUE(ExtractUInt16(mode, value));
        EXPECT_EQ(value, 0);
    }
    // The cast brings both pointers to the same base type before they are compared.
    EXPECT_EQ(GetTypeByName(u"TwClientEvent"), static_cast<TwNamedObject*>(TwClientEvent::Class()));
}

TEST_F(TwItemFormularContentTest, EachKindSetsItsOptionPrefixOnTheFrame) {
    AddTask(u"t1", u"Report");
    // The event is opened first, so the check for "Task" further down proves that the prefix is
    // replaced when the same frame shows another kind.
    ASSERT_NE(OpenItem(u"event_norecur", u"e1"), nullptr);
    EXPECT_EQ(Narrow(beamer_->GetOptionsPrefix()), "Event");
    TwItemFormularContent* task = ContentOf(OpenItem(u"task", u"t1"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(Narrow(beamer_->GetOptionsPrefix()), "Task");
    EXPECT_EQ(Text(*task, u"Title"), "Report");
}

TEST_F(TwItemFormularContentTest, EachItemTypeOpensItsContainerAndForm) {
    AddTask(u"t1", u"Report");
    const struct {
        const char16_t* type;
        const char16_t* uid;
        const char16_t* calendar;
        const char* path;
        const char16_t* control;
        const char* shown;
    } cases[] = {
        {u"event", u"e1", u"a", "Recurring.Client.Rights.Events", u"Title", "Dentist"},
        {u"event_norecur", u"e1", u"a", "Client.Rights.Events", u"Title", "Dentist"},
        {u"task", u"t1", u"a", "Client.Rights.Tasks", u"Title", "Report"},
        {u"user", u"a", u"", "Rights.Resources", u"Login", "alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.type)));
        OpenInBeamer(FormUrl(c.type, c.uid, c.calendar));
        // Waits for the loaded item and not just for the form, because a form can exist before its
        // first version arrives and would then have no controls to read.
        ASSERT_TRUE(RunUntil([this] { return Form() != nullptr && Form()->GetLoadedItem() != nullptr; }));
        TwItemFormularContent* content = ContentOf(Form());
        ASSERT_NE(content, nullptr);
        UString path;
        content->GetContainerPath(path);
        EXPECT_EQ(Narrow(path), c.path);
        EXPECT_EQ(Narrow(Form()->GetItemKey()), Narrow(UString(c.uid)));
        EXPECT_EQ(Text(*content, c.control), c.shown);
        // None of the four forms, the user form included, may have a control of this name.
        EXPECT_EQ(content->FindControl(u"Password"), nullptr);
        // Closing the form keeps the wait of the next row from being met by the item just checked.
        beamer_->CloseComponent();
    }
    EXPECT_TRUE(recording_->sent.empty());
}

TEST_F(TwItemFormularContentTest, OnlyTheParticipantsPageIsFilledWhenShown) {
    TwFormular* form = OpenItem(PageContent::kTypeName, u"e1");
    ASSERT_NE(form, nullptr);
    auto* content = dynamic_cast<PageContent*>(form->GetContent());
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->IsParticipantsPagePending());
    content->PageActivated(u"!TabPage_General");
    EXPECT_TRUE(content->filled.empty());
    content->PageActivated(TwEventFormularContent::kParticipantsPage);
    // One entry of 0 means one call with an empty participant list. That differs from an empty
    // vector, which would mean no call at all.
    EXPECT_EQ(content->filled, std::vector<int>{0});
    UString task;
    // This task content is a temporary that the form does not adopt. It is only asked for its page
    // name and is gone at the end of the statement.
    TwTaskFormularContent(*form, u"task").GetParticipantsPageName(task);
    EXPECT_EQ(Narrow(task), "!TabPage_Details_Participants");
}

TEST_F(TwItemFormularContentTest, TheSoundsAreTheWaveFilesOfTheInstallationsSoundsFolder) {
    auto* content = dynamic_cast<TwEventFormularContent*>(OpenItem(u"event_norecur", u"e1")->GetContent());
    ASSERT_NE(content, nullptr);
    const std::filesystem::path share = std::filesystem::path(home_) / "share";
    std::filesystem::create_directories(share / "sounds");
    // The upper-case extension checks that case is ignored, and the text file checks that other
    // files are left out.
    for (const char* name : {"gong.wav", "Bell.WAV", "notes.txt"}) std::ofstream(share / "sounds" / name) << "x";
    gui::PathSettingsTable& paths = gui::PathSettingsTable::Get();
    // The path table is shared by the whole process, so the old value is kept, absent or not, and
    // put back right after FillSounds. No assertion stands in between that could end the test with
    // the path still changed.
    const std::optional<std::string> saved = paths.GetPath(gui::kPathShare);
    paths.SetPath(gui::kPathShare, share.string());
    content->FillSounds();
    paths.SetPath(gui::kPathShare, saved);
    gui::ComboBox box = gui::ComboBox::From(content->FindControl(u"!Sound")->GetWindow(true));
    ASSERT_EQ(box.GetEntryCount(), 2);
    // Entries are shown without their extension, and "Bell" comes first although "gong.wav" was
    // written first.
    EXPECT_EQ(box.GetEntry(0), "Bell");
    EXPECT_EQ(box.GetEntry(1), "gong");
}

}  // namespace
}  // namespace itemforms_test
