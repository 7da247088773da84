// The item form over a live query on an in-process server: what it shows
// for each URL, what it tells its content, what it stores and when, what a
// version arriving over the user's edits keeps, how it follows a second
// item, and how it gives way when there is no item.
#include "client/itemforms/TwFormular.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxHTabControl.h"
#include "client/forms/FmxRadioButtonControl.h"
#include "client/frame/TwItemController.h"
#include "client/itemforms/TwClientEvent.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwItemMail.h"
#include "client/session/TwItemTypeTable.h"
#include "core/dataview/OccurrenceId.h"
#include "core/items/TwRecurrency.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueHolder.h"
#include "itemforms_test_support.h"
#include "platform/gui/date_field.h"

namespace itemforms_test {
namespace {

// An event content that records what the form tells it.
class RecordingContent final : public TwEventFormularContent {
public:
    // Doubles as the key under which SetUpTestSuite registers the content and as the type part of
    // the URL, so a test that opens FormUrl(kTypeName, uid) gets a recording form instead of a
    // real event form.
    static constexpr const char16_t* kTypeName = u"recorded_event";
    using TwEventFormularContent::TwEventFormularContent;
    // Matches the creator signature that RegisterItemFormContent takes. The form becomes the owner
    // through the unique_ptr, so a test must not keep the content beyond its form.
    static void Create(TwFormular& form, const UString& typeName) {
        form.AdoptContent(std::make_unique<RecordingContent>(form, typeName));
    }
    void GetContainerPath(UString& out) const override { out = u"Client.Rights.Events"; }
    // The names are copied before the base class runs and the title is read after it, so an entry
    // pairs what the form reported with what the user then sees. The entry is pushed last: a test
    // waiting for the log to grow finds it complete.
    void ItemChanged(const TwPropertyNameList& names, bool isNew) override {
        Told told;
        told.isNew = isNew;
        for (uint16_t i = 0; i < names.Count(); ++i) told.names.push_back(Narrow(names.At(i)->PropertyName));
        TwEventFormularContent::ItemChanged(names, isNew);
        if (FmxControl* title = FindControl(UString(u"Title"))) told.shownTitle = title->PeekWindow().GetText();
        Log().push_back(told);
    }
    // Holds plain strings, so an entry stays readable after the name list is gone and the form has
    // been closed or replaced.
    struct Told {
        std::vector<std::string> names;
        bool isNew = false;
        std::string shownTitle;  // the title control's text afterwards
    };
    // One log for all instances and all tests in the process, because a test has no handle on the
    // content while the form is creating it. SetUp has to empty it, or entries of an earlier test
    // would satisfy the waits of the next.
    static std::vector<Told>& Log() {
        static std::vector<Told> log;
        return log;
    }
};

class TwFormularTest : public ItemFormTest {
protected:
    static void SetUpTestSuite() {
        ItemFormTest::SetUpTestSuite();
        // The initializer of a function-local static runs once per process, so the type is
        // registered a single time even if the suite is set up again, as with repeated runs.
        static const bool registered = [] {
            RegisterItemFormContent(RecordingContent::kTypeName, &RecordingContent::Create);
            return true;
        }();
        (void)registered;
    }
    void SetUp() override {
        ItemFormTest::SetUp();
        RecordingContent::Log().clear();
        // The tests compare against these titles literally: e1 is "Dentist" and e2 is "Lunch"
        // until a test changes them.
        AddEvent(u"e1", u"Dentist");
        AddEvent(u"e2", u"Lunch");
    }
    // A second client of alice's writes text properties.
    using Texts = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;
    // Goes through a view of its own, so the change reaches the form the way a stranger's would
    // and leaves nothing in recording_->sent. It waits on that view before returning, but does not
    // wait for the form to show the new version; callers do that with RunUntil.
    void ChangeElsewhere(const char16_t* uid, Texts texts) {
        Reference<TwDataView> other = NewView();
        other->login(UString(u"alice"), UString(u"pa"));
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        // 3 is the type of a change to an existing item, the same one the form sends for its own
        // stores. RemoveElsewhere uses 1, which needs the uid and no values.
        change->Type = 3;
        change->Uid = UString(uid);
        for (const auto& [name, text] : texts) {
            TwValueHolder value;
            InsertUString(value, UString(text));
            AppendPropertyValue(change->Values, UString(name), value);
        }
        // The loop fills in names and values; the handles are resolved here in one go, after the
        // last append. They are resolved against TwEvent, so this helper suits events and not
        // tasks.
        ResolvePropertyValueHandles(TwEvent::Class(), change->Values);
        other->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), changes);
        exchangetest::WaitForServer(*other);
    }
    void RetitleElsewhere(const char16_t* uid, const char16_t* title) { ChangeElsewhere(uid, {{u"Title", title}}); }
    void RemoveElsewhere(const char16_t* uid) {
        Reference<TwDataView> other = NewView();
        other->login(UString(u"alice"), UString(u"pa"));
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Type = 1;
        change->Uid = UString(uid);
        other->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), changes);
        exchangetest::WaitForServer(*other);
    }
    // Types text into a control of the form and leaves it for another.
    void Edit(TwFormular& form, const char16_t* name, const char* text, const char16_t* next) {
        auto* content = dynamic_cast<TwItemFormularContent*>(form.GetContent());
        ASSERT_NE(content, nullptr);
        FmxControl* control = content->FindControl(UString(name));
        ASSERT_NE(control, nullptr);
        gui::test::MoveFocus(control->GetWindow(true));
        control->GetWindow(true).SetText(text);
        if (next != nullptr) gui::test::MoveFocus(content->FindControl(UString(next))->GetWindow(true));
    }
    // Keeps the order and any duplicates of the update, so comparing with a one-element vector
    // proves that nothing else was sent along.
    static std::vector<std::string> Names(const TwPropertySetUpdate& update) {
        std::vector<std::string> names;
        for (uint16_t i = 0; i < update.Values.Count(); ++i) names.push_back(Narrow(update.Values.At(i)->PropertyName));
        return names;
    }
    // Gives a default window when the form has no content, the content is not an item content or
    // the control is missing; the cast of a null content simply stays null.
    static gui::Window ControlWindow(const TwFormular& form, const char16_t* name) {
        auto* content = dynamic_cast<TwItemFormularContent*>(form.GetContent());
        FmxControl* control = content != nullptr ? content->FindControl(UString(name)) : nullptr;
        return control != nullptr ? control->PeekWindow() : gui::Window();
    }
    // Reads the text in the control, while Title() reads the loaded item. The two differ while an
    // edit is pending: the control says "Mine" and the item still "Dentist".
    static std::string Shown(const TwFormular& form, const char16_t* name) {
        return ControlWindow(form, name).GetText();
    }
    // The boxes shown, once one has been: posted, they come on a later turn.
    static std::vector<gui::test::MessageBoxRecord> WaitForBoxes() {
        // Boxes are gathered over all turns, since each look at the log takes out what it finds.
        // If none comes in time the result of RunUntil is dropped and the list is empty, so the
        // caller's check of the size is what fails.
        std::vector<gui::test::MessageBoxRecord> shown;
        (void)RunUntil([&] {
            for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) shown.push_back(box);
            return !shown.empty();
        });
        return shown;
    }
    // Empty both when nothing is loaded yet and when the item is not an event, so a RunUntil on a
    // title can start before the first version has arrived.
    static std::string Title(const TwFormular& form) {
        const auto* event = dynamic_cast<const TwEvent*>(form.GetLoadedItem());
        return event != nullptr ? Narrow(event->Title) : std::string();
    }
};

TEST_F(TwFormularTest, ATypeOutsideTheTableShowsAnEmptyWindowAndNeverQueries) {
    // Compared as a difference, because the fixture may have queried before this test opens its
    // form.
    const int before = recording_->queries;
    OpenInBeamer(FormUrl(u"x", u"e1"));
    TwFormular* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetContent(), nullptr);
    EXPECT_EQ(form->GetDataView(), nullptr);
    EXPECT_EQ(form->GetWindow().GetChildCount(), 0);
    // A query could be issued on a later turn of the loop, so the count is checked again only
    // after some turns have run.
    RunFor(50);
    EXPECT_EQ(recording_->queries, before);
    EXPECT_EQ(Narrow(form->GetClassName()), "Formular");
}

TEST_F(TwFormularTest, TheFirstVersionTellsEveryDifferenceFromANewItemLastFirst) {
    OpenInBeamer(FormUrl(RecordingContent::kTypeName, u"e1"));
    ASSERT_TRUE(RunUntil([] { return !RecordingContent::Log().empty(); }));
    TwFormular* form = Form();
    ASSERT_NE(form, nullptr);
    // What differs from a fresh item, from the last property to the first.
    std::vector<std::string> expected;
    // Works on a clone because the probe is written to below, and the default object is shared by
    // the whole class.
    TwObject::Ptr probe = TwClientEvent::Class()->GetDefaultObject()->Clone();
    TwPropertyValueList values;
    form->GetLoadedItem()->GetPropertyValues(values);  // last handle first
    // Each property is set on its own, and the probe reports it in changed only if its value
    // differed. An event titled "Dentist" thus yields "Title", while a property still at its
    // default yields nothing. Walking values in its own order gives expected the order the form
    // must report.
    for (uint16_t i = 0; i < values.Count(); ++i) {
        TwPropertyValueList one;
        one.Append(*values.At(i));
        TwPropertyValueList changed;
        probe->SetPropertyValues(one, &changed);
        if (changed.Count() > 0) expected.push_back(Narrow(values.At(i)->PropertyName));
    }
    // Checked before the log is indexed, and exact: the first version must arrive as one call, not
    // as one call per property.
    ASSERT_EQ(RecordingContent::Log().size(), 1u);
    EXPECT_TRUE(RecordingContent::Log()[0].isNew);
    EXPECT_EQ(RecordingContent::Log()[0].names, expected);
    // Keeps the comparison above from passing on two empty lists: at least the title differs from
    // a fresh item.
    EXPECT_NE(std::find(expected.begin(), expected.end(), "Title"), expected.end());
    EXPECT_EQ(Narrow(form->GetItemKey()), "e1");
    ASSERT_NE(form->GetItemController(), nullptr);
    EXPECT_EQ(Narrow(form->GetItemController()->GetUid()), "e1");
    // The content window fills the form's window and takes the focus given to it.
    EXPECT_EQ(form->GetContent()->GetWindow().GetSize().width, form->GetWindow().GetOutputSize().width);
    gui::test::MoveFocus(form->GetWindow());
    EXPECT_TRUE(form->GetContent()->GetWindow().ContainsFocus());
}

TEST_F(TwFormularTest, AChangeByAnotherClientTellsOnlyTheChangedNamesAndKeepsTheController) {
    OpenInBeamer(FormUrl(RecordingContent::kTypeName, u"e1"));
    ASSERT_TRUE(RunUntil([] { return !RecordingContent::Log().empty(); }));
    // Remembered to be compared by address later: a new version of the same item must update the
    // form without building another controller, or pointers held elsewhere would dangle.
    TwItemController* controller = Form()->GetItemController();
    RetitleElsewhere(u"e1", u"Dentist at nine");
    ASSERT_TRUE(RunUntil([] { return RecordingContent::Log().size() == 2; }));
    EXPECT_FALSE(RecordingContent::Log()[1].isNew);
    // The server moves the item's version along with the title.
    EXPECT_EQ(RecordingContent::Log()[1].names, (std::vector<std::string>{"Title", "OwnerVersion", "LastModified"}));
    EXPECT_EQ(Form()->GetItemController(), controller);
    EXPECT_EQ(Title(*Form()), "Dentist at nine");
    // Taking over a version from the server must not count as an edit, or two clients would keep
    // storing each other's changes.
    EXPECT_TRUE(recording_->sent.empty());
}

TEST_F(TwFormularTest, LeavingAnEditedFieldStoresThatPropertyOnceAndAnUneditedOneNothing) {
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    ASSERT_NE(form, nullptr);
    // The control is entered, written to and left, yet its text equals the loaded title. The form
    // must compare values rather than trust that the field was touched.
    Edit(*form, u"Title", "Dentist", u"Location");  // the same title: nothing
    EXPECT_TRUE(recording_->sent.empty());
    Edit(*form, u"Title", "Dentist, bring the card", u"Location");
    ASSERT_EQ(recording_->sent.size(), 1u);
    // A change of the existing item, carrying just the property that was edited, so that fields
    // changed by others in the meantime are not overwritten.
    EXPECT_EQ(recording_->sent[0].Type, 3);
    EXPECT_EQ(Narrow(recording_->sent[0].Uid), "e1");
    EXPECT_EQ(Names(recording_->sent[0]), std::vector<std::string>{"Title"});
    // With the title it was read from: the server stores over no newer one.
    ASSERT_EQ(recording_->read[0].Count(), 1u);
    UString read;
    EXPECT_TRUE(ExtractUString(recording_->read[0].At(0)->Value, read));
    EXPECT_EQ(Narrow(recording_->read[0].At(0)->PropertyName) + " " + Narrow(read), "Title Dentist");
    // The container path and the calendar, joined by a space in the recorder.
    EXPECT_EQ(recording_->paths.back(), "Client.Rights.Events a");
    // The stored change comes back as the new server version.
    ASSERT_TRUE(RunUntil([&] { return Title(*Form()) == "Dentist, bring the card"; }));
}

TEST_F(TwFormularTest, ASecondItemOfTheSameTypeReusesTheFormAfterStoringThePendingEdit) {
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    ASSERT_NE(form, nullptr);
    Edit(*form, u"Title", "Dentist moved", nullptr);  // the focus stays
    const UString second = FormUrl(u"event_norecur", u"e2");
    OpenInBeamer(second);
    // Same type and same calendar, so the form is kept and handed the new URL. Its URL changes at
    // once, but the item key follows only when the first version of e2 has arrived, hence the wait
    // below.
    EXPECT_EQ(Form(), form);
    EXPECT_EQ(Narrow(form->GetURL()), Narrow(second));
    ASSERT_TRUE(RunUntil([&] { return form->GetItemKey() == UString(u"e2"); }));
    ASSERT_EQ(recording_->sent.size(), 1u);
    // The pending edit must go out under the old uid before the form turns to the new item; stored
    // later, "Dentist moved" would land on e2.
    EXPECT_EQ(Narrow(recording_->sent[0].Uid), "e1");
    EXPECT_EQ(Names(recording_->sent[0]), std::vector<std::string>{"Title"});
    EXPECT_EQ(Title(*form), "Lunch");
    EXPECT_EQ(Narrow(form->GetItemController()->GetUid()), "e2");
}

TEST_F(TwFormularTest, AnotherTypeOrCalendarMakesANewFormAfterStoringThePendingEdit) {
    AddTask(u"t1", u"Report");
    // The type and the calendar are each varied alone against event_norecur in calendar a, so a
    // failure tells which of the two the form was wrongly reused for.
    const struct {
        const char* name;
        UString url;
    } cases[] = {
        {"another type", FormUrl(u"task", u"t1")},
        {"another calendar", FormUrl(u"event_norecur", u"e2", u"b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recording_->sent.clear();
        TwFormular* form = OpenItem(u"event_norecur", u"e1");
        ASSERT_NE(form, nullptr);
        // The case name serves as the title because e1 carries over between rounds: after the
        // first it is called "another type", so "another calendar" is again a real change and gets
        // stored.
        Edit(*form, u"Title", c.name, nullptr);
        OpenInBeamer(c.url);
        EXPECT_NE(beamer_->GetComponent(), nullptr);
        // Recognised by its URL and not by comparing with form, since that pointer may no longer
        // be valid once the frame has opened the other component.
        EXPECT_EQ(Narrow(beamer_->GetComponent()->GetURL()), Narrow(c.url));
        ASSERT_EQ(recording_->sent.size(), 1u);
        EXPECT_EQ(Narrow(recording_->sent[0].Uid), "e1");
        beamer_->CloseComponent();
    }
}

TEST_F(TwFormularTest, TheEchoOfAnEarlierStoreNeverShowsItsOlderValue) {
    OpenInBeamer(FormUrl(RecordingContent::kTypeName, u"e1"));
    ASSERT_TRUE(RunUntil([] { return !RecordingContent::Log().empty(); }));
    TwFormular& form = *Form();
    // Drops the entry of the first version, so that the log holds only what arrives after the two
    // stores.
    RecordingContent::Log().clear();
    // Both stores leave before either comes back.
    Edit(form, u"Title", "First", u"Location");
    Edit(form, u"Title", "Second", u"Location");
    // Proves the setup: no version has been delivered between the two edits, so both echoes are
    // still under way.
    ASSERT_TRUE(RecordingContent::Log().empty());
    // Waits for the loaded item and not for the control, which reads "Second" from the moment it
    // was typed. The extra turns after it catch an echo that arrives late.
    ASSERT_TRUE(RunUntil([&] { return Title(form) == "Second"; }));
    RunFor(50);
    // The earlier title came back as versions of their own; none is shown.
    EXPECT_GE(RecordingContent::Log().size(), 2u);
    // Each entry holds the title shown right after its version was taken in, so even a brief
    // return to "First" is caught, which the final look at the control would miss.
    for (const RecordingContent::Told& told : RecordingContent::Log()) EXPECT_EQ(told.shownTitle, "Second");
    EXPECT_EQ(Shown(form, u"Title"), "Second");
    // Nothing is left to store.
    const size_t sent = recording_->sent.size();
    // Entering and leaving the title once more would send it again if the form still held it as an
    // unsaved edit.
    gui::test::MoveFocus(ControlWindow(form, u"Title"));
    gui::test::MoveFocus(ControlWindow(form, u"Location"));
    EXPECT_EQ(recording_->sent.size(), sent);
}

TEST_F(TwFormularTest, AChangeFromElsewhereKeepsTheFieldsWithEditsAndShowsTheOthers) {
    // Each case has its own item, so the title stored by the first round cannot influence the
    // second.
    const struct {
        const char* what;
        const char16_t* uid;
        bool refused;  // the edit was left, its store refused
    } cases[] = {
        {"typed, not yet left", u"e1", false},
        {"left, its store refused", u"e2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TwFormular* form = OpenItem(u"event_norecur", c.uid);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(RunUntil([&] { return form->GetItemKey() == UString(c.uid); }));
        recording_->sent.clear();
        // Set before the edit, because in the refused case the store happens inside Edit, when the
        // focus goes to Location. In the other case nothing is sent, so nothing is refused.
        recording_->refuseNext = c.refused;
        Edit(*form, u"Title", "Mine", c.refused ? u"Location" : nullptr);
        // Also takes the refusal's box out of the log, so that WaitForBoxes below finds the
        // question about the conflict and nothing else.
        EXPECT_EQ(TakeShownBoxes().size(), c.refused ? 1u : 0u);
        // The user is asked about their title beside his, and keeps his.
        gui::test::AnswerMessageBox(gui::kAnswerYes);
        ChangeElsewhere(c.uid, {{u"Title", u"Theirs"}, {u"Location", u"Room 9"}});
        // Location carries no edit of the user, so their value is shown. Its arrival also proves
        // that the new version has been taken in, which makes the check of the title below
        // meaningful.
        ASSERT_TRUE(RunUntil([&] { return Shown(*form, u"Location") == "Room 9"; }));
        EXPECT_EQ(Shown(*form, u"Title"), "Mine");
        const std::vector<gui::test::MessageBoxRecord> asked = WaitForBoxes();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].resId, TwFormular::kConflictText);
        EXPECT_NE(asked[0].text.find("now stored: Theirs"), std::string::npos) << asked[0].text;
        // His answer stores the kept edit over theirs, and only it.
        ASSERT_EQ(recording_->sent.size(), 1u);
        EXPECT_EQ(Names(recording_->sent[0]), std::vector<std::string>{"Title"});
        ASSERT_TRUE(RunUntil([&] { return Title(*form) == "Mine"; }));
        EXPECT_EQ(Shown(*form, u"Title"), "Mine");
    }
}

// The user leaves his title before the other writer's version reached the
// form: the server refuses it as changed meanwhile, and he is asked as if
// that version had come first; taking theirs, his is stored nowhere.
TEST_F(TwFormularTest, AStoreThatRacesANewerValueIsRefusedAndAskedAbout) {
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    ASSERT_NE(form, nullptr);
    Edit(*form, u"Title", "Mine", nullptr);
    ChangeElsewhere(u"e1", {{u"Title", u"Theirs"}});
    // Guards the race itself: the server already has "Theirs" while the form still has "Dentist".
    // Had the version arrived, the test would take the path of the test above.
    ASSERT_EQ(Title(*form), "Dentist");  // their version not shown yet
    gui::test::AnswerMessageBox(gui::kAnswerNo);
    // Leaving the field sends "Mine" along with the title it was read from, "Dentist". The server
    // now holds "Theirs", so the two do not match and the store is refused.
    gui::test::MoveFocus(ControlWindow(*form, u"Location"));
    const std::vector<gui::test::MessageBoxRecord> asked = WaitForBoxes();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].resId, TwFormular::kConflictText);
    EXPECT_NE(asked[0].text.find("now stored: Theirs"), std::string::npos) << asked[0].text;
    EXPECT_NE(asked[0].text.find("yours: Mine"), std::string::npos) << asked[0].text;
    ASSERT_TRUE(RunUntil([&] { return Shown(*form, u"Title") == "Theirs"; }));
    // The control alone would not show whether his title had slipped through, so the server's own
    // copy is read as well.
    EXPECT_EQ(Stored(u"a", UString(u"e1"))->Title, UString(u"Theirs"));
}

// The edit goes to its box, not with the item; discarded there, nothing is
// stored.
TEST_F(TwFormularTest, AnItemRemovedOnTheServerGivesWayUnstored) {
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    ASSERT_NE(form, nullptr);
    Edit(*form, u"Title", "Lost edit", nullptr);
    // The answer is set before the removal, as the box may come up during the RunUntil below.
    gui::test::AnswerMessageBox(gui::kAnswerCancel);
    RemoveElsewhere(u"e1");
    // Form() is null as soon as the beamer shows something other than an item form; the next lines
    // check that it is not simply empty.
    ASSERT_TRUE(RunUntil([this] { return Form() == nullptr; }));
    ASSERT_NE(beamer_->GetComponent(), nullptr);
    EXPECT_EQ(Narrow(beamer_->GetComponent()->GetClassName()), "EmptyFormularContent");
    const std::vector<gui::test::MessageBoxRecord> kept = WaitForBoxes();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].resId, TwFormular::kRemovedText);
    EXPECT_NE(kept[0].text.find("Title: Lost edit"), std::string::npos) << kept[0].text;
    EXPECT_TRUE(recording_->sent.empty());
}

// Over occurrences a removal may be the event taking another name: the form
// asks once more, finds nothing and gives way as for a removal, the edit in
// its box (discarded there, unstored), whether it showed a single event or
// an occurrence.
TEST_F(TwFormularTest, AnEventRemovedOverOccurrencesGivesWayUnstoredAfterAskingAgain) {
    TwEvent series;
    series.Uid = UString(u"s1");
    series.Title = UString(u"Standup");
    series.TimeZoneUid = UString(u"UTC");
    series.StartDate = tools::DateTime(tools::Date(2026, 3, 2), tools::Time(9, 0));
    series.EndDate = tools::DateTime(tools::Date(2026, 3, 2), tools::Time(9, 15));
    series.Owner.ResourceUid.Set(AliceUrl());
    (void)series.Recurrencies.Append(TwRecurrency());  // daily
    Insert(*viewA_, u"a", series);
    // The name under which the form shows the item and the uid that is removed differ for a
    // series: the form opens one occurrence of s1, and the whole series is then removed by its
    // plain uid.
    const struct {
        const char16_t* uid;
        UString shown;
    } cases[] = {{u"e1", UString(u"e1")}, {u"s1", BuildOccurrenceId(UString(u"s1"), series.StartDate)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.shown));
        UString url;
        MakeItemFormUrl(*local_, url, UString(u"Recurring.Client.Rights.Events"), c.shown, UString(u"a"), 0);
        OpenInBeamer(url);
        ASSERT_TRUE(RunUntil([this] { return Form() != nullptr && Form()->GetLoadedItem() != nullptr; }));
        Edit(*Form(), u"Title", "Lost edit", nullptr);
        // Read after the form has loaded its item, so that a higher count at the end can only come
        // from queries made since then, the repeated question among them.
        const int queries = recording_->queries;
        gui::test::AnswerMessageBox(gui::kAnswerCancel);
        RemoveElsewhere(c.uid);
        ASSERT_TRUE(RunUntil([this] { return Form() == nullptr; }));
        ASSERT_NE(beamer_->GetComponent(), nullptr);
        EXPECT_EQ(Narrow(beamer_->GetComponent()->GetClassName()), "EmptyFormularContent");
        EXPECT_GT(recording_->queries, queries);
        // Discarded in its box.
        const std::vector<gui::test::MessageBoxRecord> kept = WaitForBoxes();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].resId, TwFormular::kRemovedText);
    }
    EXPECT_TRUE(recording_->sent.empty());
}

TEST_F(TwFormularTest, AnUnknownUidGivesWayBesideAMainComponentAndClosesTheWindowOtherwise) {
    // The same missing item in two surroundings: beside a main component the form leaves an empty
    // component in its place, while alone it would leave a window with nothing in it, so the
    // window is closed.
    const struct {
        const char* name;
        bool mainComponent;
        const char* beamer;  // the component's class afterwards; "" for none
        std::vector<std::string> closed;
    } cases[] = {
        {"with a main component", true, "EmptyFormularContent", {}},
        {"alone", false, "", {".rox:tw/close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root_->closer_.executed.clear();
        main_->CloseComponent();
        // The qualified call runs TwFrame's own OpenComponent and bypasses an override in the
        // test's root frame.
        if (c.mainComponent) root_->TwFrame::OpenComponent(UString(MainComponent::kUrl), UString(TwFrame::kMainFrame), false);
        OpenInBeamer(FormUrl(u"event_norecur", u"nobody"));
        ASSERT_TRUE(RunUntil([this] { return Form() == nullptr; }));
        const TwFrameComponent* now = beamer_->GetComponent();
        EXPECT_EQ(now != nullptr ? Narrow(now->GetClassName()) : std::string(), c.beamer);
        EXPECT_EQ(root_->closer_.executed, c.closed);
        beamer_->CloseComponent();
    }
    EXPECT_TRUE(recording_->sent.empty());
}

TEST_F(TwFormularTest, ARefusedStoreShowsOneMessageKeepsTheEditAndStoresItNextTime) {
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    ASSERT_NE(form, nullptr);
    recording_->refuseNext = true;
    Edit(*form, u"Title", "Second try", u"Location");
    EXPECT_EQ(recording_->refused, 1);
    // Shown after the focus change, not inside its handler.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    const std::vector<gui::test::MessageBoxRecord> shown = TakeShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwFormular::kStoreFailedText);
    EXPECT_TRUE(recording_->sent.empty());
    // The next focus change sends the kept edit.
    gui::test::MoveFocus(dynamic_cast<TwItemFormularContent*>(form->GetContent())->FindControl(u"Title")->GetWindow(true));
    ASSERT_EQ(recording_->sent.size(), 1u);
    EXPECT_EQ(Names(recording_->sent[0]), std::vector<std::string>{"Title"});
    ASSERT_TRUE(RunUntil([&] { return Title(*form) == "Second try"; }));
    // Closing with a refused store ends cleanly; the message comes after
    // the form is gone, not from its destructor.
    Edit(*form, u"Title", "Third try", nullptr);
    // Armed after the edit, which stays pending because no next control was given; the store made
    // while closing is the one that meets the refusal.
    recording_->refuseNext = true;
    // A refused store must not keep the component open, so closing still reports success.
    EXPECT_TRUE(beamer_->CloseComponent());
    EXPECT_EQ(Form(), nullptr);
    EXPECT_EQ(recording_->refused, 2);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    const std::vector<gui::test::MessageBoxRecord> after = TakeShownBoxes();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].resId, TwFormular::kStoreFailedText);
}

TEST_F(TwFormularTest, AStoreRefusedForWantOfRightsNamesThatReason) {
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    ASSERT_NE(form, nullptr);
    // Differs from refuseNext in the reason given. The box has the same text resource in both
    // cases, so the test has to look into the text for the reason.
    recording_->denyNext = true;
    Edit(*form, u"Title", "Not mine", u"Location");
    EXPECT_EQ(recording_->refused, 1);
    const std::vector<gui::test::MessageBoxRecord> shown = TakeShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwFormular::kStoreFailedText);
    EXPECT_NE(shown[0].text.find("right"), std::string::npos) << shown[0].text;
}

// The server keeps nothing of a title typed into bob's invitation in
// alice's calendar: the form says so with the server's reason.
TEST_F(TwFormularTest, ATitleTheServerCannotKeepIsShownWithTheServersReason) {
    TwEvent invitation;
    invitation.Uid = UString(u"e3");
    invitation.Title = UString(u"Bob's review");
    invitation.TimeZoneUid = UString(u"UTC");
    invitation.StartDate = tools::DateTime(tools::Date(2026, 3, 3), tools::Time(10, 0));
    invitation.EndDate = tools::DateTime(tools::Date(2026, 3, 3), tools::Time(11, 0));
    UString bob;
    MakeScheduleUrl(bob, server_->GetHostName(), server_->GetPort(), UString(u"bob"), UString());
    invitation.Owner.ResourceUid.Set(bob);
    // Owned by bob but lying in alice's calendar. Neither refuseNext nor denyNext is set here, so
    // the refusal and its wording come from the server itself.
    Insert(*viewA_, u"a", invitation);
    TwFormular* form = OpenItem(u"event_norecur", u"e3");
    ASSERT_NE(form, nullptr);
    Edit(*form, u"Title", "Renamed", u"Location");
    const std::vector<gui::test::MessageBoxRecord> shown = TakeShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwFormular::kStoreFailedText);
    EXPECT_NE(shown[0].text.find("organised in another calendar"), std::string::npos) << shown[0].text;
    // The loaded item still has the old title: a refused edit must not be written into the form's
    // copy of the server's version.
    EXPECT_EQ(Title(*form), "Bob's review");
}

// A quit stores the edit still in a field: a change the server refused is
// told as its refusal, with its reason, not as a server that is gone.
TEST_F(TwFormularTest, AStoreBeforeAQuitTellsARefusalFromAServerThatCannotBeReached) {
    TwEvent invitation;
    invitation.Uid = UString(u"e3");
    invitation.Title = UString(u"Bob's review");
    invitation.TimeZoneUid = UString(u"UTC");
    invitation.StartDate = tools::DateTime(tools::Date(2026, 3, 3), tools::Time(10, 0));
    invitation.EndDate = tools::DateTime(tools::Date(2026, 3, 3), tools::Time(11, 0));
    UString bob;
    MakeScheduleUrl(bob, server_->GetHostName(), server_->GetPort(), UString(u"bob"), UString());
    invitation.Owner.ResourceUid.Set(bob);
    Insert(*viewA_, u"a", invitation);
    // An empty reason is found in every string, so the "stored" case checks the outcome and the
    // absence of boxes, not the reason.
    const struct {
        const char* what;
        const char16_t* uid;
        bool lost;  // the connection goes with the store
        TwFrameComponent::StoreOutcome outcome;
        const char* reason;
    } cases[] = {
        {"stored", u"e1", false, TwFrameComponent::StoreOutcome::kStored, ""},
        {"refused", u"e3", false, TwFrameComponent::StoreOutcome::kRefused, "organised in another calendar"},
        {"no server", u"e1", true, TwFrameComponent::StoreOutcome::kUnreachable, "the server cannot be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TwFormular* form = OpenItem(u"event_norecur", c.uid);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(RunUntil([&] { return form->GetItemKey() == UString(c.uid); }));
        Edit(*form, u"Title", c.what, nullptr);
        recording_->loseNext = c.lost;
        std::string reason;
        EXPECT_EQ(form->StoreBeforeQuit(reason), c.outcome);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // Before a quit the reason goes back to the caller through the parameter; a box posted for
        // a later turn might come too late.
        EXPECT_TRUE(TakeShownBoxes().empty());
        // Closing stores whatever is pending, so without this the refused and the unreachable edit
        // would be sent once more by CloseComponent.
        form->DiscardUnstored();
        EXPECT_TRUE(beamer_->CloseComponent());
    }
}

TEST_F(TwFormularTest, ARefusedStoreOnTheWayToTheNextItemIsShownOnceAndTheNextItemStillArrives) {
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    ASSERT_NE(form, nullptr);
    Edit(*form, u"Title", "Refused on the way", nullptr);
    recording_->refuseNext = true;
    OpenInBeamer(FormUrl(u"event_norecur", u"e2"));
    // The refusal must not stop the change of item: the edit of e1 is given up, and the form goes
    // on to e2.
    ASSERT_TRUE(RunUntil([&] { return form->GetItemKey() == UString(u"e2"); }));
    EXPECT_EQ(recording_->refused, 1);
    // Exactly one box, although the store is tried while the form is already turning to another
    // item.
    EXPECT_EQ(TakeShownBoxes().size(), 1u);
    EXPECT_EQ(Title(*form), "Lunch");
    EXPECT_TRUE(recording_->sent.empty());
}

// Every date field of the item forms, typed as the date reads and left as a
// user leaves it (for another control of the form, as Tab or a click does,
// or for the view): the date is stored and the form stays on the item. An end of recurrence makes the event repeat, which names it
// anew over occurrences.
TEST_F(TwFormularTest, ATypedDateIsStoredWhenTheFocusLeavesItAndTheFormStaysOnTheItem) {
    // Offscreen neither Tab nor a click moves the focus: it is moved as they would.
    enum class Leave { kNext, kView };
    using Read = std::optional<tools::Date> (*)(const TwScheduleItem&);
    // Serves events and tasks alike. The pointer cast gives null for a task, and the reference
    // cast then takes over. A task may have no start date, which reads as nullopt and so equals
    // none of the expected dates.
    const Read start = [](const TwScheduleItem& item) -> std::optional<tools::Date> {
        const auto* event = dynamic_cast<const TwEvent*>(&item);
        if (event != nullptr) return event->StartDate.GetDate();
        const tools::Date* date = dynamic_cast<const TwTask&>(item).StartDate.Get();
        return date != nullptr ? std::optional(*date) : std::nullopt;
    };
    const Read end = [](const TwScheduleItem& item) -> std::optional<tools::Date> {
        return dynamic_cast<const TwEvent&>(item).EndDate.GetDate();
    };
    const Read due = [](const TwScheduleItem& item) -> std::optional<tools::Date> {
        const tools::Date* date = dynamic_cast<const TwTask&>(item).DueDate.Get();
        return date != nullptr ? std::optional(*date) : std::nullopt;
    };
    // Insists on exactly one rule: an event that does not repeat yet, or one that got a second
    // rule by mistake, reads as nullopt and keeps the wait going until it fails.
    const Read ruleEnd = [](const TwScheduleItem& item) -> std::optional<tools::Date> {
        const TwRecurrencyList& rules = dynamic_cast<const TwEvent&>(item).Recurrencies;
        const tools::Date* date = rules.Count() == 1 ? rules.At(0)->EndDate.Get() : nullptr;
        return date != nullptr ? std::optional(*date) : std::nullopt;
    };
    // Events start on Monday 2 March 2026 at 10:00 (UTC, the view's zone).
    const struct {
        const char16_t* type;
        const char16_t* field;
        uint16_t rulePage;  // the recurrence page picked first; 0 none
        const char* typed;
        Leave leave;
        const char16_t* next;  // the control left to
        Read read;
        uint32_t stored;
    } cases[] = {
        {u"event", u"StartDate:Date", 0, "5 Mar 2026", Leave::kNext, u"StartDate:Time", start, 20260305},
        {u"event", u"EndDate:Date", 0, "3 Mar 2026", Leave::kNext, u"Title", end, 20260303},
        {u"event", u"!RecurEnd", 1, "20 Mar 2026", Leave::kNext, u"!Freq:Daily", ruleEnd, 20260320},
        {u"event", u"!RecurEnd", 2, "30 Mar 2026", Leave::kView, nullptr, ruleEnd, 20260330},
        {u"event", u"!RecurEnd", 3, "2 Jun 2026", Leave::kNext, u"!FreqByDate:Monthly", ruleEnd, 20260602},
        {u"event", u"!RecurEnd", 4, "2 Mar 2028", Leave::kNext, u"!Day:Yearly", ruleEnd, 20280302},
        {u"task", u"StartDate:Date", 0, "10 Apr 2026", Leave::kNext, u"Title", start, 20260410},
        {u"task", u"DueDate:Date", 0, "20 Apr 2026", Leave::kNext, u"CompletionPercentage", due, 20260420},
    };
    for (gui::Window window : {root_->GetWindow(), mainArea_, beamerArea_}) window.Show();
    int made = 0;
    for (const auto& c : cases) {
        // A fresh item for each row, da to dh for the eight rows, so that a date stored by an
        // earlier row cannot satisfy a later one.
        const std::u16string uid = u"d" + std::u16string(1, static_cast<char16_t>(u'a' + made++));
        SCOPED_TRACE(Narrow(UString(uid)) + " " + Narrow(UString(c.field)));
        const bool task = UString(c.type) == UString(u"task");
        if (task) {
            AddTask(uid.c_str(), u"Report");
        } else {
            AddEvent(uid.c_str(), u"Review");
        }
        const UString key(uid);
        OpenInBeamer(FormUrl(c.type, uid.c_str()));
        // Waits for the uid of the loaded item and not just for a form, because rows of the same
        // type reuse the form, which shows the previous row's item until the new one arrives.
        ASSERT_TRUE(RunUntil([&] {
            const auto* shown = Form() != nullptr ? dynamic_cast<const TwScheduleItem*>(Form()->GetLoadedItem()) : nullptr;
            return shown != nullptr && shown->Uid == key;
        }));
        TwFormular* form = Form();
        auto* content = dynamic_cast<TwItemFormularContent*>(form->GetContent());
        ASSERT_NE(content, nullptr);
        FmxControl* field = content->FindControl(UString(c.field));
        if (c.rulePage != 0) {
            // SetByName answers with an empty string on success and a message otherwise, which the
            // ASSERT then prints.
            ASSERT_EQ(gui::test::SetByName(content->GetWindow(), "!Chooser", "3"), "");
            auto* choice = dynamic_cast<FmxHTabControl*>(content->FindControl(UString(TwEventFormularContent::kRecurChoice)));
            ASSERT_NE(choice, nullptr);
            choice->GetRadioButton(c.rulePage)->PeekWindow().Click();
            ASSERT_EQ(choice->GetCurrentPage(), c.rulePage);
            // Indexed by rulePage, so the order must match the radio buttons: page 3 is
            // "!Monthly". The empty entry 0 keeps the numbers aligned and is not reached, as rows
            // with page 0 take the other branch.
            constexpr const char16_t* kGroups[] = {u"", u"!Daily", u"!Weekly", u"!Monthly", u"!Yearly"};
            // "!RecurEnd" exists in the group of each recurrence page, so it is looked up inside
            // the chosen group; a search from the content could find the field of another page.
            FmxControl* group = choice->FindChild(UString(kGroups[c.rulePage]));
            field = group != nullptr ? group->FindChild(UString(c.field)) : nullptr;
        } else {
            ASSERT_EQ(gui::test::SetByName(content->GetWindow(), "!Chooser", "1"), "");
        }
        ASSERT_NE(field, nullptr);
        const gui::Window window = field->GetWindow(true);
        gui::test::MoveFocus(window);
        // Selects the text already in the field, so that the typed letters replace the date
        // instead of being added to it.
        gui::test::SendKey(window, gui::kKeyA | gui::kModControl);
        for (const char letter : std::string(c.typed)) gui::test::SendKey(window, 0, static_cast<char32_t>(letter));
        switch (c.leave) {
            case Leave::kNext: gui::test::MoveFocus(content->FindControl(UString(c.next))->GetWindow(true)); break;
            case Leave::kView: gui::test::MoveFocus(mainArea_); break;
        }
        // EXPECT and not ASSERT, so that after a failed store the test still checks the form and
        // reports the text of any box, which may tell the reason.
        EXPECT_TRUE(RunUntil([&] {
            const TwScheduleItem* stored = Stored(u"a", key, task);
            return stored != nullptr && c.read(*stored) == tools::Date(c.stored);
        }));
        // Whatever the store did to the item's name, the form still shows it.
        EXPECT_TRUE(RunUntil([&] {
            const TwFormular* now = Form();
            const auto* shown = now != nullptr ? dynamic_cast<const TwScheduleItem*>(now->GetLoadedItem()) : nullptr;
            // Both the form and its content must be the very objects from before the edit; a form
            // that closed and opened again on the same item would fail here. The uid is compared
            // because the item's key may change once the event repeats.
            return now == form && now->GetContent() == content && shown != nullptr && shown->Uid == key &&
                   c.read(*shown) == tools::Date(c.stored);
        }));
        // No row expects a box, so each one shown counts as a failure and brings its own text into
        // the report.
        for (const auto& box : TakeShownBoxes()) ADD_FAILURE() << box.text;
    }
}

}  // namespace
}  // namespace itemforms_test
