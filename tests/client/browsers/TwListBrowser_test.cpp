// The list browser base over a value-list source: columns from the
// configuration (positions, hidden entries, the tree column), the mode
// word, the row height, the rows that follow the row model, resizes that
// happen only for a new size, context menus after the request, and the
// display text of a value.
#include "client/browsers/TwListBrowser.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/client/browsers/list_browser_fixture.h"
#include "tests/client/session/browser_test_support.h"
#include "client/session/TwValueListBrowserSource.h"
#include "client/options/TwBrowserConfig.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyName.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"

using namespace browser_test;
using binding::UString;

namespace {

// Counts and records what the base class calls. Resize still runs the base version after counting,
// while the menu and visible-row overrides just store their arguments, so no real menu opens in a
// test.
class TestBrowser final : public TwListBrowser {
public:
    using TwListBrowser::TwListBrowser;
    void Resize() override {
        ++resizes;
        TwListBrowser::Resize();
    }
    bool ShowContextMenu(const TwBrowserContextMenuRecord& record) override {
        menus.push_back(record);
        return true;
    }
    void VisibleRows(int32_t top, int32_t count) override {
        visibleTop = top;
        visibleCount = count;
    }
    int resizes = 0;
    std::vector<TwBrowserContextMenuRecord> menus;
    // Starts at -1 so that a report of top row 0 can be told from no report.
    int32_t visibleTop = -1;
    int32_t visibleCount = -1;
};

class ListBrowserTest : public ListBrowserWindowTest {
protected:
    void SetUp() override {
        ListBrowserWindowTest::SetUp();
        AddThreeTasks(list_, u"a");
        config_.AutoSize = 1;
    }
    // The browser was built on top_ and on pointers to source_ and config_, so it goes before the
    // base fixture takes its turn.
    void TearDown() override {
        browser_.reset();
        ListBrowserWindowTest::TearDown();
    }
    // The order of these calls fixes the column ids: the first entry appended is column 1, the
    // second column 2, whatever their positions. Call it before Browser(), or follow it with
    // Reinitialise, as the browser takes its columns from config_ then.
    void AddColumn(const char16_t* field, uint16_t position, double width, bool hidden = false) {
        TwBrowserColumnConfig* column = config_.Columns.Append();
        column->Field = UString(field);
        column->Position = position;
        column->Width = width;
        column->Hidden = hidden ? 1 : 0;
    }
    // A second call builds the new browser while the old one still exists, then destroys the old
    // one in the assignment. References from an earlier call dangle after that.
    TestBrowser& Browser(uint16_t flags = 0) {
        browser_ = std::make_unique<TestBrowser>(top_, 0, flags, &source_, &config_);
        Place(*browser_);
        return *browser_;
    }
    std::vector<uint16_t> ColumnIds() const { return ListBrowserWindowTest::ColumnIds(browser_->GetBrowseBox()); }

    TestTaskList list_;
    TwValueListBrowserSource source_{&list_};
    std::unique_ptr<TestBrowser> browser_;
};

TEST_F(ListBrowserTest, ColumnsFollowPositionsInListOrder) {
    config_.AutoSize = 0;  // the widths as configured, not spread over the window
    AddColumn(u"Title", 1, 80.7);
    AddColumn(u"Uid", 0, 40);
    AddColumn(u"Categories", 1, 60);
    AddColumn(u"Due", 9, 50);  // a position past the entries shows nowhere
    TestBrowser& browser = Browser();
    // Uid (id 2) has position 0 and comes first. Title (1) and Categories (3) share position 1 and
    // keep their order in the list. Due would be id 4 and is absent.
    EXPECT_EQ(ColumnIds(), (std::vector<uint16_t>{2, 1, 3}));
    // The configured 80.7 loses its fraction; it is not rounded up to 81.
    EXPECT_EQ(browser.GetBrowseBox().GetColumnWidth(1), 80);
    // The entries keep all four configured columns, shown or not, in configuration order, so entry
    // n belongs to column id n + 1.
    ASSERT_EQ(browser.GetColumnEntries().size(), 4u);
    EXPECT_EQ(browser.GetColumnEntries()[0].propertyHandle, TestTask::Class()->FindProperty(u"Title"));
    EXPECT_EQ(browser.GetColumnEntries()[3].propertyHandle, TestTask::Class()->FindProperty(u"Due"));
}

TEST_F(ListBrowserTest, AllHiddenWithGroupingLeavesTheTreeColumn) {
    AddColumn(u"Title", 0, 80, true);
    AddColumn(u"Uid", 1, 40, true);
    config_.ThreadInfos = Keys({{u"Categories", true}});
    TestBrowser& browser = Browser();
    EXPECT_EQ(ColumnIds(), (std::vector<uint16_t>{TwListBrowser::kTreeColumn}));
    EXPECT_EQ(browser.GetBrowseBox().GetColumnWidth(TwListBrowser::kTreeColumn), 20);
    EXPECT_EQ(browser.GetBrowseBox().GetRowCount(), 2);  // the two closed groups

    // Without grouping there is no tree column either, so the box has no columns at all, yet it
    // still counts the three tasks as rows.
    config_.ThreadInfos = TwSortInfxList();
    browser.Reinitialise();
    EXPECT_TRUE(ColumnIds().empty());
    EXPECT_EQ(browser.GetBrowseBox().GetRowCount(), 3);
}

TEST_F(ListBrowserTest, ModeWordFollowsAutoSize) {
    AddColumn(u"Title", 0, 80);
    EXPECT_EQ(Browser().GetBrowseBox().GetMode(), TwListBrowser::kModeAutoSize);
    // Pins the constant to its number, so that a change to the constant alone cannot pass
    // unnoticed. The word below differs from it in two bits: 0x400 is set here, 0x2000 there.
    EXPECT_EQ(TwListBrowser::kModeAutoSize, 0x61635u);
    config_.AutoSize = 0;
    EXPECT_EQ(Browser().GetBrowseBox().GetMode(), 0x63235u);
}

TEST_F(ListBrowserTest, RowsAreThreePixelsHigherAndImagesLoad) {
    // The least an owner must implement to get a bare box on the same window. Its default row
    // height is the yardstick, so the test needs no fixed pixel number.
    struct Plain final : gui::BrowseBoxOwner {
        bool SeekRow(int32_t) override { return true; }
        void PaintField(gui::OutputDevice&, const gui::Rect&, uint16_t) override {}
    } owner;
    const gui::BrowseBox plain(top_, 0, owner);
    AddColumn(u"Title", 0, 80);
    TestBrowser& browser = Browser(TwListBrowser::kFlagNewEntries);
    EXPECT_EQ(browser.GetBrowseBox().GetDataRowHeight(), plain.GetDataRowHeight() + 3);
    EXPECT_TRUE(browser.GetBrowseBox().IsNewEntryMode());
    EXPECT_NE(browser.GetBrowseBox().GetHeaderBar(), nullptr);
    EXPECT_FALSE(browser.GetCollapsedImage().IsEmpty());
    EXPECT_FALSE(browser.GetExpandedImage().IsEmpty());
    // This call replaces the browser, so the reference above must not be used from here on.
    EXPECT_EQ(Browser(TwListBrowser::kFlagNoHeaderBar).GetBrowseBox().GetHeaderBar(), nullptr);
}

TEST_F(ListBrowserTest, ResetEmptiesTheBoxUntilRowsCome) {
    AddColumn(u"Title", 0, 80);
    TestBrowser& browser = Browser();
    gui::BrowseBox& box = browser.GetBrowseBox();
    ASSERT_EQ(box.GetRowCount(), 3);
    // Announcing a reset drops the rows at once and reports the visible range from the top. The
    // reload notice that follows does not bring them back; they return when sorting and grouping
    // have been applied.
    browser.GetRowModel()->SourceChanged(0, 0, TwBrowserChange::kResetting);
    EXPECT_EQ(box.GetRowCount(), 0);
    EXPECT_EQ(browser.visibleTop, 0);
    EXPECT_GT(browser.visibleCount, 0);
    browser.GetRowModel()->SourceChanged(0, 0, TwBrowserChange::kReloaded);
    EXPECT_EQ(box.GetRowCount(), 0);
    browser.GetRowModel()->ApplySortAndGrouping();
    EXPECT_EQ(box.GetRowCount(), 3);

    // Rows that come and go one by one reach the box too.
    TestTask added;
    added.Uid = u"4";
    added.Title = u"D";
    browser.InsertRow(added, TwPropertyNameList());
    EXPECT_EQ(box.GetRowCount(), 4);
    browser.RemoveRow(0);
    EXPECT_EQ(box.GetRowCount(), 3);
    // Both changes went to the browser's rows alone: the added task never entered list_, and
    // removing row 0 took nothing out of it.
    EXPECT_EQ(list_.Count(), 3);
}

TEST_F(ListBrowserTest, OnlyANewSizeResizes) {
    AddColumn(u"Title", 0, 80);
    TestBrowser& browser = Browser();
    // Building and placing the browser may already have resized it, so the test counts from here.
    const int before = browser.resizes;
    browser.WindowResized();
    EXPECT_EQ(browser.resizes, before);
    gui::Window window = browser.GetBrowseBox().GetWindow();
    window.SetPosSize(0, 0, 300, 150);
    EXPECT_EQ(browser.resizes, before + 1);
    // The size is still the 300 by 150 handled a moment ago, so a repeated notice does nothing.
    browser.WindowResized();
    EXPECT_EQ(browser.resizes, before + 1);
}

TEST_F(ListBrowserTest, ContextMenuRunsAfterTheRequest) {
    AddColumn(u"Title", 0, 80);
    TestBrowser& browser = Browser();
    browser.RequestContextMenu({5, 6, false, true});
    EXPECT_TRUE(browser.menus.empty());
    // The menu comes through the event loop, after the request has returned, so the loop has to
    // run before anything is recorded.
    gui::Application::RunUntil([&] { return !browser.menus.empty(); });
    ASSERT_EQ(browser.menus.size(), 1u);
    EXPECT_EQ(browser.menus[0].x, 5);
    EXPECT_TRUE(browser.menus[0].onCell);
}

TEST_F(ListBrowserTest, CellsOfItemRowsInConfiguredColumnsAreEditable) {
    AddColumn(u"Title", 0, 80);
    AddColumn(u"Uid", 1, 40);
    config_.ThreadInfos = Keys({{u"Categories", true}});
    TestBrowser& browser = Browser();
    browser.GetRowModel()->ToggleGroup(0, true);  // [a] B C [b]
    ASSERT_EQ(browser.GetBrowseBox().GetRowCount(), 4);
    // Row 0 is the heading of group a, so it has no cell to edit. Below, column 0 is no configured
    // entry, column 3 lies past the two configured ones, and row 4 lies past the last row.
    EXPECT_FALSE(browser.IsCellEditable(0, 1));
    EXPECT_TRUE(browser.IsCellEditable(1, 1));
    EXPECT_TRUE(browser.IsCellEditable(2, 2));
    EXPECT_FALSE(browser.IsCellEditable(2, 0));
    EXPECT_FALSE(browser.IsCellEditable(2, 3));
    EXPECT_FALSE(browser.IsCellEditable(4, 1));
    EXPECT_EQ(config_.OpenGroups.Count(), 1);  // the configuration remembers
}

TEST_F(ListBrowserTest, ValueTextsAreDisplayTexts) {
    AddColumn(u"Title", 0, 80);
    TestBrowser& browser = Browser();
    TwValueHolder value;
    InsertUString(value, u"Plain text");
    UString text;
    browser.GetValueText(text, u"Title", value);
    EXPECT_EQ(text, UString(u"Plain text"));
}

TEST_F(ListBrowserTest, WindowOffsetsAddUpToTheAncestor) {
    AddColumn(u"Title", 0, 80);
    TestBrowser& browser = Browser();
    gui::Window window = browser.GetBrowseBox().GetWindow();
    window.SetPosSize(7, 9, 400, 200);
    // Fetched after the box was placed, so its position belongs to the new layout. With the data
    // window at (0, 20), say, the point (1, 1) would end at (8, 30).
    const gui::Window data = browser.GetBrowseBox().GetDataWindow();
    gui::Point point{1, 1};
    TwListBrowser::AddWindowOffsets(top_, data, point);
    EXPECT_EQ(point.x, 1 + 7 + data.GetPos().x);
    EXPECT_EQ(point.y, 1 + 9 + data.GetPos().y);
}

}  // namespace
