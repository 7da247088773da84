// The detail pages of the event and task forms: the page a form opens on
// and keeps for the next one, the end that follows the start, the combined
// view a new form shows in an empty main frame, the busy view's range taken
// into the event, the participants' turns, the organizer, and the mail
// about the item; then the participants page of the real forms and the
// lists filled as they open.
#include "client/itemforms/TwScheduleItemFormularContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxTabControl.h"
#include "client/itemforms/TwBusyView.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwEventParticipantsWindow.h"
#include "client/itemforms/TwParticipantBrowser.h"
#include "client/itemforms/TwTaskFormularContent.h"
#include "client/options/TwRunningOptions.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwItemTypeTable.h"
#include "core/items/TwScheduleItem.h"
#include "itemforms_test_support.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/tab_control.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"

namespace itemforms_test {
namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

// The combined view's addresses asked for while a test records them.
std::vector<std::string>* g_combinedViews = nullptr;

// Notes the address and makes no component. The main frame therefore stays empty, and the next
// form opened asks for the combined view again. The pointer is null outside a running test, while
// the factory stays registered.
std::unique_ptr<TwFrameComponent> RecordCombinedView(TwFrame&, const UString& url) {
    if (g_combinedViews != nullptr) g_combinedViews->push_back(Narrow(url));
    return nullptr;
}

// An event content that records the participants page's turns.
class TurnsContent final : public TwEventFormularContent {
public:
    static constexpr const char16_t* kTypeName = u"turns_event";
    using TwEventFormularContent::TwEventFormularContent;
    // Puts this content into the form in place of the usual event content; it is registered below
    // as the maker for kTypeName.
    static void Create(TwFormular& form, const UString& typeName) {
        form.AdoptContent(std::make_unique<TurnsContent>(form, typeName));
    }
    // No page bears this name at first, so the participants page counts as not shown until the
    // test renames the second page to it.
    static constexpr const char16_t* kPage = u"!TabPage_Test_Participants";
    void GetContainerPath(UString& out) const override { out = u"Client.Rights.Events"; }
    void GetParticipantsPageName(UString& out) const override { out = kPage; }
    // Keeps the flag apart in the text, so a first showing for an item and a later reload can be
    // told from each other.
    void ShowParticipantsPage(bool initial) override { turns.push_back(initial ? "show initial" : "show"); }
    // As the participants page does: only while pending.
    void FillParticipantsPage(const TwParticipantList& list) override {
        if (!participantsPending_) return;
        turns.push_back("fill " + std::to_string(list.Count()));
        // Cleared here because the override stands in for the page's own filling; left set,
        // another showing of the page would record a second fill.
        participantsPending_ = false;
    }
    // Called even when the page was never filled. The text tells the two cases apart by the flag
    // as it stands at the call.
    void TakeBackParticipants() override { turns.push_back(IsParticipantsPagePending() ? "back pending" : "back"); }
    std::vector<std::string> turns;
};

// Opens event and task forms in the beamer on items of alice's view and gives the root frame its
// own running options. The contents read and write their style options there, and the recorded
// combined view addresses end up in the fixture as well.
class TwScheduleItemFormularContentTest : public ItemFormTest {
protected:
    static void SetUpTestSuite() {
        ItemFormTest::SetUpTestSuite();
        // The suite set-up runs again for the derived fixture below, but a static local is
        // initialized once per process, so the content type and the factory are registered a
        // single time.
        static const bool registered = [] {
            RegisterItemFormContent(TurnsContent::kTypeName, &TurnsContent::Create);
            // With the star one factory answers both the bare address and the one that ends in a
            // start date.
            RegisterComponentFactory(TwScheduleItemFormularContent::kCombinedView + UString(u"*"), &RecordCombinedView);
            return true;
        }();
        (void)registered;
    }
    void SetUp() override {
        ItemFormTest::SetUp();
        // Both this pointer and the option holder refer to members of the fixture, so TearDown has
        // to take them back before the fixture is destroyed.
        g_combinedViews = &combinedViews_;
        root_->SetOptionHolder(&running_);
    }
    void TearDown() override {
        // Closing comes first: it writes the shown page into running_, which needs the option
        // holder still in place, and it ends the content before the busy view that was handed to
        // it.
        if (beamer_ != nullptr) beamer_->CloseComponent();
        busyView_.reset();
        root_->SetOptionHolder(nullptr);
        g_combinedViews = nullptr;
        TwClientSession::Release();
        ItemFormTest::TearDown();
    }

    // An event of alice's on date from 10:00 to 11:00, opened in the beamer
    // as type; each a new item.
    TwEventFormularContent* OpenEvent(Date date, const char16_t* type = u"event_norecur") {
        // The letter comes from a counter that events and tasks share: an event opened first is
        // "eva", a task after it "tkb". A uid is thus not used twice within a test.
        const std::u16string uid = u"ev" + std::u16string(1, static_cast<char16_t>(u'a' + opened_++));
        TwEvent event;
        event.Uid = UString(uid);
        event.Title = UString(u"Meeting");
        event.TimeZoneUid = UString(u"UTC");
        event.StartDate = DateTime(date, Time(10, 0));
        event.EndDate = DateTime(date, Time(11, 0));
        event.Owner.ResourceUid.Set(AliceUrl());
        event.Owner.Name = UString(u"Alice Organizer");
        Insert(*viewA_, u"a", event);
        // Null when the form did not load in time or has a content of another kind, so callers
        // assert on it before use.
        return dynamic_cast<TwEventFormularContent*>(OpenAs(type, uid));
    }
    TwScheduleItemFormularContent* OpenTask() {
        const std::u16string uid = u"tk" + std::u16string(1, static_cast<char16_t>(u'a' + opened_++));
        AddTask(uid.c_str(), u"Report");
        return OpenAs(u"task", uid);
    }
    TwScheduleItemFormularContent* OpenAs(const char16_t* type, const std::u16string& uid) {
        OpenInBeamer(FormUrl(type, uid.c_str()));
        const UString key(uid);
        // The beamer may still show the form or item opened before, so a loaded item is not
        // enough: its key must be the one asked for.
        if (!RunUntil([this, &key] { return Form() != nullptr && Form()->GetLoadedItem() != nullptr && Form()->GetItemKey() == key; })) {
            return nullptr;
        }
        return dynamic_cast<TwScheduleItemFormularContent*>(Form()->GetContent());
    }
    // For a content whose item is an event; the result of the cast is dereferenced without a
    // check.
    static TwEvent& EventOf(TwScheduleItemFormularContent& content) { return *dynamic_cast<TwEvent*>(content.GetItem()); }
    static gui::TabControl Tabs(TwScheduleItemFormularContent& content) {
        return gui::TabControl::From(content.FindControl(UString(TwScheduleItemFormularContent::kChooser))->GetWindow(true));
    }
    // Sorted.
    std::vector<std::string> SentNames() const {
        // Gathers the property names of all updates since the list was last cleared, not of the
        // last update alone. Sorting makes the result independent of the order of sending, and a
        // name sent twice stays in twice.
        std::vector<std::string> names;
        for (const auto& update : recording_->sent) {
            for (uint16_t i = 0; i < update.Values.Count(); ++i) names.push_back(Narrow(update.Values.At(i)->PropertyName));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // A busy view on the content's window handed to it as the participants page would.
    TwBusyView& ShowBusyView(TwEventFormularContent& content) {
        // The fixture owns the view and the content gets a reference, so the view has to stay
        // until the content is done with it. The content's window is its parent.
        busyView_ = std::make_unique<TwBusyView>(content.GetWindow(), TwBusyView::kOwnerStyle, root_->GetLocalDataView(), nullptr);
        busyView_->GetWindow().SetPosSize(0, 0, 480, 300);
        content.ShowBusyView(*busyView_, true);
        return *busyView_;
    }

    // Handed to the root frame by address in SetUp; a test changes it directly to set what the
    // next form finds.
    TwRunningOptions running_;
    std::vector<std::string> combinedViews_;
    std::unique_ptr<TwBusyView> busyView_;
    int opened_ = 0;
};

// Each case opens a form, moves to another page, closes it and opens a second form of the same
// kind. The chosen page differs from the opening one in all cases, so the value found after
// closing must have been written by it.
TEST_F(TwScheduleItemFormularContentTest, AFormOpensOnTheStylesPageAndTheNextOneOnThePageItClosedOn) {
    struct Case {
        bool task;
        uint16_t stored;  // "DetailsPage" before the form opens
        uint16_t opens;
        uint16_t chosen;  // the page the user goes to before closing
    };
    // The stored 9 names a page the form does not have: it opens on page 0, while GetInitialPage
    // still gives the 9 as stored. The task cases use an option field of their own.
    for (const Case& c : {Case{false, 0, 0, 1}, Case{false, 1, 1, 0}, Case{false, 9, 0, 1}, Case{true, 1, 1, 0},
                          Case{true, 0, 0, 1}}) {
        // A reference into running_, so the check after closing reads what the form has written
        // and not a copy taken before.
        uint16_t& details = c.task ? running_.TaskStyleOptions.DetailsPage : running_.EventStyleOptions.DetailsPage;
        details = c.stored;
        TwScheduleItemFormularContent* content = c.task ? OpenTask() : OpenEvent(Date(2024, 1, 2));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->GetShownPage(), c.opens) << c.task << " " << c.stored;
        EXPECT_EQ(content->GetInitialPage(), c.stored);
        // Tab ids count from 1 and the stored pages from 0: page 1 is reached as tab 2.
        ASSERT_TRUE(Tabs(*content).ActivatePage(static_cast<uint16_t>(c.chosen + 1)));
        beamer_->CloseComponent();
        EXPECT_EQ(details, c.chosen) << c.task << " " << c.stored;
        content = c.task ? OpenTask() : OpenEvent(Date(2024, 1, 2));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->GetShownPage(), c.chosen);
        beamer_->CloseComponent();
    }
    // Without style options: the first page, and storing writes nothing.
    running_.EventStyleOptions.DetailsPage = 3;
    // The forms find their style options through this holder. The 3 set just before stays as a
    // marker that would change if anything were still written.
    root_->SetOptionHolder(nullptr);
    TwScheduleItemFormularContent* content = OpenEvent(Date(2024, 1, 2));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetShownPage(), 0);
    // Tab 2 is page 1, so a store that did reach the options would turn the 3 into a 1.
    ASSERT_TRUE(Tabs(*content).ActivatePage(2));
    content->StorePages();
    EXPECT_EQ(running_.EventStyleOptions.DetailsPage, 3);
}

// A moved start takes the end along by the same distance, so the hour from 10:00 to 11:00 stays an
// hour. A changed end or title leaves the start alone.
TEST_F(TwScheduleItemFormularContentTest, TheEndFollowsTheStartAndNothingElse) {
    struct Case {
        const char* control;
        const char* value;
        DateTime start;
        DateTime end;
    };
    const Date day(2024, 1, 2);
    // Times are typed as digits that begin with hours and minutes, dates as year, month and day. A
    // start of 23:30 on 2 January puts the end at 00:30 on 3 January, so the shift has to carry
    // into the date.
    for (const Case& c : {Case{"StartDate:Time", "12000000", DateTime(day, Time(12, 0)), DateTime(day, Time(13, 0))},
                          Case{"StartDate:Date", "20240105", DateTime(Date(2024, 1, 5), Time(10, 0)),
                               DateTime(Date(2024, 1, 5), Time(11, 0))},
                          Case{"StartDate:Time", "23300000", DateTime(day, Time(23, 30)),
                               DateTime(Date(2024, 1, 3), Time(0, 30))},
                          Case{"EndDate:Time", "15000000", DateTime(day, Time(10, 0)), DateTime(day, Time(15, 0))},
                          Case{"Title", "Other", DateTime(day, Time(10, 0)), DateTime(day, Time(11, 0))}}) {
        // A new event for each case, so each starts again from 10:00 to 11:00 and no earlier shift
        // adds up.
        TwEventFormularContent* content = OpenEvent(day);
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(gui::test::SetByName(content->GetWindow(), c.control, c.value), "") << c.control;
        // The content is told of the change directly, so the result can be read at once without
        // waiting for events.
        content->ControlChanged(*content->FindControl(UString::FromBytes(c.control, UString::kCharsetUtf8)));
        EXPECT_EQ(EventOf(*content).StartDate, c.start) << c.control << " " << c.value;
        EXPECT_EQ(EventOf(*content).EndDate, c.end) << c.control << " " << c.value;
    }
}

TEST_F(TwScheduleItemFormularContentTest, ANewFormInAnEmptyMainFrameShowsTheCombinedView) {
    ASSERT_NE(OpenEvent(Date(2024, 3, 7)), nullptr);
    ASSERT_NE(OpenEvent(Date(2024, 3, 8)), nullptr);
    ASSERT_NE(OpenTask(), nullptr);
    // An event's address carries its start date, 7 March 2024 as 20240307; the task's carries
    // none. Three entries also show that a form asks anew as long as the main frame is empty.
    EXPECT_EQ(combinedViews_, (std::vector<std::string>{".component:tw/cmbview?startdate=20240307",
                                                        ".component:tw/cmbview?startdate=20240308",
                                                        ".component:tw/cmbview"}));
    // A main frame that shows something keeps it.
    combinedViews_.clear();
    // The qualified name calls the base class's version and passes by any override in the class of
    // main_.
    main_->TwFrame::OpenComponent(UString(MainComponent::kUrl), UString(), false);
    ASSERT_NE(main_->GetComponent(), nullptr);
    ASSERT_NE(OpenEvent(Date(2024, 3, 9)), nullptr);
    EXPECT_TRUE(combinedViews_.empty());
}

// Follows a range from the busy view through the button into the event and back into the view. The
// button is enabled while the view's range differs from the one it was last given, and a click
// sends start and end together.
TEST_F(TwScheduleItemFormularContentTest, TheBusyViewsRangeIsOfferedAndStoredAtOnce) {
    const Date day(2024, 1, 2);
    TwEventFormularContent* content = OpenEvent(day);
    ASSERT_NE(content, nullptr);
    gui::Window button = gui::Window::Create(gui::WindowKind::kPushButton, content->GetWindow(), 0);
    content->UseRangeButton(button);
    // Still disabled: no busy view has been shown yet, so there is no range to take over.
    EXPECT_FALSE(button.IsEnabled());
    TwBusyView& view = ShowBusyView(*content);
    // The view follows the event and leaves the event itself out of its queries.
    EXPECT_EQ(view.GetItemStart(), DateTime(day, Time(10, 0)));
    EXPECT_EQ(view.GetEnd(), DateTime(day, Time(11, 0)));
    EXPECT_EQ(view.GetAxis().firstShownDate, day);
    EXPECT_EQ(Narrow(view.GetExcludedUid()), Narrow(Form()->GetItemKey()));
    EXPECT_FALSE(button.IsEnabled());

    struct Case {
        DateTime start;
        DateTime end;
        DateTime storedEnd;
    };
    // The second case ends at midnight. The view gives that as 00:00 of the next day, while the
    // event stores it as 24:00 of the same day, so the end stays on the date of the start.
    for (const Case& c : {Case{DateTime(day, Time(14, 0)), DateTime(day, Time(15, 30)), DateTime(day, Time(15, 30))},
                          Case{DateTime(day, Time(22, 0)), DateTime(day + 1, Time(0, 0)), DateTime(day, Time(24, 0))}}) {
        // Emptied before each click, so the names checked below belong to this store alone.
        recording_->sent.clear();
        view.SetRange(c.start, c.end, true);  // as a drag would
        EXPECT_TRUE(button.IsEnabled());
        button.Click();
        // The click takes the range over, which leaves nothing to offer even before the stored
        // event has come back to the view.
        EXPECT_FALSE(button.IsEnabled());
        EXPECT_EQ(EventOf(*content).StartDate, c.start);
        EXPECT_EQ(EventOf(*content).EndDate, c.storedEnd);
        EXPECT_EQ(SentNames(), (std::vector<std::string>{"EndDate", "StartDate"}));
        // The stored range comes back, and the view keeps it as its baseline.
        content->ShowBusyView(view, false);
        // In the second case the event now says 24:00 where the view was set to 00:00 of the next
        // day; the two count as the same end.
        EXPECT_FALSE(button.IsEnabled());
    }
    // Dragged back to where it was: nothing to offer.
    view.SetRange(DateTime(day, Time(9, 0)), DateTime(day, Time(10, 0)), true);
    // 9:00 to 10:00 differs from the baseline, 22:00 to midnight, so there is something to offer.
    // Without this step the disabled state below would prove nothing.
    EXPECT_TRUE(button.IsEnabled());
    view.SetRange(DateTime(day, Time(22, 0)), DateTime(day + 1, Time(0, 0)), true);
    EXPECT_FALSE(button.IsEnabled());
}

// A refused store leaves the new range in the event as an unsent change, so the next store sends
// it without another click.
TEST_F(TwScheduleItemFormularContentTest, ARefusedRangeIsShownOnceAndSentWithTheNextStore) {
    const Date day(2024, 1, 2);
    TwEventFormularContent* content = OpenEvent(day);
    ASSERT_NE(content, nullptr);
    gui::Window button = gui::Window::Create(gui::WindowKind::kPushButton, content->GetWindow(), 0);
    content->UseRangeButton(button);
    TwBusyView& view = ShowBusyView(*content);
    view.SetRange(DateTime(day, Time(13, 0)), DateTime(day, Time(14, 0)), true);
    // Holds for one store: the one the click starts is refused, and the one further down goes
    // through.
    recording_->refuseNext = true;
    button.Click();
    EXPECT_EQ(recording_->refused, 1);
    const std::vector<gui::test::MessageBoxRecord> shown = TakeShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwFormular::kStoreFailedText);
    // A refused update is counted in refused and does not appear in sent.
    EXPECT_TRUE(recording_->sent.empty());
    EXPECT_TRUE(Form()->StoreItemOrTell());
    EXPECT_EQ(SentNames(), (std::vector<std::string>{"EndDate", "StartDate"}));
    // The accepted range has to come back through the data view into the loaded item, which
    // happens while events are run, hence the wait.
    ASSERT_TRUE(RunUntil([&] {
        const auto* loaded = dynamic_cast<const TwEvent*>(Form()->GetLoadedItem());
        return loaded != nullptr && loaded->StartDate == DateTime(day, Time(13, 0));
    }));
}

// Walks through the life of the pending flag: set at the load of an item, cleared by the fill when
// the page shows, and set again when the participants change elsewhere or another item is loaded.
// The recorded turns give the order of the calls.
TEST_F(TwScheduleItemFormularContentTest, TheParticipantsAreFilledOnlyOnceTheirPageShows) {
    AddEvent(u"t1", u"Planning");
    OpenInBeamer(FormUrl(TurnsContent::kTypeName, u"t1"));
    ASSERT_TRUE(RunUntil([this] { return Form() != nullptr && Form()->GetLoadedItem() != nullptr; }));
    auto* content = dynamic_cast<TurnsContent*>(Form()->GetContent());
    ASSERT_NE(content, nullptr);
    // The page is announced at the load but not filled, since the page on show does not have the
    // participants page's name.
    EXPECT_EQ(content->turns, std::vector<std::string>{"show initial"});
    EXPECT_TRUE(content->IsParticipantsPagePending());
    content->StorePages();
    // Pending: the page was never filled, so it gives nothing back.
    EXPECT_EQ(content->turns, (std::vector<std::string>{"show initial", "back pending"}));
    // Storing with the page still pending must not send an empty participant list over the item's
    // own.
    EXPECT_TRUE(SentNames().empty());

    // The attachments page stands in for the participants page here.
    content->FindControl(UString(TwScheduleItemFormularContent::kChooser))->GetChild(1)->SetName(UString(TurnsContent::kPage));
    content->turns.clear();
    // Tab 2 is the page just renamed. Showing it fills the pending list; the 0 is the number of
    // participants in the item.
    ASSERT_TRUE(Tabs(*content).ActivatePage(2));
    EXPECT_EQ(content->turns, std::vector<std::string>{"fill 0"});
    content->StorePages();
    EXPECT_EQ(content->turns, (std::vector<std::string>{"fill 0", "back"}));

    // "Participants" changed elsewhere while the page shows: refilled at once.
    content->turns.clear();
    TwPropertyNameList changed;
    changed.Append()->PropertyName = UString(u"Participants");
    // The second argument marks this as a reload and not a first load, which is why "show" is
    // recorded here and not "show initial".
    content->LoadPages(changed, false);
    EXPECT_EQ(content->turns, (std::vector<std::string>{"show", "fill 0"}));
    // Another change leaves the list as it is.
    content->turns.clear();
    changed.At(0)->PropertyName = UString(u"Title");
    content->LoadPages(changed, false);
    EXPECT_EQ(content->turns, std::vector<std::string>{"show"});
    // Away from the page and back: nothing pending, nothing filled.
    ASSERT_TRUE(Tabs(*content).ActivatePage(1));
    ASSERT_TRUE(Tabs(*content).ActivatePage(2));
    // The one "show" is still that of the reload before. Changing tabs adds no turn unless a fill
    // is pending, so entries made in the list are not replaced by going to another page and back.
    EXPECT_EQ(content->turns, std::vector<std::string>{"show"});

    // The next item, with the page as the one to open on: filled at its load.
    running_.EventStyleOptions.DetailsPage = 1;
    AddEvent(u"t2", u"Review");
    content->turns.clear();
    OpenInBeamer(FormUrl(TurnsContent::kTypeName, u"t2"));
    ASSERT_TRUE(RunUntil([this] { return Form() != nullptr && Form()->GetItemKey() == UString(u"t2"); }));
    // The form keeps its content for an item of the same type, so the record of turns runs on from
    // one item to the next.
    ASSERT_EQ(Form()->GetContent(), content);
    // The item left is stored on the way.
    EXPECT_EQ(content->turns, (std::vector<std::string>{"back", "show initial", "fill 0"}));
}

TEST_F(TwScheduleItemFormularContentTest, TheOrganizerIsShownByName) {
    TwEventFormularContent* content = OpenEvent(Date(2024, 1, 2));
    ASSERT_NE(content, nullptr);
    // The owner has both a name and a resource address; the control shows the name.
    EXPECT_EQ(content->FindControl(UString(TwScheduleItemFormularContent::kOwner))->GetWindow(true).GetText(),
              "Alice Organizer");
}

TEST_F(TwScheduleItemFormularContentTest, SendingAsMailStoresThePagesAndTheItemFirst) {
    TwEventFormularContent* content = OpenEvent(Date(2024, 1, 2));
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(gui::test::SetByName(content->GetWindow(), "Title", "Mailed"), "");
    content->ControlChanged(*content->FindControl(u"Title"));
    // No messaging system here: stored, nothing composed, and the user
    // is told why.
    content->SendAsMail();
    // The title went out although no mail could be made, so the store comes before the search for
    // a mail system.
    EXPECT_EQ(SentNames(), std::vector<std::string>{"Title"});
    const std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("no mail system"), std::string::npos);
    // A refused store composes nothing and is shown once.
    ASSERT_EQ(gui::test::SetByName(content->GetWindow(), "Title", "Mailed again"), "");
    content->ControlChanged(*content->FindControl(u"Title"));
    // With this store refused, the work ends before a mail system is looked for. One box is the
    // store's own; a second would be the notice about the missing mail system.
    recording_->refuseNext = true;
    content->SendAsMail();
    EXPECT_EQ(TakeShownBoxes().size(), 1u);
}

// With a mail service and a published out box the whole way is taken: the pages and the item are
// stored, a message is made, and its address goes to the component loader. The loader notes the
// address instead of opening anything.
TEST_F(TwScheduleItemFormularContentTest, SendingAsMailComposesOneMessageAboutTheStoredItem) {
    mail::RegisterMailServices();
    // The out box is made in a folder of the mail system and published under that folder's
    // address, and it stays published until it is withdrawn at the end.
    const binding::Reference<mail::XMailSystem> system =
        mail::QueryMailSystem(binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
    ASSERT_TRUE(system);
    const UString folder(u"file:///tmp/tw-item-form-mail/");
    const binding::Reference<binding::XInterface> made = system->openFolder(folder)->createContent(mail::kOutBoxType);
    const binding::Reference<mail::OutBox> box(dynamic_cast<mail::OutBox*>(mail::QueryFolder(made.get()).get()));
    ASSERT_TRUE(box);
    const UString outBox = mail::PublishOutBox(box, folder);
    std::vector<std::string> loads;
    // The loader holds a reference to the local list, and the registry outlives the test, so the
    // hook must be replaced before the list goes out of scope.
    TwHookRegistry::Get().SetComponentLoader(
        [&loads](const UString& address, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
            loads.push_back(Narrow(address));
        });

    TwEventFormularContent* content = OpenEvent(Date(2024, 1, 2));
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(gui::test::SetByName(content->GetWindow(), "Title", "Mailed"), "");
    content->ControlChanged(*content->FindControl(u"Title"));
    content->SendAsMail();
    EXPECT_EQ(SentNames(), std::vector<std::string>{"Title"});
    // The message was found through the form's path, "uid" and "calendaruid".
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // The participant list's command does the same: stored, then one message more.
    ASSERT_EQ(gui::test::SetByName(content->GetWindow(), "Title", "Mailed from the list"), "");
    content->ControlChanged(*content->FindControl(u"Title"));
    // Cleared so that the second store is seen by itself. The list of loads is not cleared, which
    // is why the count after the command is 2.
    recording_->sent.clear();
    ASSERT_NE(content->GetParticipantBrowser(), nullptr);
    // The dispatcher comes from the participant list, yet the command ends in the same store and
    // compose as a direct call to SendAsMail.
    TwCommandDispatcher* command =
        content->GetParticipantBrowser()->QueryBrowserDispatch(UString(TwParticipantBrowser::kSendAsMail));
    ASSERT_NE(command, nullptr);
    command->Execute(UString(TwParticipantBrowser::kSendAsMail));
    EXPECT_EQ(SentNames(), std::vector<std::string>{"Title"});
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // A failure while the mail is made is shown, not passed on.
    TwHookRegistry::Get().SetComponentLoader(
        [](const UString&, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
            // Thrown from inside the loader, so it passes through the compose step; SendAsMail has
            // to catch it and put its text into the box.
            throw binding::RbUserException(UString(u"the desktop is gone"));
        });
    content->SendAsMail();
    const std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwScheduleItemFormularContent::kComposeFailedText);
    EXPECT_NE(shown[0].text.find("the desktop is gone"), std::string::npos) << shown[0].text;

    // The hook, the published out box and the mail services belong to the process, so they are
    // taken back here for the tests that follow.
    TwHookRegistry::Get().SetComponentLoader(nullptr);
    mail::WithdrawContent(outBox);
    mail::UnregisterMailServices();
}

// The participants page of the real forms, event and task alike.
class FormParticipantsTest : public TwScheduleItemFormularContentTest {
protected:
    static TwParticipant Mail(const char* address) {
        TwParticipant participant;
        participant.Name = binding::Wide(address);
        participant.ResourceUid.Set(binding::Wide(std::string("mailto:") + address));
        return participant;
    }
    static std::vector<std::string> Names(const TwParticipantList& list) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Narrow(list.At(i)->Name));
        return out;
    }
    // Chooses the content's participants page as the user would.
    static bool ChooseParticipantsPage(TwScheduleItemFormularContent& content) {
        // Activates one tab after another until the chooser reports the page name the content
        // gives. Pages before it are shown on the way, and the search ends with the wanted page on
        // top. False when there is no chooser or no such page.
        UString page;
        content.GetParticipantsPageName(page);
        auto* chooser = dynamic_cast<FmxTabControl*>(content.FindControl(UString(TwScheduleItemFormularContent::kChooser)));
        if (chooser == nullptr) return false;
        gui::TabControl tabs = Tabs(content);
        for (uint16_t id = 1; id <= tabs.GetPageCount(); ++id) {
            UString shown;
            // A tab that cannot be activated leaves the name empty, and an empty name never
            // matches, so it is passed over.
            if (tabs.ActivatePage(id)) chooser->GetCurrentPageName(shown);
            if (!page.IsEmpty() && shown == page) return true;
        }
        return false;
    }
    TwScheduleItemFormularContent* Open(bool task) { return task ? OpenTask() : OpenEvent(Date(2024, 1, 2)); }
};

TEST_F(FormParticipantsTest, ThePageChosenIsFilledFromTheItemAndRefilledOnAChangeElsewhere) {
    for (const bool task : {false, true}) {
        SCOPED_TRACE(task ? "task" : "event");
        TwScheduleItemFormularContent* content = Open(task);
        ASSERT_NE(content, nullptr);
        TwParticipantBrowser* browser = content->GetParticipantBrowser();
        ASSERT_NE(browser, nullptr);
        // The content's own item, not a copy: what is appended here gets to the list when the page
        // is next filled from it.
        auto& item = *dynamic_cast<TwScheduleItem*>(content->GetItem());
        (void)item.Participants.Append(Mail("a@example.org"));
        // The item already has a participant, but the page has not been shown and so has not been
        // filled.
        EXPECT_EQ(browser->GetParticipants().Count(), 0u);
        ASSERT_TRUE(ChooseParticipantsPage(*content));
        EXPECT_EQ(Names(browser->GetParticipants()), std::vector<std::string>{"a@example.org"});

        (void)item.Participants.Append(Mail("b@example.org"));
        TwPropertyNameList changed;
        changed.Append()->PropertyName = UString(u"Participants");
        // The list does not watch the item. It is refilled because the changed names include
        // "Participants".
        content->LoadPages(changed, false);
        EXPECT_EQ(Names(browser->GetParticipants()), (std::vector<std::string>{"a@example.org", "b@example.org"}));
        beamer_->CloseComponent();
    }
}

// Adding a participant changes the list in the window and sends nothing. The store is started by
// the focus moving from the list to a field outside it.
TEST_F(FormParticipantsTest, AParticipantAddedIsStoredWhenTheFocusLeavesTheList) {
    for (const bool task : {true, false}) {
        SCOPED_TRACE(task ? "task" : "event");
        TwScheduleItemFormularContent* content = Open(task);
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(ChooseParticipantsPage(*content));
        TwParticipantBrowser* browser = content->GetParticipantBrowser();
        ASSERT_NE(browser, nullptr);
        recording_->sent.clear();
        // The focus has to be in the list first, or moving it to the title would not count as
        // leaving the list.
        gui::test::MoveFocus(browser->GetBrowseBox().GetDataWindow());
        ASSERT_TRUE(browser->AddParticipant(Mail("c@example.org")));
        EXPECT_TRUE(SentNames().empty());
        gui::test::MoveFocus(content->FindControl(u"Title")->GetWindow(true));
        EXPECT_EQ(SentNames(), std::vector<std::string>{"Participants"});
        // Waits until the stored participant is back in the loaded item, so the form is not closed
        // with the store still under way.
        ASSERT_TRUE(RunUntil([&] {
            const auto* loaded = dynamic_cast<const TwScheduleItem*>(Form()->GetLoadedItem());
            return loaded != nullptr && Names(loaded->Participants) == std::vector<std::string>{"c@example.org"};
        }));
        beamer_->CloseComponent();
    }
}

// Hands each version to the form, then notes the participants its page shows.
class ShownAfterEachVersion final : public TwDataViewListener {
public:
    ShownAfterEachVersion(TwFormular& form, TwParticipantBrowser& browser) : form_(form), browser_(browser) {}
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override {
        // The form comes first: the names read below are then what the page shows after the form
        // has dealt with this version.
        form_.DataViewChanged(view, item, kind);
        // Other kinds of notice are passed on to the form but not recorded.
        if (kind != TwClientDataView::kChanged) return;
        std::vector<std::string> names;
        const TwParticipantList& list = browser_.GetParticipants();
        for (uint16_t i = 0; i < list.Count(); ++i) names.push_back(Narrow(list.At(i)->Name));
        shown.push_back(names);
    }
    std::vector<std::vector<std::string>> shown;

private:
    // Form and list are held by reference and must outlive the listener's use.
    TwFormular& form_;
    TwParticipantBrowser& browser_;
};

// Two stores are sent before the first is answered. The first answer holds one participant while
// the page already has two; were it shown, the second would vanish from the list for a moment.
TEST_F(FormParticipantsTest, TheEchoOfAnEarlierStoreNeverShowsTheOlderParticipants) {
    TwScheduleItemFormularContent* content = Open(false);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(ChooseParticipantsPage(*content));
    TwParticipantBrowser* browser = content->GetParticipantBrowser();
    ASSERT_NE(browser, nullptr);
    TwFormular& form = *Form();
    ShownAfterEachVersion spy(form, *browser);
    // Takes the form's place as listener. The form still gets each notice, because the spy hands
    // it on.
    form.GetDataView()->SetListener(&spy);
    // Each added participant is stored as the focus leaves the list, the
    // second before the first has come back.
    for (const char* address : {"c@example.org", "d@example.org"}) {
        gui::test::MoveFocus(browser->GetBrowseBox().GetDataWindow());
        ASSERT_TRUE(browser->AddParticipant(Mail(address)));
        gui::test::MoveFocus(content->FindControl(u"Title")->GetWindow(true));
    }
    // Nothing has come back yet, so both stores really are under way together; otherwise the case
    // would not arise.
    ASSERT_TRUE(spy.shown.empty());
    const std::vector<std::string> both = {"c@example.org", "d@example.org"};
    EXPECT_TRUE(RunUntil([&] {
        const auto* loaded = dynamic_cast<const TwScheduleItem*>(form.GetLoadedItem());
        return loaded != nullptr && Names(loaded->Participants) == both;
    }));
    // Gives a late version time to arrive, so one that brought back the older list would still be
    // recorded.
    RunFor(50);
    // The spy is a local, so the form has to be the listener again before the spy goes out of
    // scope.
    form.GetDataView()->SetListener(&form);
    // The earlier list came back as a version of its own; it is never shown.
    EXPECT_GE(spy.shown.size(), 2u);
    // Also holds for the version that carries the first participant alone: the page kept both
    // while it arrived.
    for (const std::vector<std::string>& shown : spy.shown) EXPECT_EQ(shown, both);
    EXPECT_EQ(Names(browser->GetParticipants()), both);
    beamer_->CloseComponent();
}

// The same store and refusal as with a hand-made view and button, here through the window the form
// itself has on its participants page.
TEST_F(FormParticipantsTest, ThePagesRangeButtonStoresAtOnceAndARefusalIsShownOnce) {
    const Date day(2024, 1, 2);
    auto* content = dynamic_cast<TwEventFormularContent*>(Open(false));
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->GetParticipantsWindow(), nullptr);
    TwBusyView& view = content->GetParticipantsWindow()->GetBusyView();
    EXPECT_EQ(content->GetBusyView(), &view);
    gui::Window button = content->FindControl(UString(TwEventFormularContent::kSetNewDateTimeRange))->GetWindow(true);
    EXPECT_FALSE(button.IsEnabled());
    view.SetRange(DateTime(day, Time(13, 0)), DateTime(day, Time(14, 0)), true);
    EXPECT_TRUE(button.IsEnabled());
    recording_->sent.clear();
    recording_->refuseNext = true;
    button.Click();
    // Disabled in spite of the refusal: the range is already in the event and only waits to be
    // sent, so there is nothing more to take from the view.
    EXPECT_FALSE(button.IsEnabled());
    const std::vector<gui::test::MessageBoxRecord> shown = TakeShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwFormular::kStoreFailedText);
    EXPECT_TRUE(recording_->sent.empty());
    // This store sends what was refused before, and the empty log after it shows that the earlier
    // refusal is not reported again.
    EXPECT_TRUE(Form()->StoreItemOrTell());
    EXPECT_EQ(SentNames(), (std::vector<std::string>{"EndDate", "StartDate"}));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(FormParticipantsTest, CategoriesAndSoundsAreFilledEachTimeTheirListOpens) {
    auto* content = dynamic_cast<TwEventFormularContent*>(Open(false));
    ASSERT_NE(content, nullptr);
    const std::filesystem::path share = std::filesystem::path(home_) / "share";
    std::filesystem::create_directories(share / "sounds");
    std::ofstream(share / "sounds" / "gong.wav") << "x";
    gui::PathSettingsTable& paths = gui::PathSettingsTable::Get();
    const std::optional<std::string> saved = paths.GetPath(gui::kPathShare);
    paths.SetPath(gui::kPathShare, share.string());
    gui::ComboBox sound = gui::ComboBox::From(content->FindControl(u"!Sound")->GetWindow(true));
    // Entries left from loading the form are dropped, so the counts below come from the openings
    // alone.
    sound.Clear();
    // Not asserted while the share folder is ours: the path goes back first.
    EXPECT_TRUE(gui::test::OpenDropDown(sound));
    const uint16_t first = sound.GetEntryCount();
    // Written between the two openings: the list must read the folder again to offer it. It must
    // also be emptied first, since adding two files to the one entry already there would give 3
    // and not 2.
    std::ofstream(share / "sounds" / "bell.wav") << "x";
    EXPECT_TRUE(gui::test::OpenDropDown(sound));
    paths.SetPath(gui::kPathShare, saved);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(sound.GetEntryCount(), 2);

    gui::ComboBox categories = gui::ComboBox::From(content->FindControl(u"Categories")->GetWindow(true));
    // The count before the stale entry goes in. An equal count after the opening means that entry
    // is gone and the real ones are not doubled.
    const uint16_t offered = categories.GetEntryCount();
    // An entry the user's categories no longer hold goes at the next opening.
    (void)categories.InsertEntry("Stale");
    ASSERT_TRUE(gui::test::OpenDropDown(categories));
    EXPECT_EQ(categories.GetEntryCount(), offered);
}

}  // namespace
}  // namespace itemforms_test
