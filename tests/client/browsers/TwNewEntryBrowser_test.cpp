// The new-entry row of an event browser: entering it with Up and Ctrl+Up,
// leaving it, Ctrl+Return, Return, Escape and Down, the columns under the
// main browser's while it groups, a refused insert that keeps what was
// typed, a quit while a typed item waits in the row, and a task typed after
// a click on the placeholder.
#include "client/browsers/TwNewEntryBrowser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "client/browsers/TwEventBrowser.h"
#include "client/browsers/TwTaskBrowser.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwTaskBrowserConfig.h"
#include "item_browser_support.h"
#include "platform/gui/event.h"
#include "platform/gui/settings.h"
#include "tests/platform/gui/gui_loop.h"

using namespace item_browser_test;

namespace {

// Three columns of width 100 with the ids 1 Title, 2 Location and 3 StartDate. A test that wants
// another configuration changes config_ before it calls Browser().
class NewEntryTest : public ItemBrowserTest {
protected:
    void SetUp() override {
        ItemBrowserTest::SetUp();
        for (const auto& [field, type] : {std::pair{u"Title", TwColumnDisplay::kText},
                                          std::pair{u"Location", TwColumnDisplay::kText},
                                          std::pair{u"StartDate", TwColumnDisplay::kDateTime}}) {
            TwBrowserColumnConfig* column = config_.Columns.Append();
            column->Field = UString(field);
            // The entry is already appended, so the count less one is its own index: positions 0,
            // 1 and 2.
            column->Position = static_cast<uint16_t>(config_.Columns.Count() - 1);
            column->Width = 100;
            column->DisplayType = type;
        }
        config_.CreateField = u"Title";
        config_.AutoSize = 0;
        frame_->GetRunningOptionsState()->GetRunningOptions().EventFilterOptions.Categories = u"Work";
    }
    void TearDown() override {
        browser_.reset();
        ItemBrowserTest::TearDown();
    }
    // Leaves a shown, loaded browser with two rows, e1 and e2. The answer is sent after
    // Reinitialise, and the loop runs until loading ends. The reference holds until browser_ is
    // reset or replaced.
    TwEventBrowser& Browser() {
        browser_ = std::make_unique<TwEventBrowser>(frame_->GetWindow(), 3, *frame_, UString(u"Client.Rights.Events"),
                                                    UString(u"alice"), config_);
        gui::Window window = browser_->GetBrowseBox().GetWindow();
        // The 500 pixels matter: the scrolling test needs columns wider than this, and the scroll
        // bar test subtracts the bar from it.
        window.SetPosSize(0, 0, 500, 300);
        window.Show();
        browser_->Reinitialise();
        server_->Send(Records({Record(u"e1", u"one", 0x107), Record(u"e2", u"two", 0x107)}));
        RunUntil([&] { return !browser_->IsLoading(); });
        return *browser_;
    }
    TwNewEntryBrowser& Entry() { return *browser_->GetNewEntryBrowser(); }
    gui::Window EntryData() { return Entry().GetBrowseBox().GetDataWindow(); }
    gui::Window MainData() { return browser_->GetBrowseBox().GetDataWindow(); }
    // Types text into the row's Title cell and leaves the edit open.
    void TypeTitle(const char* text) {
        // Focus goes to the row first, as it would for a user, so that a later move to the main
        // browser counts as leaving the row.
        gui::test::MoveFocus(EntryData());
        Entry().EditColumn(1);
        gui::Window editor = Entry().GetCellEditor();
        // An ASSERT in a helper ends just the helper. The calling test goes on, and its own
        // expectations fail after this one.
        ASSERT_FALSE(editor.IsEmpty());
        editor.SetText(text);
    }
    // Reads from the row's object, not from the screen, so it shows what has been committed to the
    // row. A date and time comes back as its hour alone, so 8:00 gives "8"; a value that is
    // neither text nor date gives "?".
    std::string RowText(const char16_t* property) {
        TwValueHolder value;
        Entry().GetRowObject()->GetPropertyValueByPath(UString(property), value);
        UString text;
        tools::DateTime dateTime;
        if (ExtractUString(value, text)) return Narrow(text);
        if (ExtractDateTime(value, dateTime)) return std::to_string(dateTime.GetTime().GetHour());
        return "?";
    }
    // Counts the insert records the server has received since sent was last cleared, so tests
    // clear it once the browser has loaded.
    size_t Inserts() const {
        size_t count = 0;
        for (const TwPropertySetUpdate& record : server_->sent) count += record.Type == TwClientDataView::kInsert ? 1 : 0;
        return count;
    }

    // The browser writes moved columns back into this object, so it has to outlive browser_.
    // Declared first, it is destroyed later.
    TwBrowserConfig config_;
    std::unique_ptr<TwEventBrowser> browser_;
};

TEST_F(NewEntryTest, DefaultsAreEightToNineTodayAndTheFiltersCategories) {
    Browser();
    TwValueHolder value;
    tools::DateTime start;
    Entry().GetRowObject()->GetPropertyValueByPath(UString(u"StartDate"), value);
    ASSERT_TRUE(ExtractDateTime(value, start));
    EXPECT_EQ(start, tools::DateTime(tools::Date::Today(), tools::Time(8, 0, 0)));
    // EndDate is not among the configured columns, yet the row's object carries it, an hour after
    // the start.
    Entry().GetRowObject()->GetPropertyValueByPath(UString(u"EndDate"), value);
    ASSERT_TRUE(ExtractDateTime(value, start));
    EXPECT_EQ(start, tools::DateTime(tools::Date::Today(), tools::Time(9, 0, 0)));
    Entry().GetRowObject()->GetPropertyValueByPath(UString(u"Categories"), value);
    UString categories;
    EXPECT_TRUE(value.HasValue());
    EXPECT_EQ(Narrow(Entry().GetPlaceholderText()), "Click here to add a new event");
}

TEST_F(NewEntryTest, KeysAndLeavingTheRow) {
    // The action both picks the branch below and names the case in a failure. The other two fields
    // are the inserts expected and whether the focus is still in the new-entry row at the end.
    struct Case {
        const char* action;
        size_t inserts;
        bool focusInRow;
    };
    const std::vector<Case> cases{
        {"leave without a change", 0, false}, {"change one cell, leave", 1, false}, {"Ctrl+Return", 1, true},
        {"Return alone", 0, true},            {"Escape after editing", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Browser();
        server_->sent.clear();
        const std::string action = c.action;
        if (action == "leave without a change") {
            // Entering and leaving without typing must not create an empty event.
            gui::test::MoveFocus(EntryData());
            gui::test::MoveFocus(MainData());
        } else if (action == "change one cell, leave") {
            // The edit is still open when the focus leaves, so leaving has to commit the cell and
            // then store the row.
            TypeTitle("lunch");
            gui::test::MoveFocus(MainData());
        } else if (action == "Ctrl+Return") {
            TypeTitle("lunch");
            // Stores the row at once and keeps the focus there, ready for the next entry.
            gui::test::SendKey(Entry().GetCellEditor(), gui::kKeyReturn | gui::kModControl, U'\r');
        } else if (action == "Return alone") {
            TypeTitle("lunch");
            // Return alone ends the cell's edit and keeps the text in the row. Nothing goes to the
            // server yet.
            gui::test::SendKey(Entry().GetCellEditor(), gui::kKeyReturn, U'\r');
            EXPECT_TRUE(Entry().GetCellEditor().IsEmpty());
            EXPECT_EQ(RowText(u"Title"), "lunch");
        } else {
            // The remaining case, Escape. Return closes the editor first, so that Escape reaches
            // the row itself and resets all of it: the title empties and the dates show their
            // default hours, 8 and 9.
            TypeTitle("lunch");
            gui::test::SendKey(Entry().GetCellEditor(), gui::kKeyReturn, U'\r');
            gui::test::SendKey(EntryData(), gui::kKeyEscape);
            EXPECT_EQ(RowText(u"Title"), "");
            EXPECT_EQ(RowText(u"StartDate"), "8");
            EXPECT_EQ(RowText(u"EndDate"), "9");
        }
        EXPECT_EQ(Inserts(), c.inserts);
        if (c.inserts == 1) {
            EXPECT_EQ(RowText(u"Title"), "");  // back to the defaults
        }
        EXPECT_EQ(Entry().HasFocus(), c.focusInRow);
        // Destroyed here so that the next case does not build its browser beside a live one.
        browser_.reset();
    }
}

TEST_F(NewEntryTest, DownMovesToTheMainBrowser) {
    struct Case {
        uint16_t modifiers;
        int32_t row;  // the main browser's cursor row afterwards
    };
    // Plain Down lands on the first row wherever the main cursor stood; Ctrl+Down returns to the
    // row where the cursor was, here 1.
    for (const Case& c : {Case{0, 0}, Case{gui::kModControl, 1}}) {
        SCOPED_TRACE(c.modifiers);
        TwEventBrowser& browser = Browser();
        // The main cursor is parked on row 1, column 1, so that both the jump to row 0 and the
        // change of column can be seen.
        ASSERT_TRUE(browser.GetBrowseBox().GoToRow(1));
        ASSERT_TRUE(browser.GetBrowseBox().GoToColumnId(1));
        gui::test::MoveFocus(EntryData());
        ASSERT_TRUE(Entry().GetBrowseBox().GoToRow(0));
        ASSERT_TRUE(Entry().GetBrowseBox().GoToColumnId(2));
        gui::test::SendKey(EntryData(), gui::kKeyDown | c.modifiers);
        EXPECT_TRUE(MainData().HasFocus());
        EXPECT_EQ(browser.GetBrowseBox().GetCurRow(), c.row);
        // The column comes from the new-entry row, where the cursor stood on 2, and not from the
        // main browser's old column 1.
        EXPECT_EQ(browser.GetBrowseBox().GetCurColumnId(), 2);
        browser_.reset();
    }
}

TEST_F(NewEntryTest, UpOnTheFirstRowOrWithCtrlEntersTheRow) {
    struct Case {
        int32_t row;
        uint16_t modifiers;
        bool enters;
    };
    // Up enters from the first row, and Ctrl+Up from any row, here row 1. Plain Up on row 1 is an
    // ordinary move to row 0.
    for (const Case& c : {Case{0, 0, true}, Case{1, gui::kModControl, true}, Case{1, 0, false}}) {
        // Packs a case into one number for the failure text: 0, 11 and 10 for the three cases in
        // order.
        SCOPED_TRACE(c.row * 10 + (c.modifiers != 0 ? 1 : 0));
        TwEventBrowser& browser = Browser();
        gui::test::MoveFocus(MainData());
        ASSERT_TRUE(browser.GetBrowseBox().GoToRow(c.row));
        ASSERT_TRUE(browser.GetBrowseBox().GoToColumnId(2));
        ASSERT_FALSE(browser.IsCursorHighlightHidden());
        gui::test::SendKey(MainData(), gui::kKeyUp | c.modifiers);
        EXPECT_EQ(EntryData().HasFocus(), c.enters);
        EXPECT_EQ(browser.IsNewEntryRowFocused(), c.enters);
        // While the new-entry row has the focus, the main browser hides its cursor highlight, so
        // two rows do not look current at once.
        EXPECT_EQ(browser.IsCursorHighlightHidden(), c.enters);
        if (c.enters) {
            EXPECT_EQ(Entry().GetBrowseBox().GetCurColumnId(), 2);
            // Entering leaves the main cursor on its row, which is what lets Ctrl+Down come back
            // to it.
            EXPECT_EQ(browser.GetBrowseBox().GetCurRow(), c.row);
        } else {
            EXPECT_TRUE(MainData().HasFocus());
            EXPECT_EQ(browser.GetBrowseBox().GetCurRow(), 0);  // the box's own move
        }
        browser_.reset();
    }
}

TEST_F(NewEntryTest, ColumnsLineUpWithAGroupingMainBrowser) {
    config_.ThreadInfos.Append()->PropertyName = u"Location";
    TwEventBrowser& browser = Browser();
    ASSERT_EQ(browser.GetBrowseBox().GetColumnId(0), TwListBrowser::kTreeColumn);
    // The row above has no groups of its own but takes the tree column too; without it, its fields
    // would start further left than those below.
    ASSERT_EQ(Entry().GetBrowseBox().GetColumnId(0), TwListBrowser::kTreeColumn);
    for (uint16_t id = 1; id <= 3; ++id) {
        const gui::Rect main = browser.GetBrowseBox().GetFieldRect(0, id);
        const gui::Rect entry = Entry().GetBrowseBox().GetFieldRect(0, id);
        // Left edge and width are what must agree; the vertical position belongs to each box
        // alone.
        EXPECT_EQ(entry.left, main.left) << "column " << id;
        EXPECT_EQ(entry.GetWidth(), main.GetWidth()) << "column " << id;
    }
}

TEST_F(NewEntryTest, TheRowScrollsItsColumnsWithTheList) {
    // Three times 300 makes 900 pixels against a window of 500, so the list has columns to scroll.
    for (uint16_t i = 0; i < 3; ++i) config_.Columns.At(i)->Width = 300;  // wider than the window together
    TwEventBrowser& browser = Browser();
    gui::BrowseBox& list = browser.GetBrowseBox();
    ASSERT_NE(list.GetMode() & gui::BrowseBox::kModeScrollColumns, 0u);
    list.ScrollColumns(1);
    ASSERT_EQ(list.GetScrolledColumns(), 1);
    EXPECT_EQ(Entry().GetBrowseBox().GetScrolledColumns(), 1);
    for (uint16_t id = 1; id <= 3; ++id) {
        EXPECT_EQ(Entry().GetBrowseBox().GetFieldRect(0, id).left, list.GetFieldRect(0, id).left) << "column " << id;
    }
    // And the list follows the row.
    Entry().GetBrowseBox().ScrollColumns(1);
    // One step more from 1 gives 2 on both sides. Were the change echoed back as another step, the
    // two would run on past it.
    EXPECT_EQ(list.GetScrolledColumns(), 2);
    EXPECT_EQ(Entry().GetBrowseBox().GetScrolledColumns(), 2);
}

// The user moves the main browser's last column to the front.
class MovingBrowser final : public TwEventBrowser {
public:
    using TwEventBrowser::TwEventBrowser;
    // Puts column 3 first, or second when the tree column holds the front, then reports the move
    // through ColumnMoved, which is where the browser learns of it in this test.
    void MoveLastToFront() {
        GetBrowseBox().MoveColumn(3, GetBrowseBox().GetColumnId(0) == kTreeColumn ? 1 : 0);
        ColumnMoved(3);
    }
};

TEST_F(NewEntryTest, TheRowFollowsColumnsTheUserMoves) {
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        // config_ is shared by both rounds, and the first leaves its positions as 1, 2, 0.
        // Grouping and positions are therefore set anew before each browser is built.
        config_.ThreadInfos.Clear();
        if (grouped) config_.ThreadInfos.Append()->PropertyName = u"Location";
        for (uint16_t i = 0; i < 3; ++i) config_.Columns.At(i)->Position = i;
        auto browser = std::make_unique<MovingBrowser>(frame_->GetWindow(), 3, *frame_, UString(u"Client.Rights.Events"),
                                                       UString(u"alice"), config_);
        browser->Reinitialise();
        browser->MoveLastToFront();
        // The order 1, 2, 3 has become 3, 1, 2, so the third entry gets position 0 and the others
        // move up by one. The tree column does not count: the positions are the same in both
        // rounds.
        EXPECT_EQ(config_.Columns.At(2)->Position, 0);
        EXPECT_EQ(config_.Columns.At(0)->Position, 1);
        EXPECT_EQ(config_.Columns.At(1)->Position, 2);
        const gui::BrowseBox& entry = browser->GetNewEntryBrowser()->GetBrowseBox();
        const uint16_t first = grouped ? 1 : 0;
        EXPECT_EQ(entry.GetColumnId(first), 3);
        EXPECT_EQ(entry.GetColumnId(first + 1), 1);
        EXPECT_EQ(entry.GetColumnId(first + 2), 2);
        // A rebuild of the main browser keeps every column.
        browser->Reinitialise();
        // Three columns, plus the tree column when grouped.
        EXPECT_EQ(browser->GetBrowseBox().GetColumnCount(), first + 3);
    }
}

// Rows that bring the main list's scroll bar narrow the row above it to the
// columns below, while an entry typed there stays open, unstored.
TEST_F(NewEntryTest, AnEntryBeingTypedOutlastsTheScrollBarComing) {
    Browser();
    server_->sent.clear();
    TypeTitle("lunch");
    TwPropertySetUpdateList list;
    for (int i = 0; i < 30; ++i) {
        // The second character runs from 'a' past 'z' up to '~' (97 + 29 = 126), which makes
        // thirty different uids.
        const std::u16string uid = {u'm', static_cast<char16_t>(u'a' + i)};
        list.Append(Record(uid.c_str(), u"more", 0x107).Get());
    }
    server_->Send(list);
    // The two rows from Browser() and the thirty new ones.
    RunUntil([&] { return browser_->GetRowModel()->GetRowCount() == 32; });
    const gui::BrowseBox& main = browser_->GetBrowseBox();
    // Fewer rows fit than exist, so the list needs its vertical scroll bar. This and the width
    // check establish the situation before the row above is looked at.
    ASSERT_LT(main.GetVisibleRowCount(), 32);
    const int32_t width = main.GetDataWindow().GetOutputSize().width;
    ASSERT_EQ(width, 500 - gui::Settings::GetScrollBarSize());

    gui::Window editor = Entry().GetCellEditor();
    ASSERT_FALSE(editor.IsEmpty());
    EXPECT_EQ(editor.GetText(), "lunch");
    EXPECT_EQ(Inserts(), 0u);
    const gui::BrowseBox& entry = Entry().GetBrowseBox();
    // The whole new-entry box shrinks to the main data area, so it ends where the scroll bar
    // begins.
    EXPECT_EQ(entry.GetWindow().GetOutputSize().width, width);
    for (uint16_t p = 0; p < main.GetColumnCount(); ++p) {
        const uint16_t id = main.GetColumnId(p);
        SCOPED_TRACE(id);
        // Measured at the main list's top row, because row 0 may have scrolled out of view.
        EXPECT_EQ(entry.GetFieldRect(0, id).left, main.GetFieldRect(main.GetTopRow(), id).left);
        EXPECT_EQ(entry.GetFieldRect(0, id).right, main.GetFieldRect(main.GetTopRow(), id).right);
    }
    // The open editor has to move and shrink with its cell instead of keeping the place it was
    // opened at.
    const gui::Rect cell = entry.GetFieldRect(0, 1);
    EXPECT_EQ(editor.GetPos().x, cell.left);
    EXPECT_EQ(editor.GetOutputSize().width, cell.GetWidth());
    // Still the user's to finish.
    gui::test::SendKey(editor, gui::kKeyReturn | gui::kModControl, U'\r');
    EXPECT_EQ(Inserts(), 1u);
}

TEST_F(NewEntryTest, RefusedInsertKeepsWhatWasTyped) {
    Browser();
    server_->refuse = true;
    (void)gui::test::TakeMessageBoxLog();
    TypeTitle("lunch");
    // Leaving the row is what sends the insert that the server refuses here.
    gui::test::MoveFocus(MainData());
    // Told once the focus change is over, not inside its handler.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // Runs the event loop for a moment so that the postponed message can appear, exactly one for
    // the refusal.
    test_support::RunGuiFor(10);
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
    EXPECT_EQ(RowText(u"Title"), "lunch");
    // The refused event does not show up in the list, which still has its two loaded rows.
    EXPECT_EQ(browser_->GetRowModel()->GetRowCount(), 2);
}

// A quit while a typed item waits in the row (Return ended the edit, or the
// edit is still open): the quit stores it once; refused, the row keeps it
// and the quit hears why; let go, leaving the row stores nothing.
TEST_F(NewEntryTest, AQuitStoresTheRowOrSaysWhyNot) {
    using Outcome = TwFrameComponent::StoreOutcome;
    // returnPressed tells whether the edit was closed before the quit; rowAfter is the title
    // expected in the row once the quit has asked.
    struct Case {
        const char* name;
        bool returnPressed;
        bool refuse;
        Outcome outcome;
        size_t inserts;
        const char* rowAfter;
    };
    const std::vector<Case> cases{
        {"after Return", true, false, Outcome::kStored, 1, ""},
        {"edit open", false, false, Outcome::kStored, 1, ""},
        {"refused", true, true, Outcome::kRefused, 0, "lunch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser();
        server_->sent.clear();
        server_->refuse = c.refuse;
        TypeTitle("lunch");
        if (c.returnPressed) gui::test::SendKey(Entry().GetCellEditor(), gui::kKeyReturn, U'\r');
        // Neither typing nor Return may have stored anything, or the counts below would not show
        // what the quit did.
        ASSERT_EQ(Inserts(), 0u);
        std::string reason;
        // With the edit still open, this call must end it before storing, or the text in the
        // editor would be lost.
        EXPECT_EQ(Entry().StoreBeforeQuit(reason), c.outcome);
        EXPECT_EQ(Inserts(), c.inserts);
        EXPECT_EQ(RowText(u"Title"), c.rowAfter);
        EXPECT_TRUE(Entry().GetCellEditor().IsEmpty());
        if (c.refuse) EXPECT_NE(reason.find("not allowed"), std::string::npos) << reason;
        // A second store, and the row left: nothing goes twice.
        server_->refuse = false;
        // With nothing waiting, a store still reports success and sends nothing. The refused case
        // is left out, because there the row still holds its text and the call would store it.
        if (!c.refuse) EXPECT_EQ(Entry().StoreBeforeQuit(reason), Outcome::kStored);
        gui::test::MoveFocus(MainData());
        // One in each case, by two routes: a stored row sends nothing more on leaving, while the
        // refused one goes through now that the server accepts it.
        EXPECT_EQ(Inserts(), 1u);
        browser_.reset();
    }
    // Let go: the row goes back to the defaults, and leaving it stores none.
    Browser();
    server_->sent.clear();
    TypeTitle("lunch");
    gui::test::SendKey(Entry().GetCellEditor(), gui::kKeyReturn, U'\r');
    // Return has already put the text into the row, so the discard must clear the row's object and
    // not just an editor.
    Entry().DiscardUnstored();
    EXPECT_EQ(RowText(u"Title"), "");
    gui::test::MoveFocus(MainData());
    EXPECT_EQ(Inserts(), 0u);
    (void)gui::test::TakeMessageBoxLog();
}

// The shipped task list: its row starts with the marker and the done box,
// which the placeholder covers. A click on the placeholder's text, then
// the title typed on the keyboard, then the row left: the task is stored.
TEST_F(NewEntryTest, AClickOnTheTaskPlaceholderThenTypingMakesTheTask) {
    TwTaskBrowserConfig layout;
    auto tasks = std::make_unique<TwTaskBrowser>(frame_->GetWindow(), 3, *frame_, UString(u"Client.Rights.Tasks"),
                                                 UString(u"alice"), layout);
    gui::Window window = tasks->GetBrowseBox().GetWindow();
    window.SetPosSize(0, 0, 500, 300);
    window.Show();
    tasks->Reinitialise();
    // An empty answer still ends the loading, and the list has no rows of its own.
    server_->Send(Records({}));
    RunUntil([&] { return !tasks->IsLoading(); });
    TwNewEntryBrowser& entry = *tasks->GetNewEntryBrowser();
    EXPECT_EQ(Narrow(entry.GetPlaceholderText()), "Click here to add a new task");
    server_->sent.clear();

    // Clicks from near the left edge to well inside the row. Wherever the press lands on the
    // placeholder, the typing has to reach the title.
    for (const int32_t x : {6, 30, 120}) {
        SCOPED_TRACE(x);
        const gui::Window data = entry.GetBrowseBox().GetDataWindow();
        const gui::Point at{x, entry.GetBrowseBox().GetDataRowHeight() / 2};
        // The press focuses the row first, as the window system does.
        gui::test::MoveFocus(data);
        gui::test::SendMouse(data, gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft, 1);
        gui::test::SendMouse(data, gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft, 1);
        for (const char c : std::string("Call")) {
            // Asked again for every character, since the first key may open an editor that then
            // takes the focus.
            const gui::Window focused = gui::Window::GetFocused();
            ASSERT_FALSE(focused.IsEmpty());
            // The key code counts from A whatever the case, so 'C' is kKeyA + 2, while the
            // character itself is passed as typed.
            gui::test::SendKey(focused, static_cast<uint16_t>(gui::kKeyA + (std::toupper(c) - 'A')), static_cast<char32_t>(c));
        }
        gui::test::MoveFocus(tasks->GetBrowseBox().GetDataWindow());
        // Leaving the row sent one record. The ASSERT also guards the access to the first element
        // below.
        ASSERT_EQ(server_->sent.size(), 1u);
        const TwValueHolder* title = FindPropertyValueByName(server_->sent[0].Values, UString(u"Title"));
        UString text;
        EXPECT_TRUE(title != nullptr && ExtractUString(*title, text));
        EXPECT_EQ(Narrow(text), "Call");
        server_->sent.clear();
    }
    tasks.reset();
}

}  // namespace
