// Columns of a list browser: sorting by a title's column, the header's
// sort marks, and widths that are spread over the columns with AutoSize.
#include "client/browsers/TwListBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/options/TwBrowserConfig.h"
#include "client/options/TwEventBrowserConfig.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwLibraryServices.h"
#include "client/frame/TwMenuItemIdCounter.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/menu.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/browsers/list_browser_fixture.h"
#include "tests/client/session/browser_test_support.h"

using namespace browser_test;
using binding::UString;

namespace {

// Makes the handlers for resized and moved columns callable. The tests first change the box and
// then call the handler themselves.
class ColumnBrowser final : public TwListBrowser {
public:
    using TwListBrowser::TwListBrowser;
    using TwListBrowser::ColumnResized;
    using TwListBrowser::ColumnMoved;
};

// Asks for the state of a command by its URL, in the two steps a menu would take: find the
// dispatcher, then let it fill in the state.
TwCommandState StateOf(TwListBrowser& browser, const char16_t* url) {
    TwCommandState state;
    state.URL = UString(url);
    TwCommandDispatcher* dispatcher = browser.QueryColumnDispatch(state.URL);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The null check
    // below then keeps a missing dispatcher from being used, and the caller gets a default state.
    EXPECT_NE(dispatcher, nullptr);
    if (dispatcher != nullptr) dispatcher->GetState(state);
    return state;
}

// A state without a bool value counts as not checked, so a true result needs both a bool and its
// being set.
bool Checked(const TwCommandState& state) {
    bool checked = false;
    return ExtractBool(state.Value, checked) && checked;
}

// Does not look at Enabled, so the tests can run a disabled command and see that nothing changes.
// A URL without a dispatcher is passed over.
void Execute(TwListBrowser& browser, const char16_t* url) {
    if (TwCommandDispatcher* dispatcher = browser.QueryColumnDispatch(UString(url))) dispatcher->Execute(UString(url));
}

// Keeps the configuration, the list and the source ready but leaves the browser to each test,
// since the columns have to be in config_ before the browser is built.
class ListBrowserColumnsTest : public ListBrowserWindowTest {
protected:
    void SetUp() override {
        ListBrowserWindowTest::SetUp();
        AddThreeTasks(list_);
    }
    void TearDown() override {
        // The hook registry outlives a test, and the dialogs set in it capture local variables of
        // the test by reference. They are taken out so that no later test can call them.
        TwHookRegistry::Get().SetColumnsDialog(nullptr);
        TwHookRegistry::Get().SetGroupSortDialog(nullptr);
        browser_.reset();
        ListBrowserWindowTest::TearDown();
    }
    void AddColumn(const char16_t* field, double width, bool fixed = false) {
        AppendColumn(field, width, TwColumnDisplay::kEditText)->Fixed = fixed ? 1 : 0;
    }
    // Call it after the columns and AutoSize are set. The flags are 0, so these browsers have no
    // cell editing.
    ColumnBrowser& Browser() {
        browser_ = std::make_unique<ColumnBrowser>(top_, 0, 0, &source_, &config_);
        Place(*browser_);
        return *browser_;
    }
    // Hides the function of the same name in the base class, hence the qualified call. The ids
    // come in the order in which the columns are shown.
    std::vector<uint16_t> ColumnIds() const { return ListBrowserWindowTest::ColumnIds(browser_->GetBrowseBox()); }
    // Reads the configuration and not the header, so a test can compare the stored keys with the
    // sort marks separately.
    std::vector<std::pair<std::string, bool>> SortKeys() const {
        std::vector<std::pair<std::string, bool>> keys;
        for (uint16_t i = 0; i < config_.SortInfos.Count(); ++i) {
            keys.emplace_back(binding::Narrow(config_.SortInfos.At(i)->PropertyName), config_.SortInfos.At(i)->Ascending != 0);
        }
        return keys;
    }

    TestTaskList list_;
    TwValueListBrowserSource source_{&list_};
    std::unique_ptr<ColumnBrowser> browser_;
};

TEST_F(ListBrowserColumnsTest, SortingFlipsAndMarksTheHeader) {
    AddColumn(u"Title", 80);
    AddColumn(u"Uid", 40);
    AddColumn(u"Categories", 60);
    config_.Columns.At(2)->Sortable = 0;
    config_.AutoSize = 0;
    ColumnBrowser& browser = Browser();
    gui::BrowseBox& box = browser.GetBrowseBox();
    browser.SortByColumn(1);
    EXPECT_EQ(SortKeys(), (std::vector<std::pair<std::string, bool>>{{"Title", true}}));
    // Under the mask 0x3000, 0x2000 marks an ascending column and 0x1000 a descending one; 0 means
    // no mark.
    EXPECT_EQ(box.GetColumnBits(1) & 0x3000, 0x2000);
    EXPECT_EQ(RowTexts(*browser.GetRowModel()), (std::vector<std::string>{"A", "B", "C"}));
    browser.SortByColumn(1);
    EXPECT_EQ(box.GetColumnBits(1) & 0x3000, 0x1000);
    EXPECT_EQ(RowTexts(*browser.GetRowModel()), (std::vector<std::string>{"C", "B", "A"}));
    // Not sortable, or no column: nothing.
    browser.SortByColumn(3);
    // Column 3 is the one made unsortable above, 0 belongs to no entry and 9 is past the last.
    // Title must stay descending through all three calls.
    browser.SortByColumn(0);
    browser.SortByColumn(9);
    EXPECT_EQ(SortKeys(), (std::vector<std::pair<std::string, bool>>{{"Title", false}}));

    // Two keys: a third column becomes the first and the old second goes.
    config_.SortInfos = Keys({{u"Title", true}, {u"Categories", true}});
    // Column 2 is Uid, which is not among the keys yet. It goes to the front ascending, Title
    // moves to second place and Categories drops out, so there are still two keys.
    browser.SortByColumn(2);
    EXPECT_EQ(SortKeys(), (std::vector<std::pair<std::string, bool>>{{"Uid", true}, {"Title", true}}));
    // Title still sorts as the second key but loses its mark: the header shows only the first key.
    EXPECT_EQ(box.GetColumnBits(1) & 0x3000, 0);
    EXPECT_EQ(box.GetColumnBits(2) & 0x3000, 0x2000);
}

// Checks the two rules for sharing out a difference. Shrinking takes from each column in
// proportion to what it has above the minimum of 20; growing adds in proportion to the whole
// width. Fixed columns are left out of both.
TEST_F(ListBrowserColumnsTest, AutoSizeSpreadsByWidthAboveTheMinimum) {
    AddColumn(u"Title", 100);
    AddColumn(u"Uid", 60);
    AddColumn(u"Categories", 40, true);  // Fixed keeps its width
    AddColumn(u"Due", 20);               // at the minimum: gives nothing
    AddColumn(u"Uid", 50);
    config_.AutoSize = 1;
    ColumnBrowser& browser = Browser();
    // These are the exact doubles of the configuration. The box has whole pixels, which are
    // checked separately below.
    const auto widths = [&] {
        std::vector<double> out;
        for (uint16_t i = 0; i < config_.Columns.Count(); ++i) out.push_back(config_.Columns.At(i)->Width);
        return out;
    };
    // Building the browser with AutoSize has already spread the widths over the window, so they
    // are set back to round numbers for the sums below.
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        config_.Columns.At(i)->Width = std::vector<double>{100, 60, 40, 20, 50}[i];
    }
    // Shrinking by 30 from position 1: what is above 20 is 40 and 30 (sum 70).
    browser.DistributeColumnWidth(1, -30);
    // Uid goes from 60 to about 42.86 and the last column from 50 to about 37.14, together 30
    // less. Title lies before position 1 and keeps its 100.
    const std::vector<double> shrunk{100, 60 - 30.0 * 40 / 70, 40, 20, 50 - 30.0 * 30 / 70};
    EXPECT_EQ(widths(), shrunk);
    // The box gets the width cut to whole pixels, here 42 and 37, while the configuration keeps
    // the fraction.
    EXPECT_EQ(browser.GetBrowseBox().GetColumnWidth(2), static_cast<int32_t>(shrunk[1]));
    EXPECT_EQ(browser.GetBrowseBox().GetColumnWidth(5), static_cast<int32_t>(shrunk[4]));
    // Growing goes by whole widths.
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        config_.Columns.At(i)->Width = std::vector<double>{100, 60, 40, 20, 50}[i];
    }
    browser.DistributeColumnWidth(0, 23);
    // The widths that take part add up to 230 without the fixed 40, so 23 more is a tenth for
    // each: 110, 66, 22 and 55. The column at the minimum gives nothing but does gain.
    EXPECT_EQ(widths(), (std::vector<double>{100 + 23.0 * 100 / 230, 60 + 23.0 * 60 / 230, 40,
                                             20 + 23.0 * 20 / 230, 50 + 23.0 * 50 / 230}));
    // No column falls under the minimum.
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        config_.Columns.At(i)->Width = std::vector<double>{100, 21, 40, 20, 200}[i];
    }
    // From position 1 there is 1 above the minimum in the second column and 180 in the last. The
    // remaining 19 of the 200 cannot be taken from any column.
    browser.DistributeColumnWidth(1, -200);  // more than the 181 above the minimum
    EXPECT_EQ(config_.Columns.At(1)->Width, 20);
    EXPECT_EQ(config_.Columns.At(3)->Width, 20);
    EXPECT_EQ(config_.Columns.At(4)->Width, 20);
}

// The event list's own columns in a list as wide as a 640 x 480 window
// gives it: a box laid out too narrow first keeps the proportions, and each
// date column shows a whole date and time, not cut.
TEST_F(ListBrowserColumnsTest, DatesOfTheEventListFitANarrowWindow) {
    const TwEventBrowserConfig events;
    for (uint16_t i = 0; i < events.Columns.Count(); ++i) {
        const TwBrowserColumnConfig& column = *events.Columns.At(i);
        if (column.Hidden != 0 || column.Fixed != 0) continue;
        // All columns show Title, because only their widths and display types matter here.
        AppendColumn(u"Title", column.Width,
                     column.DisplayType == TwColumnDisplay::kDateTime ? TwColumnDisplay::kDateTime
                                                                       : TwColumnDisplay::kEditText);
    }
    config_.AutoSize = 1;
    ColumnBrowser& browser = Browser();
    gui::Window window = browser.GetBrowseBox().GetWindow();
    window.Show();
    // The order matters: 60 squeezes the columns first, and the layout at 415 has to get back to
    // the configured proportions from there.
    for (const int32_t width : {60, 415}) window.SetPosSize(0, 0, width, 200);
    // Day, month, hour, minute and second all have two digits, so the text has its full length.
    const tools::DateTime latest(tools::Date(2026, 12, 30), tools::Time(23, 59, 59, 0));
    int dates = 0;
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        if (config_.Columns.At(i)->DisplayType != TwColumnDisplay::kDateTime) continue;
        ++dates;
        const gui::Window& cell = browser.GetColumnEntries()[i].display;
        const int32_t width = browser.GetBrowseBox().GetColumnWidth(static_cast<uint16_t>(i + 1));
        // FitDateTimeText suits the text to the column width, so a text that fits is not enough;
        // the whole date has to be in it as well.
        const std::string text = TwListBrowser::FitDateTimeText(latest, cell, width);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find(gui::Settings::GetInternational().FormatDate(latest.GetDate(), false)), std::string::npos);
        EXPECT_LE(gui::OutputDevice(cell).GetTextSize(text).width + TwListBrowser::kCellTextMargin, width);
    }
    // Guards the loop above, which would pass without checking anything if no column had the date
    // and time type.
    EXPECT_EQ(dates, 2);
}

// Expects the 30 pixels gained by Title to be taken from Uid and Due by the shrinking rule, so
// that the columns still fill the window.
TEST_F(ListBrowserColumnsTest, WideningWithAutoSizeNarrowsTheColumnsToTheRight) {
    AddColumn(u"Title", 100);
    AddColumn(u"Uid", 60);
    AddColumn(u"Categories", 40, true);
    AddColumn(u"Due", 100);
    config_.AutoSize = 1;
    ColumnBrowser& browser = Browser();  // the widths now fill the window
    gui::BrowseBox& box = browser.GetBrowseBox();
    std::vector<double> before;
    for (uint16_t i = 0; i < 4; ++i) before.push_back(config_.Columns.At(i)->Width);
    // Stands for the user dragging the edge: the box has the new width first, and ColumnResized
    // then carries it into the configuration.
    box.SetColumnWidth(1, box.GetColumnWidth(1) + 30);
    const double widened = box.GetColumnWidth(1);
    browser.ColumnResized(1);
    EXPECT_NEAR(config_.Columns.At(0)->Width, widened, 1.0);  // what is left over is spread again
    // If Uid were 60 and Due 100 wide, the room would be 40 + 80 = 120, and of the 30 pixels Uid
    // would give 10 and Due 20.
    const double room = (before[1] - 20) + (before[3] - 20);  // Fixed Categories gives nothing
    const double given = before[0] - widened;                 // about -30
    EXPECT_NEAR(config_.Columns.At(1)->Width, before[1] + given * (before[1] - 20) / room, 1.0);
    EXPECT_EQ(config_.Columns.At(2)->Width, 40);
    EXPECT_NEAR(config_.Columns.At(3)->Width, before[3] + given * (before[3] - 20) / room, 1.0);
}

TEST_F(ListBrowserColumnsTest, WithoutAutoSizeOnlyTheResizedColumnChanges) {
    AddColumn(u"Title", 100);
    AddColumn(u"Uid", 60);
    config_.AutoSize = 0;
    ColumnBrowser& browser = Browser();
    gui::BrowseBox& box = browser.GetBrowseBox();
    box.SetColumnWidth(1, 130);
    browser.ColumnResized(1);
    EXPECT_EQ(config_.Columns.At(0)->Width, 130);
    EXPECT_EQ(config_.Columns.At(1)->Width, 60);
    // The width is raised to 20 in the configuration and also written back to the box, so the two
    // stay equal.
    box.SetColumnWidth(1, 5);  // below the minimum
    browser.ColumnResized(1);
    EXPECT_EQ(config_.Columns.At(0)->Width, 20);
    EXPECT_EQ(box.GetColumnWidth(1), 20);
    // The tree column and unknown ids touch no entry.
    browser.ColumnResized(TwListBrowser::kTreeColumn);
    // Only two columns exist, so 3 is the first id without an entry.
    browser.ColumnResized(3);
    EXPECT_EQ(config_.Columns.At(0)->Width, 20);
    EXPECT_EQ(config_.Columns.At(1)->Width, 60);
}

TEST_F(ListBrowserColumnsTest, ColumnMenuListsTitlesInOrderWithConsecutiveIds) {
    // Titles from string resources: "Name", "Closed", "Done".
    for (const uint16_t header : {617, 320, 315}) {
        AddColumn(u"Title", 50);
        // Sets the header of the column just appended. The cast is needed because subtracting 1
        // from a uint16_t gives an int.
        config_.Columns.At(static_cast<uint16_t>(config_.Columns.Count() - 1))->Header = header;
    }
    ColumnBrowser& browser = Browser();
    // Puts the counter at the end of its range, so the ids of this menu have to come from after
    // the restart: 5000, 5001 and 5002.
    TwMenuItemIdCounter::SetForTest(0xFFFE);  // the next id starts again at 5000
    const std::unique_ptr<gui::Menu> menu = browser.CreateColumnMenu();
    // Set before the ASSERT below, which would leave the test at once on a failure.
    TwMenuItemIdCounter::SetForTest(0xFFFF);
    ASSERT_EQ(menu->GetItemCount(), 3);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Closed", ".rox:tw/columnconfig?1"}, {"Done", ".rox:tw/columnconfig?2"}, {"Name", ".rox:tw/columnconfig?0"}};
    // The items are sorted by title, but each command carries the index of its entry in the
    // configuration. "Closed" comes first in the menu and still refers to entry 1.
    for (uint16_t pos = 0; pos < 3; ++pos) {
        const uint16_t id = menu->GetItemId(pos);
        EXPECT_EQ(id, 5000 + pos);
        EXPECT_EQ(menu->GetItemText(id), expected[pos].first);
        EXPECT_EQ(menu->GetItemCommand(id), expected[pos].second);
    }
}

TEST_F(ListBrowserColumnsTest, ColumnCommandsShowHideAndFlipAutoSize) {
    AddColumn(u"Title", 80);
    AddColumn(u"Uid", 40);
    config_.CreateField = u"Title";
    config_.AutoSize = 1;
    ColumnBrowser& browser = Browser();
    EXPECT_EQ(browser.QueryColumnDispatch(u".rox:tw/other"), nullptr);
    // The whole name has to match; starting with a known command is not enough.
    EXPECT_EQ(browser.QueryColumnDispatch(u".rox:tw/autocolumnsizex"), nullptr);

    EXPECT_TRUE(Checked(StateOf(browser, u".rox:tw/autocolumnsize")));
    Execute(browser, u".rox:tw/autocolumnsize");
    EXPECT_EQ(config_.AutoSize, 0);
    // The command has to switch the box to the other mode too, not only change the flag in the
    // configuration.
    EXPECT_EQ(browser.GetBrowseBox().GetMode(), TwListBrowser::kModeOwnWidths);
    EXPECT_FALSE(Checked(StateOf(browser, u".rox:tw/autocolumnsize")));

    // The CreateField column stays, and a number past the entries is disabled.
    TwCommandState state = StateOf(browser, u".rox:tw/columnconfig?0");
    EXPECT_FALSE(state.Enabled);
    EXPECT_TRUE(Checked(state));
    // Run although it is disabled, to see that Execute checks the rule itself and does not rely on
    // the menu.
    Execute(browser, u".rox:tw/columnconfig?0");
    EXPECT_EQ(config_.Columns.At(0)->Hidden, 0);
    EXPECT_FALSE(StateOf(browser, u".rox:tw/columnconfig?99").Enabled);
    Execute(browser, u".rox:tw/columnconfig?99");
    // A command without a number must not be read as entry 0 or any other entry.
    EXPECT_FALSE(StateOf(browser, u".rox:tw/columnconfig?").Enabled);

    state = StateOf(browser, u".rox:tw/columnconfig?1");
    EXPECT_TRUE(state.Enabled);
    EXPECT_TRUE(Checked(state));
    // The same command hides a shown column and shows a hidden one, so the second run below brings
    // Uid back.
    Execute(browser, u".rox:tw/columnconfig?1");
    EXPECT_EQ(config_.Columns.At(1)->Hidden, 1);
    EXPECT_EQ(ColumnIds(), (std::vector<uint16_t>{1}));
    EXPECT_FALSE(Checked(StateOf(browser, u".rox:tw/columnconfig?1")));
    Execute(browser, u".rox:tw/columnconfig?1");
    // Uid returns with its old id 2: ids follow the entries, not the number of visible columns.
    EXPECT_EQ(ColumnIds(), (std::vector<uint16_t>{1, 2}));

    // No context column: hiding is disabled and does nothing.
    EXPECT_FALSE(StateOf(browser, u".rox:tw/hidecolumn").Enabled);
    Execute(browser, u".rox:tw/hidecolumn");
    EXPECT_EQ(ColumnIds(), (std::vector<uint16_t>{1, 2}));
}

TEST_F(ListBrowserColumnsTest, AMovedColumnKeepsItsPlace) {
    AddColumn(u"Title", 80);
    AddColumn(u"Uid", 40);
    AddColumn(u"Categories", 60);
    ColumnBrowser& browser = Browser();
    browser.GetBrowseBox().MoveColumn(3, 0);
    browser.ColumnMoved(3);
    // Builds the columns anew from the configuration. The order 3, 1, 2 can outlast this only if
    // ColumnMoved has stored it there; the moved column also keeps its id.
    browser.Reinitialise();
    EXPECT_EQ(ColumnIds(), (std::vector<uint16_t>{3, 1, 2}));
}

TEST_F(ListBrowserColumnsTest, DialogsChangeTheConfigurationThroughACopy) {
    AddColumn(u"Title", 80);
    AddColumn(u"Uid", 40);
    ColumnBrowser& browser = Browser();
    // Without the dialogs installed the commands are disabled.
    EXPECT_FALSE(StateOf(browser, u".rox:tw/browsercolumns").Enabled);
    EXPECT_FALSE(StateOf(browser, u".rox:tw/browsersort").Enabled);
    Execute(browser, u".rox:tw/browsersort");

    std::vector<uint16_t> modes;
    TwHookRegistry::Get().SetGroupSortDialog(
        [&](const gui::Window&, uint16_t mode, TwBrowserConfig& copy, const TwResourcePairTable*) {
            modes.push_back(mode);
            // Mode 0 is the sort command and 1 the group command, so only sorting changes its
            // copy. The return value is 1 in both cases, which leaves the unchanged copy as the
            // only difference.
            if (mode == 0) copy.SortInfos = Keys({{u"Title", false}});
            return 1;
        });
    EXPECT_TRUE(StateOf(browser, u".rox:tw/browsersort").Enabled);
    // An unchanged copy leaves the browser as it was.
    const gui::Window before = browser.GetColumnEntries()[0].display;
    Execute(browser, u".rox:tw/browsergroup");
    // The same display window is still in place, which shows that the columns were not built
    // again.
    EXPECT_TRUE(before == browser.GetColumnEntries()[0].display);
    Execute(browser, u".rox:tw/browsersort");
    // One entry for each dialog run, group and then sort. The sort command executed before the
    // dialog was installed has left none.
    EXPECT_EQ(modes, (std::vector<uint16_t>{1, 0}));
    EXPECT_EQ(SortKeys(), (std::vector<std::pair<std::string, bool>>{{"Title", false}}));
    // The stored key alone would not show that the rows were sorted again, so their order is
    // checked too.
    EXPECT_EQ(RowTexts(*browser.GetRowModel()), (std::vector<std::string>{"C", "B", "A"}));

    int columnsRuns = 0;
    TwHookRegistry::Get().SetColumnsDialog([&](const gui::Window&, TwBrowserConfig& copy, const TwResourcePairTable*) {
        ++columnsRuns;
        // Entry 1 is Uid. Hiding it in the copy has to take column 2 out of the box, not only
        // change the configuration.
        copy.Columns.At(1)->Hidden = 1;
        return 1;
    });
    Execute(browser, u".rox:tw/browsercolumns");
    EXPECT_EQ(columnsRuns, 1);
    EXPECT_EQ(ColumnIds(), (std::vector<uint16_t>{1}));
}

}  // namespace
