// The event form's participants page: the list beside the free/busy view,
// their first participant rows level, the busy view's rows following the
// list's, the list's scrolling followed, the names scripts find the list by,
// and the split that never squeezes an item away.
#include "client/itemforms/TwEventParticipantsWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/itemforms/TwTaskParticipantsWindow.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/split_window.h"
#include "tests/client/itemforms/itemforms_test_support.h"

namespace {

using namespace itemforms_test;

// y of window's top inside ancestor.
int32_t TopIn(const gui::Window& ancestor, const gui::Window& window) {
    gui::Point at{0, 0};
    TwListBrowser::AddWindowOffsets(ancestor, window, at);
    return at.y;
}

class EventParticipantsTest : public ItemFormTest {
protected:
    void SetUp() override {
        ItemFormTest::SetUp();
        gui::Window top = root_->GetWindow();
        top.Show();
    }
    void TearDown() override {
        event_.reset();
        task_.reset();
        ItemFormTest::TearDown();
    }
    TwEventParticipantsWindow& Event() {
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

    TwParticipantBrowserConfig config_;
    std::unique_ptr<TwEventParticipantsWindow> event_;
    std::unique_ptr<TwTaskParticipantsWindow> task_;
};

TEST_F(EventParticipantsTest, TheFirstParticipantRowsOfListAndBusyViewAreLevel) {
    TwEventParticipantsWindow& page = Event();
    TwParticipantBrowser& browser = page.GetBrowser();
    Add(browser, "a@example.org");
    RunFor(0);
    const gui::Window split = page.GetSplitter().GetWindow();
    const gui::BrowseBox& box = browser.GetBrowseBox();
    ASSERT_GT(box.GetColumnCount(), 0);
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
    for (int i = 0; i < 30; ++i) Add(browser, "p" + std::to_string(i) + "@example.org");
    TwBusyView& view = page.GetBusyView();
    EXPECT_EQ(view.GetRowCount(), 30u);
    browser.GetBrowseBox().SetTopRow(7);
    EXPECT_EQ(view.GetAxis().firstVisibleRow, 7);

    TwParticipantList two;
    for (const char16_t* name : {u"x", u"y"}) two.Append()->Name = UString(name);
    browser.SetParticipants(two);
    EXPECT_EQ(view.GetRowCount(), 2u);
    EXPECT_EQ(browser.GetRowModel()->GetRowCount(), 2);
}

TEST_F(EventParticipantsTest, ScriptsFindTheListByItsHelpPathsAndTheNameColumnHasItsTitle) {
    TwEventParticipantsWindow& page = Event();
    const gui::Window window = page.GetWindow();
    EXPECT_EQ(window.FindChild("Window/Cmbview/EventDetails/Participants/Browser"),
              page.GetBrowser().GetBrowseBox().GetWindow());
    EXPECT_EQ(window.FindChild("Window/Cmbview/EventDetails/Participants/List"), page.GetListWindow().GetNameField());
    uint16_t header = 0;
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        if (config_.Columns.At(i)->Field == UString(u"Name")) header = config_.Columns.At(i)->Header;
    }
    EXPECT_EQ(header, TwEventParticipantsWindow::kNameHeader);

    TwParticipantBrowserConfig taskConfig;
    task_ = std::make_unique<TwTaskParticipantsWindow>(root_->GetWindow(), root_->GetLocalDataView(), root_.get(),
                                                       taskConfig);
    EXPECT_EQ(task_->GetWindow().FindChild("Window/Cmbview/TaskDetails/Participants/List"),
              task_->GetListWindow().GetNameField());
    EXPECT_EQ(taskConfig.Columns.At(0)->Header, 0);  // the task's list keeps the name table's title
}

TEST_F(EventParticipantsTest, ASplitMovedToTheEdgeLeavesEachSideOnePixel) {
    TwEventParticipantsWindow& page = Event();
    const gui::SplitWindow split = page.GetSplitter().GetWindow();
    for (const int32_t dx : {-10000, 10000}) {
        SCOPED_TRACE(dx);
        ASSERT_TRUE(gui::test::MoveSplit(split, 0, dx));
        EXPECT_GE(split.GetItemSize(TwParticipantsBusySplitter::kListItem), 1);
        EXPECT_GE(split.GetItemSize(TwParticipantsBusySplitter::kBusyItem), 1);
    }
}

}  // namespace
