// The event form's participants page: the list beside the free/busy view,
// their first participant rows level, the busy view's rows following the
// list's, the list's scrolling followed, the names scripts find the list by,
// the split that never squeezes an item away, and the page in the forms:
// filled from the item only once shown, taken back only when it was.
#include "client/itemforms/TwEventParticipantsWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwParticipantListWindow.h"
#include "client/itemforms/TwTaskFormularContent.h"
#include "client/itemforms/TwTaskParticipantsWindow.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/output_device.h"
#include "platform/gui/split_window.h"
#include "tests/client/itemforms/itemforms_test_support.h"

namespace {

using namespace itemforms_test;

// y of window's top inside ancestor.
int32_t TopIn(const gui::Window& ancestor, const gui::Window& window) {
    // The offset comes back through this point. Only y is kept, because the rows are compared by
    // height and not by where they stand across the split.
    gui::Point at{0, 0};
    TwListBrowser::AddWindowOffsets(ancestor, window, at);
    return at.y;
}

// Fixture for the participants pages on their own, with no form around them. A test builds the
// event page through Event() and reads the columns back from config_ once the page exists.
class EventParticipantsTest : public ItemFormTest {
protected:
    void SetUp() override {
        ItemFormTest::SetUp();
        gui::Window top = root_->GetWindow();
        top.Show();
    }
    void TearDown() override {
        // The pages were built on root_'s window and given root_ and its data view, so they must
        // be gone before the base fixture takes those down.
        event_.reset();
        task_.reset();
        ItemFormTest::TearDown();
    }
    TwEventParticipantsWindow& Event() {
        // Calling this again replaces the page: the new one is built first, then the old one is
        // destroyed. References taken from an earlier call are invalid after that.
        event_ = std::make_unique<TwEventParticipantsWindow>(root_->GetWindow(), root_->GetLocalDataView(), root_.get(),
                                                             config_);
        event_->GetWindow().SetPosSize(0, 0, 600, 300);
        return *event_;
    }
    static void Add(TwParticipantBrowser& browser, const std::string& address) {
        TwParticipant participant;
        participant.Name = binding::Wide(address);
        participant.ResourceUid.Set(binding::Wide("mailto:" + address));
        ASSERT_TRUE(browser.AddParticipant(participant));
    }

    // Declared before the windows, so it is destroyed after them; the page gets this very object
    // and the tests look into it while the page is alive.
    TwParticipantBrowserConfig config_;
    std::unique_ptr<TwEventParticipantsWindow> event_;
    std::unique_ptr<TwTaskParticipantsWindow> task_;
};

TEST_F(EventParticipantsTest, TheFirstParticipantRowsOfListAndBusyViewAreLevel) {
    TwEventParticipantsWindow& page = Event();
    TwParticipantBrowser& browser = page.GetBrowser();
    Add(browser, "a@example.org");
    RunFor(0);
    // The splitter's window holds both halves, which makes it the common ground for comparing
    // heights measured in two different windows.
    const gui::Window split = page.GetSplitter().GetWindow();
    const gui::BrowseBox& box = browser.GetBrowseBox();
    ASSERT_GT(box.GetColumnCount(), 0);
    // This rectangle is relative to the box's data window, while the busy row's is relative to the
    // busy view's window. Each top therefore needs its own window's offset inside the split added
    // before the two can be compared.
    const gui::Rect field = box.GetFieldRect(0, box.GetColumnId(0));
    ASSERT_FALSE(field.IsEmpty());
    TwBusyView& view = page.GetBusyView();
    ASSERT_EQ(view.GetRowCount(), 1u);  // a participant added gets a busy row
    const gui::Rect busyRow = view.GetAxis().RowRect(0, false);
    EXPECT_EQ(TopIn(split, box.GetDataWindow()) + field.top, TopIn(split, view.GetWindow()) + busyRow.top);
    // Side by side, the list first, in equal shares.
    EXPECT_LT(page.GetListWindow().GetWindow().GetPos().x, page.GetSplitter().GetBusyFrame().GetWindow().GetPos().x);
    EXPECT_EQ(gui::SplitWindow::From(split).GetItemSize(TwParticipantsBusySplitter::kListItem), 50);
}

TEST_F(EventParticipantsTest, TheBusyViewFollowsTheListsRowsAndScrolling) {
    TwEventParticipantsWindow& page = Event();
    TwParticipantBrowser& browser = page.GetBrowser();
    // Thirty distinct addresses, p0 to p29, in a page 300 pixels high: enough rows for the list to
    // have somewhere to scroll to.
    for (int i = 0; i < 30; ++i) Add(browser, "p" + std::to_string(i) + "@example.org");
    TwBusyView& view = page.GetBusyView();
    EXPECT_EQ(view.GetRowCount(), 30u);
    // The scrolling is done on the list's box alone and the busy view is not told by the test, so
    // a match shows that the page passes the new top row on.
    browser.GetBrowseBox().SetTopRow(7);
    EXPECT_EQ(view.GetAxis().firstVisibleRow, 7);

    // Replacing the whole list is a different path from adding one by one: the rows must drop from
    // 30 to 2 on both sides, although the list was scrolled to row 7, which no longer exists.
    TwParticipantList two;
    for (const char16_t* name : {u"x", u"y"}) two.Append()->Name = UString(name);
    browser.SetParticipants(two);
    EXPECT_EQ(view.GetRowCount(), 2u);
    EXPECT_EQ(browser.GetRowModel()->GetRowCount(), 2);
}

// In a form of 640 pixels the list has half of it: a mail participant's
// calendar column still shows the whole address, the scheme left out. A
// calendar URL of another kind shows as it is.
TEST_F(EventParticipantsTest, TheCalendarColumnShowsAMailAddressWholeInAHalfWidthList) {
    TwEventParticipantsWindow& page = Event();
    // Replaces the 600 by 300 that Event() sets. With equal shares the list gets about 320 of the
    // 640 pixels.
    page.GetWindow().SetPosSize(0, 0, 640, 480);
    TwParticipantBrowser& browser = page.GetBrowser();
    // The scheme is dropped for a plain mail address. With "?subject=x" behind it the text is more
    // than an address, so it stays whole, as does the http URL.
    const struct {
        const char* uid;
        const char* shown;
    } cases[] = {{"mailto:bob@example.org", "bob@example.org"},
                 {"mailto:eve@example.org?subject=x", "mailto:eve@example.org?subject=x"},
                 {"http://example.org/x", "http://example.org/x"}};
    for (const auto& c : cases) {
        TwParticipant participant;
        // The first three characters of the shown text give the rows different names: "bob", "mai"
        // and "htt".
        participant.Name = binding::Wide(c.shown).Copy(0, 3);
        participant.ResourceUid.Set(binding::Wide(c.uid));
        ASSERT_TRUE(browser.AddParticipant(participant));
    }
    RunFor(0);
    // kNone marks the column as not found, so a configuration without the calendar column stops
    // the test below instead of reading a wrong column.
    uint16_t column = TwListBrowser::kNone;
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        if (config_.Columns.At(i)->Field == UString(TwParticipantBrowser::kResourceUidField)) column = i;
    }
    ASSERT_NE(column, TwListBrowser::kNone);
    // The box's column ids run one above the configuration's indexes, so index 0 there is asked
    // for as column 1 here, while LoadCellWindow and GetColumnEntries take the index itself.
    const int32_t width = browser.GetBrowseBox().GetColumnWidth(static_cast<uint16_t>(column + 1));
    // One window displays the column's cells in turn. Each load replaces the text of the row
    // before, so the text has to be checked before the next load.
    const gui::Window& cell = browser.GetColumnEntries()[column].display;
    for (uint16_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(cases[row].uid);
        browser.LoadCellWindow(column, browser.GetParticipants().At(row), cell, false, width);
        EXPECT_EQ(cell.GetText(), cases[row].shown);
    }
    // The loop left the third row's URL in the cell. The mail address is loaded again because it
    // is the text that must fit, margin included.
    browser.LoadCellWindow(column, browser.GetParticipants().At(0), cell, false, width);
    EXPECT_LE(gui::OutputDevice(cell).GetTextSize(cell.GetText()).width + TwListBrowser::kCellTextMargin, width);
}

TEST_F(EventParticipantsTest, ScriptsFindTheListByItsHelpPathsAndTheNameColumnHasItsTitle) {
    TwEventParticipantsWindow& page = Event();
    const gui::Window window = page.GetWindow();
    EXPECT_EQ(window.FindChild("Window/Cmbview/EventDetails/Participants/Browser"),
              page.GetBrowser().GetBrowseBox().GetWindow());
    EXPECT_EQ(window.FindChild("Window/Cmbview/EventDetails/Participants/List"), page.GetListWindow().GetNameField());
    // Stays 0 when no column has the field "Name", the same value the task's list has for a column
    // without a title of its own.
    uint16_t header = 0;
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        if (config_.Columns.At(i)->Field == UString(u"Name")) header = config_.Columns.At(i)->Header;
    }
    EXPECT_EQ(header, TwEventParticipantsWindow::kNameHeader);

    // A configuration of its own keeps the title the event page put on its name column out of the
    // task's list.
    TwParticipantBrowserConfig taskConfig;
    task_ = std::make_unique<TwTaskParticipantsWindow>(root_->GetWindow(), root_->GetLocalDataView(), root_.get(),
                                                       taskConfig);
    EXPECT_EQ(task_->GetWindow().FindChild("Window/Cmbview/TaskDetails/Participants/List"),
              task_->GetListWindow().GetNameField());
    EXPECT_EQ(taskConfig.Columns.At(0)->Header, 0);  // the task's list keeps the name table's title
}

TEST_F(EventParticipantsTest, TheBusyViewsFrameFillsItAndHandsItTheFocus) {
    TwEventParticipantsWindow& page = Event();
    RunFor(0);
    TwBusyViewFrame& frame = page.GetSplitter().GetBusyFrame();
    // The view's outer size is compared with the frame's inner area, so a border on the frame does
    // not count as a gap.
    EXPECT_EQ(page.GetBusyView().GetWindow().GetSize(), frame.GetWindow().GetOutputSize());
    gui::test::MoveFocus(frame.GetWindow());
    EXPECT_TRUE(page.GetBusyView().GetWindow().HasFocus());
}

TEST_F(EventParticipantsTest, ASplitMovedToTheEdgeLeavesEachSideOnePixel) {
    TwEventParticipantsWindow& page = Event();
    const gui::SplitWindow split = page.GetSplitter().GetWindow();
    // Both moves are far longer than the page's 600 pixels, so they run into the limit at either
    // edge. The second starts from where the first left the split, which also shows that a side
    // squeezed to the minimum can grow again.
    for (const int32_t dx : {-10000, 10000}) {
        SCOPED_TRACE(dx);
        ASSERT_TRUE(gui::test::MoveSplit(split, 0, dx));
        EXPECT_GE(split.GetItemSize(TwParticipantsBusySplitter::kListItem), 1);
        EXPECT_GE(split.GetItemSize(TwParticipantsBusySplitter::kBusyItem), 1);
    }
}

// An event of alice's with two participants, and a task with one, each
// opened in the beamer.
class ParticipantsPageTest : public ItemFormTest {
protected:
    static TwParticipant Mail(const char* address) {
        TwParticipant participant;
        participant.Name = binding::Wide(address);
        participant.ResourceUid.Set(binding::Wide(std::string("mailto:") + address));
        return participant;
    }
    // Stores the item, gives it participants a and b, and then opens it. Any type other than
    // "task" is added as an event. Null comes back when the item is not found, the form does not
    // open or its content is of another kind, so callers must check.
    TwScheduleItemFormularContent* OpenWithParticipants(const char16_t* type, const char16_t* uid) {
        if (UString(type) == UString(u"task")) {
            AddTask(uid, u"Report");
        } else {
            AddEvent(uid, u"Meeting");
        }
        TwScheduleItem* stored = Stored(u"a", UString(uid), UString(type) == UString(u"task"));
        if (stored == nullptr) return nullptr;
        (void)stored->Participants.Append(Mail("a@example.org"));
        (void)stored->Participants.Append(Mail("b@example.org"));
        // Opened after the participants are appended, so that the form loads an item that already
        // has them.
        TwFormular* form = OpenItem(type, uid);
        return form != nullptr ? dynamic_cast<TwScheduleItemFormularContent*>(form->GetContent()) : nullptr;
    }
    // Keeps the list's order, so comparing two results also compares the order of the
    // participants.
    static std::vector<std::string> Names(const TwParticipantList& list) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Narrow(list.At(i)->Name));
        return out;
    }
};

TEST_F(ParticipantsPageTest, TheListIsFilledOnlyOnceItsPageIsShownAndOnlyThenTakenBack) {
    for (const char16_t* type : {u"event_norecur", u"task"}) {
        SCOPED_TRACE(Narrow(UString(type)));
        TwScheduleItemFormularContent* content = OpenWithParticipants(type, UString(type) == UString(u"task") ? u"t1" : u"e1");
        ASSERT_NE(content, nullptr);
        TwParticipantBrowser* browser = content->GetParticipantBrowser();
        ASSERT_NE(browser, nullptr);  // the page's control made its window
        // A reference to the form's own item, so what TakeBackParticipants writes shows up here
        // without fetching the item again.
        auto& item = *dynamic_cast<TwScheduleItem*>(content->GetItem());
        const std::vector<std::string> stored{"a@example.org", "b@example.org"};
        ASSERT_EQ(Names(item.Participants), stored);

        // Not shown: the list stays empty and never overwrites the item.
        EXPECT_TRUE(content->IsParticipantsPagePending());
        EXPECT_EQ(browser->GetParticipants().Count(), 0u);
        content->TakeBackParticipants();
        EXPECT_EQ(Names(item.Participants), stored);

        // Activating some other page must not count as showing the participants: the list still
        // has to be empty afterwards.
        content->PageActivated(UString(u"!General"));
        EXPECT_EQ(browser->GetParticipants().Count(), 0u);
        UString page;
        content->GetParticipantsPageName(page);
        content->PageActivated(page);
        EXPECT_FALSE(content->IsParticipantsPagePending());
        EXPECT_EQ(Names(browser->GetParticipants()), stored);

        // Filled once: a second activation keeps what the user did.
        ASSERT_TRUE(browser->AddParticipant(Mail("c@example.org")));
        // Filling again from the item would bring back its two participants and lose c, which is
        // so far in the list alone; a count of 3 rules that out.
        content->PageActivated(page);
        EXPECT_EQ(browser->GetParticipants().Count(), 3u);
        content->TakeBackParticipants();
        EXPECT_EQ(Names(item.Participants), (std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org"}));
    }
}

TEST_F(ParticipantsPageTest, TheBusyViewShowsTheEventsRangeAsTheOneToReturnTo) {
    auto* content = dynamic_cast<TwEventFormularContent*>(OpenWithParticipants(u"event_norecur", u"e2"));
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->GetParticipantsWindow(), nullptr);
    TwBusyView& view = content->GetParticipantsWindow()->GetBusyView();
    content->ShowParticipantsPage(true);
    // The start and the 3600 seconds below are those of the event the fixture stores: 2 March 2026
    // from 10:00, one hour long.
    const tools::DateTime start(tools::Date(2026, 3, 2), tools::Time(10, 0));
    EXPECT_EQ(view.GetItemStart(), start);
    EXPECT_EQ(view.GetItemDuration().GetSeconds(), 3600);
    EXPECT_EQ(Narrow(view.GetExcludedUid()), "e2");
    EXPECT_EQ(view.GetAxis().firstShownDate, start.GetDate());
    // The view still stands on the event's own range, so there is nothing to return to and the
    // button is off.
    EXPECT_FALSE(view.GetButton(TwBusyView::kRestoreButton).IsEnabled());
}

// An unchanged form sends nothing, whether its participants came with the
// item or were invited in the form and stored, the server's copy back or
// not yet; a changed title goes alone.
TEST_F(ParticipantsPageTest, AnUnchangedParticipantListIsNothingToStore) {
    const struct {
        const char* what;
        const char16_t* uid;
        const char* invited;  // typed into the name field; null: none
        bool back;            // the stored version came back before
    } cases[] = {
        {"loaded", u"e3", nullptr, false},
        {"a user invited", u"e4", "bob", true},
        {"an address invited", u"e5", "Carol@Example.org", true},
        {"a user invited, the server's copy not back", u"e6", "bob", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* content = dynamic_cast<TwEventFormularContent*>(OpenWithParticipants(u"event_norecur", c.uid));
        ASSERT_NE(content, nullptr);
        // The form follows the new uid: wait until it shows that item.
        ASSERT_TRUE(RunUntil([&] {
            const auto* loaded = dynamic_cast<const TwEvent*>(Form()->GetLoadedItem());
            return loaded != nullptr && loaded->Uid == UString(c.uid);
        }));
        ASSERT_NE(content->GetParticipantsWindow(), nullptr);
        UString page;
        content->GetParticipantsPageName(page);
        content->PageActivated(page);
        TwParticipantListWindow& list = content->GetParticipantsWindow()->GetListWindow();
        // An invitation goes through the name field as a user would do it: focus, text, Return.
        // The two participants from the item and the new one make 3.
        if (c.invited != nullptr) {
            gui::ComboBox name = list.GetNameField();
            gui::test::MoveFocus(name);
            name.SetText(c.invited);
            gui::test::SendKey(name, gui::kKeyReturn);
            ASSERT_EQ(list.GetBrowser().GetParticipants().Count(), 3u);
            // The edits must be taken into the item before it is stored. The check after it makes
            // sure the invitation was really sent, or the silence expected later would prove
            // nothing.
            content->TakeEdits();
            ASSERT_TRUE(Form()->StoreItemOrTell());
            ASSERT_FALSE(recording_->sent.empty());
            // Gives the server's copy time to reach the form. In the last case the next store
            // follows at once, so the form must know by itself what it has already sent.
            if (c.back) RunFor(300);
        }
        // Drops what the invitation sent, so that whatever is recorded from here on comes from the
        // unchanged form.
        recording_->sent.clear();
        content->TakeEdits();
        ASSERT_TRUE(Form()->StoreItemOrTell());
        EXPECT_TRUE(recording_->sent.empty());

        EXPECT_EQ(gui::test::SetByName(content->GetWindow(), "Title", "Retitled"), "");
        // Reports the new title to the form before the edits are taken.
        content->ControlChanged(*content->FindControl(UString(u"Title")));
        content->TakeEdits();
        ASSERT_TRUE(Form()->StoreItemOrTell());
        // One update carrying one value: the participants, though shown and taken back, must not
        // travel along with the title.
        ASSERT_EQ(recording_->sent.size(), 1u);
        ASSERT_EQ(recording_->sent[0].Values.Count(), 1u);
        EXPECT_EQ(Narrow(recording_->sent[0].Values.At(0)->PropertyName), "Title");
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    }
}

}  // namespace
