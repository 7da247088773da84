// Input of a list browser: keys on group rows and on editable cells, the
// frame's copy key, clicks that edit and then open, the header's click to
// sort and double click to fit, the expander, and context menus on the
// header and on cells.
#include "client/browsers/TwListBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/browsers/TwBrowserHeaderBar.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/application.h"
#include "platform/gui/check_box.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "tests/client/browsers/list_browser_fixture.h"
#include "tests/client/session/browser_test_support.h"

using namespace browser_test;
using binding::UString;

namespace {

// Exposes DataEvent so that tests can send an event straight to the browser, and replaces the
// open, menu and drop hooks with ones that record each call. The overrides do not call the base
// class, so the tests compare these vectors instead of looking for real frames or menus.
class InputBrowser final : public TwListBrowser {
public:
    using TwListBrowser::TwListBrowser;
    using TwListBrowser::DataEvent;
    void OpenRow(uint16_t row, const UString& frame) override { opened.emplace_back(row, binding::Narrow(frame)); }
    bool ShowContextMenu(const TwBrowserContextMenuRecord& record) override {
        menus.push_back(record);
        return true;
    }
    // Takes copies only, and records where each drag and drop was.
    bool QueryDrop(gui::DropEvent& event) override {
        // Recorded before the action is judged, so a refused drag shows up here too. An empty
        // vector therefore means the browser was not asked at all.
        queried.push_back(event.GetPosition());
        return event.GetAction() == gui::kDropCopy;
    }
    bool ExecuteDrop(gui::DropEvent& event) override {
        // Recorded before the answer as well: a size that stays the same proves ExecuteDrop was
        // not called, not merely that it refused.
        dropped.push_back(event.GetPosition());
        return event.GetAction() == gui::kDropCopy;
    }
    std::vector<gui::Point> queried;
    std::vector<gui::Point> dropped;
    std::vector<std::pair<uint16_t, std::string>> opened;
    std::vector<TwBrowserContextMenuRecord> menus;
};

// Records the keys that reach the frame around the browser.
class KeyRecorder final : public gui::WindowHandler {
public:
    // Returns false for everything, so the recorder only watches. It stores the whole key code,
    // modifier bits included, but not the character.
    bool OnEvent(const gui::Event& event) override {
        if (event.kind == gui::EventKind::kKeyInput) keys.push_back(event.key.code);
        return false;
    }
    std::vector<uint16_t> keys;
};

// The ids follow the AppendColumn calls in SetUp and start at 1. Positions start at 0, so Uid has
// id 3 but is Columns.At(2) and edit column kUidId - 1.
enum Column : uint16_t { kTitleId = 1, kDueId = 2, kUidId = 3 };

// SetUp prepares the list, the columns and the configuration but does not build the browser. Each
// test first makes its own changes to config_ and list_, then calls Browser().
class ListBrowserInputTest : public ListBrowserWindowTest {
protected:
    void SetUp() override {
        ListBrowserWindowTest::SetUp();
        top_.SetHandler(&frameKeys_);
        AddThreeTasks(list_);
        AppendColumn(u"Title", 80);
        AppendColumn(u"Due", 80, TwColumnDisplay::kCheck);
        AppendColumn(u"Uid", 80);
        config_.CreateField = u"Title";
        config_.AutoSize = 0;
    }
    void TearDown() override {
        // The browser was built on top_, source_ and config_, so it must go before the base class
        // takes down its window and state.
        browser_.reset();
        ListBrowserWindowTest::TearDown();
    }
    // Call this once the test's configuration is complete, and before Data, Center or Key, which
    // dereference browser_ without a check. The reference stays good until browser_ is reset in
    // TearDown.
    InputBrowser& Browser() {
        browser_ = std::make_unique<InputBrowser>(top_, 0, TwListBrowser::kFlagCellEditing, &source_, &config_);
        Place(*browser_, 400, true);
        return *browser_;
    }
    gui::Window Data() { return browser_->GetBrowseBox().GetDataWindow(); }
    // The middle of a cell in the data window's pixels, so that a click there hits the cell
    // whatever its width or border.
    gui::Point Center(int32_t row, uint16_t id) {
        const gui::Rect rect = browser_->GetBrowseBox().GetFieldRect(row, id);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    // A character of 0 stands for a key that types nothing, such as Return or an arrow. Whether a
    // key can start an edit depends on this argument.
    void Key(uint16_t code, char32_t character = 0) { gui::test::SendKey(Data(), code, character); }
    // Lets the GUI loop run for milliseconds.
    static void Wait(uint32_t milliseconds) {
        // The handler captures done by reference. That is sound because RunUntil returns only
        // after the handler has set it, while both locals still exist. Other timers and queued
        // jobs run in the meantime, which is what a test needs to show that something does not
        // happen.
        bool done = false;
        gui::Timer timer;
        timer.SetTimeout(milliseconds);
        timer.SetHandler([&] { done = true; });
        timer.Start();
        gui::Application::RunUntil([&] { return done; });
    }

    KeyRecorder frameKeys_;
    TestTaskList list_;
    // Takes the address of list_, so it must be declared after it. Members are destroyed in
    // reverse order, which takes browser_ first, then source_, then list_.
    TwValueListBrowserSource source_{&list_};
    std::unique_ptr<InputBrowser> browser_;
};

TEST_F(ListBrowserInputTest, KeysOpenAndCloseGroups) {
    config_.ThreadInfos = Keys({{u"Categories", true}});
    InputBrowser& browser = Browser();
    TwBrowserRowModel& model = *browser.GetRowModel();
    ASSERT_EQ(model.GetRowCount(), 2);  // [a] [b], closed
    gui::test::MoveFocus(Data());
    // Row 1 is the closed group b with two items, so opening it takes the row count from 2 to 4.
    ASSERT_TRUE(browser.GetBrowseBox().GoToRow(1));
    struct Case {
        const char* name;
        uint16_t key;
        char32_t character;
        uint16_t rows;  // afterwards
    };
    // The cases are one sequence, each starting from the state the one before left behind. '+' on
    // the open group must leave 4 rows and '-' on the closed one 2, which shows that these keys
    // set a state where Return toggles it. Reordering the entries breaks the expected counts.
    const std::vector<Case> cases{
        {"Return opens", gui::kKeyReturn, 0, 4},        {"'+' on an open group", gui::kKeyAdd, U'+', 4},
        {"Return closes", gui::kKeyReturn, 0, 2},       {"'-' on a closed group", gui::kKeySubtract, U'-', 2},
        {"'+' opens", gui::kKeyAdd, U'+', 4},           {"'-' closes", gui::kKeySubtract, U'-', 2},
        {"Right opens", gui::kKeyRight, 0, 4},          {"Left closes", gui::kKeyLeft, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Key(c.key, c.character);
        EXPECT_EQ(model.GetRowCount(), c.rows);
        // The items open below their group, so the cursor must stay on row 1 whether the group is
        // open or closed.
        EXPECT_EQ(browser.GetBrowseBox().GetCurRow(), 1);
    }
}

TEST_F(ListBrowserInputTest, ALetterStartsAnEditThatEscapeDrops) {
    InputBrowser& browser = Browser();
    gui::test::MoveFocus(Data());
    ASSERT_TRUE(browser.GetBrowseBox().GoToRow(0));
    ASSERT_TRUE(browser.GetBrowseBox().GoToColumnId(kTitleId));
    Key(gui::kKeyEscape);  // no character: no edit
    Key(gui::kKeyF1);
    EXPECT_TRUE(browser.GetCellEditor().IsEmpty());
    // Letter keys count up from kKeyA, so 23 is x. The letter is added to the cell's text instead
    // of replacing it: "B" becomes "Bx".
    Key(gui::kKeyA + 23, U'x');
    gui::Window editor = browser.GetCellEditor();
    ASSERT_FALSE(editor.IsEmpty());
    EXPECT_EQ(editor.GetText(), "Bx");
    EXPECT_TRUE(editor.HasFocus());
    // Sent to the editor, which has the focus by now. It closes the edit without writing to the
    // task, and it must not reach the frame: the recorder would then hold a third key.
    gui::test::SendKey(editor, gui::kKeyEscape);
    EXPECT_TRUE(browser.GetCellEditor().IsEmpty());
    EXPECT_EQ(list_.At(0)->Title, UString(u"B"));
    // Escape and F1 on the list went on to the frame; the typed letter did not.
    EXPECT_EQ(frameKeys_.keys, (std::vector<uint16_t>{gui::kKeyEscape, gui::kKeyF1}));
}

TEST_F(ListBrowserInputTest, SpaceTogglesACheckBoxAtOnce) {
    InputBrowser& browser = Browser();
    gui::test::MoveFocus(Data());
    ASSERT_TRUE(browser.GetBrowseBox().GoToRow(0));
    ASSERT_TRUE(browser.GetBrowseBox().GoToColumnId(kDueId));
    Key(gui::kKeySpace, U' ');
    // The editor is still open here, yet the task already has its date. The toggle is written at
    // once and does not wait for the focus to leave.
    ASSERT_FALSE(browser.GetCellEditor().IsEmpty());
    EXPECT_TRUE(gui::CheckBox::From(browser.GetCellEditor()).IsChecked());
    ASSERT_TRUE(list_.At(0)->Due.IsSet());
    EXPECT_EQ(*list_.At(0)->Due.Get(), tools::Date::Today());
}

TEST_F(ListBrowserInputTest, ALetterOnASetCheckBoxThenLeavingChangesNothing) {
    // Set before the browser is built, so the check box starts out checked and the date differs
    // from the one a toggle would write.
    list_.At(0)->Due.Set(tools::Date(2020, 2, 2));
    InputBrowser& browser = Browser();
    int changes = 0;
    struct Counter final : TwBrowserRowModelListener {
        explicit Counter(int& n) : count(n) {}
        void RowsChanged(uint16_t, uint16_t, uint16_t kind) override {
            // Only changes to existing rows count. Notices of other kinds, such as rows coming or
            // going, would blur the check.
            if (kind == TwBrowserChange::kChanged) ++count;
        }
        int& count;
    } counter(changes);
    browser.GetRowModel()->AddListener(&counter);
    gui::test::MoveFocus(Data());
    ASSERT_TRUE(browser.GetBrowseBox().GoToRow(0));
    ASSERT_TRUE(browser.GetBrowseBox().GoToColumnId(kDueId));
    // Key 16 after A is q. It opens the check box editor as a letter does in a text cell, but
    // unlike the space key it does not toggle the box.
    Key(gui::kKeyA + 16, U'q');
    ASSERT_FALSE(browser.GetCellEditor().IsEmpty());
    // Taking the focus back from the editor ends the edit. Since the box was not touched, nothing
    // may be written: the old date stays and the listener hears of no change.
    gui::test::MoveFocus(Data());
    EXPECT_TRUE(browser.GetCellEditor().IsEmpty());
    EXPECT_EQ(*list_.At(0)->Due.Get(), tools::Date(2020, 2, 2));
    EXPECT_EQ(changes, 0);
}

TEST_F(ListBrowserInputTest, CopyGoesToTheFrameAPlainLetterEdits) {
    InputBrowser& browser = Browser();
    gui::test::MoveFocus(Data());
    ASSERT_TRUE(browser.GetBrowseBox().GoToRow(0));
    ASSERT_TRUE(browser.GetBrowseBox().GoToColumnId(kUidId));
    // Control+C comes without a character, so it starts no edit and travels on to the frame with
    // the modifier bit still in its code.
    Key((gui::kKeyA + 2) | gui::kModControl);
    EXPECT_TRUE(browser.GetCellEditor().IsEmpty());
    EXPECT_EQ(frameKeys_.keys, (std::vector<uint16_t>{(gui::kKeyA + 2) | gui::kModControl}));
    Key(gui::kKeyA + 2, U'c');
    ASSERT_FALSE(browser.GetCellEditor().IsEmpty());
    EXPECT_EQ(browser.GetEditColumn(), kUidId - 1);
    // Still the one key from before: the browser used up the plain c for the edit and did not pass
    // it on.
    EXPECT_EQ(frameKeys_.keys.size(), 1u);
}

TEST_F(ListBrowserInputTest, TwoQuickClicksEditThenOpen) {
    InputBrowser& browser = Browser();
    const gui::Point at = Center(1, kTitleId);
    gui::test::SendMouse(Data(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
    gui::test::SendMouse(Data(), gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
    // The first click has put an editor over the cell, so a second click at the same spot lands in
    // the editor and not in the data window.
    gui::Window editor = browser.GetCellEditor();
    ASSERT_FALSE(editor.IsEmpty());
    EXPECT_EQ(browser.GetEditRow(), 1);
    EXPECT_TRUE(browser.opened.empty());
    // Moves the point from the data window's pixels into the editor's by taking off the editor's
    // position.
    const gui::Point inEditor{at.x - editor.GetPos().x, at.y - editor.GetPos().y};
    // No click count is passed, unlike in the header's double click further down, so the opening
    // does not rest on an event marked as double.
    gui::test::SendMouse(editor, gui::EventKind::kMouseButtonDown, inEditor, gui::kMouseLeft);
    EXPECT_EQ(browser.opened, (std::vector<std::pair<uint16_t, std::string>>{{1, "beamer"}}));
}

TEST_F(ListBrowserInputTest, HeaderClickSortsLaterDoubleClickFits) {
    list_.At(1)->Title = u"A rather longer title";
    InputBrowser& browser = Browser();
    gui::HeaderBar& bar = browser.GetHeaderBar()->GetBar();
    const gui::Rect title = bar.GetItemRect(kTitleId);
    const gui::Point at{title.left + 10, (title.top + title.bottom) / 2};
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
    EXPECT_EQ(config_.SortInfos.Count(), 0);  // not before the double-click time
    // A single click sorts only once it can no longer become a double click, so the loop has to
    // run until the entry appears.
    gui::Application::RunUntil([&] { return config_.SortInfos.Count() == 1; });
    EXPECT_EQ(config_.SortInfos.At(0)->Ascending, 1);
    // Within the mask 0x3000 the header item shows 0x2000 while Ascending is 1 and 0x1000 while it
    // is 0.
    EXPECT_EQ(bar.GetItemBits(kTitleId) & 0x3000, 0x2000);
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
    // Another click on the same column flips the existing entry instead of adding one, so the test
    // watches entry 0 and not the count.
    gui::Application::RunUntil([&] { return config_.SortInfos.At(0)->Ascending == 0; });
    EXPECT_EQ(bar.GetItemBits(kTitleId) & 0x3000, 0x1000);

    // A double click fits the widest text and does not sort.
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
    // The count of 2 marks the second press as a double click. It comes while the first click is
    // still waiting to sort, and has to call that sort off.
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft, 2);
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
    // Waits 100 ms past the double-click time. A sort left pending would have run by then and
    // flipped Ascending back to 1; without the wait the next check would prove nothing.
    Wait(gui::Settings::GetStyle().doubleClickTime + 100);
    EXPECT_EQ(config_.SortInfos.At(0)->Ascending, 0);
    const gui::OutputDevice device(browser.GetColumnEntries()[0].display);
    // The margin and a pixel for the rounding of the text's width.
    const int32_t widest = device.GetTextSize("A rather longer title").width + 7;
    EXPECT_EQ(browser.GetBrowseBox().GetColumnWidth(kTitleId), widest);
    // The fitted width must also reach the configuration, not just the box on the screen.
    EXPECT_EQ(config_.Columns.At(0)->Width, widest);
}

TEST_F(ListBrowserInputTest, DropsOnTheHeaderBarReachTheDataWindowInItsPixels) {
    InputBrowser& browser = Browser();
    const gui::Window header = browser.GetHeaderBar()->GetBar().GetWindow();
    const gui::DropData text{{gui::DropEntry{gui::kFormatText, "Lunch", {}}}, {}};
    // Not a drop target below: the bar takes nothing either.
    EXPECT_FALSE(gui::test::DropOn(header, {30, 4}, text, gui::kDropCopy, gui::kDropCopy).accepted);
    EXPECT_TRUE(browser.queried.empty());

    gui::Window data = Data();
    // The bar has no setting of its own here: the same drop that was refused above is accepted
    // once the data window is a drop target.
    data.SetDropTarget(true);
    // Added to a point in the bar, this gives the same spot in the data window's pixels. If the
    // bar stood 20 pixels above the data window, y = 4 would become -16, so the browser has to
    // cope with negative positions.
    const gui::Point offset{header.GetPos().x - data.GetPos().x, header.GetPos().y - data.GetPos().y};
    ASSERT_LT(offset.y, 0);  // the bar stands above the data window
    const gui::test::DropOutcome copied = gui::test::DropOn(header, {30, 4}, text, gui::kDropCopy, gui::kDropCopy);
    EXPECT_TRUE(copied.accepted);
    EXPECT_TRUE(copied.dropped);
    ASSERT_FALSE(browser.queried.empty());
    // Compares the last query, as one drag may ask more than once.
    EXPECT_EQ(browser.queried.back(), (gui::Point{30 + offset.x, 4 + offset.y}));
    ASSERT_EQ(browser.dropped.size(), 1u);
    EXPECT_EQ(browser.dropped[0], (gui::Point{30 + offset.x, 4 + offset.y}));
    // The data window's refusal is the bar's.
    const gui::test::DropOutcome moved = gui::test::DropOn(header, {30, 4}, text, gui::kDropMove, gui::kDropMove, true);
    EXPECT_FALSE(moved.dropped);
    EXPECT_EQ(browser.dropped.size(), 1u);
}

TEST_F(ListBrowserInputTest, ExpanderClickTogglesItsGroup) {
    config_.ThreadInfos = Keys({{u"Categories", true}});
    InputBrowser& browser = Browser();
    const gui::Rect tree = browser.GetBrowseBox().GetFieldRect(0, TwListBrowser::kTreeColumn);
    ASSERT_FALSE(tree.IsEmpty());
    const gui::Point center{(tree.left + tree.right) / 2, (tree.top + tree.bottom) / 2};
    // The press alone toggles; no button-up is sent. Group a holds one item, so the count goes
    // from 2 to 3.
    gui::test::SendMouse(Data(), gui::EventKind::kMouseButtonDown, center, gui::kMouseLeft);
    EXPECT_EQ(browser.GetRowModel()->GetRowCount(), 3);  // [a] B [b]
    // This point belongs to the tree cell but lies outside the expander image. A hit would close
    // the group again and bring the count back to 2.
    gui::test::SendMouse(Data(), gui::EventKind::kMouseButtonDown, {tree.left, tree.bottom}, gui::kMouseLeft);
    EXPECT_EQ(browser.GetRowModel()->GetRowCount(), 3);  // a corner misses the image
}

TEST_F(ListBrowserInputTest, ContextMenusNameTheirColumnAndCell) {
    InputBrowser& browser = Browser();
    const gui::HeaderBar& bar = browser.GetHeaderBar()->GetBar();
    const gui::Rect uid = bar.GetItemRect(kUidId);
    EXPECT_TRUE(browser.HeaderContextMenu(uid.left + 3, 2, true));
    EXPECT_EQ(browser.GetContextColumn(), kUidId);
    EXPECT_TRUE(browser.menus.empty());  // after the request returned
    gui::Application::RunUntil([&] { return browser.menus.size() == 1; });
    EXPECT_TRUE(browser.menus[0].onHeader);
    EXPECT_FALSE(browser.menus[0].onCell);

    // Hiding goes for the context column, never for the CreateField one.
    TwCommandDispatcher* dispatcher = browser.QueryColumnDispatch(u".rox:tw/hidecolumn");
    ASSERT_NE(dispatcher, nullptr);
    TwCommandState state;
    state.URL = u".rox:tw/hidecolumn";
    // The state depends on the context column at the time of asking. The same dispatcher answers
    // yes for Uid here and no for Title below, without being fetched again.
    dispatcher->GetState(state);
    EXPECT_TRUE(state.Enabled);
    EXPECT_TRUE(browser.HeaderContextMenu(bar.GetItemRect(kTitleId).left + 3, 2, true));
    dispatcher->GetState(state);
    EXPECT_FALSE(state.Enabled);
    // Executed although the state says disabled: the command itself must refuse, because a caller
    // need not have asked for the state.
    dispatcher->Execute(u".rox:tw/hidecolumn");
    EXPECT_EQ(config_.Columns.At(0)->Hidden, 0);
    EXPECT_TRUE(browser.HeaderContextMenu(uid.left + 3, 2, true));
    dispatcher->Execute(u".rox:tw/hidecolumn");
    EXPECT_EQ(config_.Columns.At(2)->Hidden, 1);
    // Two requests were made since the first menu, on Title and again on Uid, but they are shown
    // as one. That makes 2 menus in all, not 3.
    gui::Application::RunUntil([&] { return browser.menus.size() == 2; });

    // On a cell: the cursor moves there first.
    gui::Event event;
    event.kind = gui::EventKind::kCommand;
    event.command.code = gui::kCommandContextMenu;
    const gui::Point at = Center(2, kDueId);
    event.command.x = at.x;
    event.command.y = at.y;
    // The event goes directly to the browser, with a position in the data window's pixels. The
    // menu record must carry that position on unchanged.
    EXPECT_TRUE(browser.DataEvent(event));
    EXPECT_EQ(browser.GetBrowseBox().GetCurRow(), 2);
    EXPECT_EQ(browser.GetBrowseBox().GetCurColumnId(), kDueId);
    gui::Application::RunUntil([&] { return browser.menus.size() == 3; });
    EXPECT_TRUE(browser.menus[2].onCell);
    EXPECT_EQ(browser.menus[2].x, at.x);
}

// A context menu asked for from the keyboard leaves the focus where it is;
// one asked for by the mouse gives it to the browser.
TEST_F(ListBrowserInputTest, OnlyTheMouseMovesTheFocusToAContextMenu) {
    InputBrowser& browser = Browser();
    gui::Window other = gui::Window::Create(gui::WindowKind::kEdit, top_, 0);
    other.Show();
    const gui::Point at = Center(1, kTitleId);
    for (const bool header : {false, true}) {
        for (const bool byMouse : {false, true}) {
            SCOPED_TRACE(std::string(header ? "header" : "cell") + (byMouse ? " by the mouse" : " by a key"));
            // A round by the mouse takes the focus away, so each of the four rounds has to begin
            // by giving it back to the other window.
            gui::test::MoveFocus(other);
            ASSERT_TRUE(other.HasFocus());
            // The menus pile up over the rounds, so each round waits for one more than it started
            // with.
            const size_t shown = browser.menus.size();
            if (header) {
                EXPECT_TRUE(browser.HeaderContextMenu(3, 2, byMouse));
            } else {
                gui::Event event;
                event.kind = gui::EventKind::kCommand;
                event.command.code = gui::kCommandContextMenu;
                event.command.x = at.x;
                event.command.y = at.y;
                event.command.byMouse = byMouse;
                EXPECT_TRUE(browser.DataEvent(event));
            }
            // Both windows are checked, so a focus that went to some third window would fail too.
            EXPECT_EQ(Data().HasFocus(), byMouse);
            EXPECT_EQ(other.HasFocus(), !byMouse);
            // Requests made before the menu shows are one menu.
            gui::Application::RunUntil([&] { return browser.menus.size() == shown + 1; });
        }
    }
    other.Destroy();
}

}  // namespace
