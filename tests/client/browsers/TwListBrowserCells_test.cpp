// Cells of a list browser: what each DisplayType shows, which editor it
// gets and what a commit stores; when edits commit and end; the editor
// going through the GUI job queue; the edit following its item; the
// new-entry row; and the check-box and choice-list mends.
#include "client/browsers/TwListBrowser.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "client/options/TwBrowserConfig.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/gui/application.h"
#include "platform/gui/check_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/date_field.h"
#include "platform/gui/list_box.h"
#include "platform/gui/list_entry_image.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window_render.h"
#include "tests/client/browsers/list_browser_fixture.h"
#include "tests/client/session/browser_test_support.h"

using binding::UString;

namespace {

// Wrapped in a function because the property rows take the address of a function without
// arguments, and GetOptionalType needs the inner type passed to it.
TwNamedObject* OptionalDate() { return GetOptionalType(GetDateType()); }

// The item behind each row, with one member for each of the six columns. Done and Due are
// optional, so "no date" is a state of its own and a commit can clear them.
struct CellTask : TwStruct<CellTask> {
    static constexpr const char16_t* kClassName = u"TestBrowserCellTask";
    static constexpr uint32_t kClassVersion = 0;
    // The rows hold the addresses of type functions, not the types themselves, so the array can be
    // constexpr and the types are fetched at run time.
    static TwStructTable<CellTask> Properties() {
        static constexpr std::array rows{
            TwStructMember<&CellTask::Title>(u"Title", &GetUStringType),
            TwStructMember<&CellTask::Categories>(u"Categories", &GetSplitUStringType),
            TwStructMember<&CellTask::Done>(u"Done", &OptionalDate),
            TwStructMember<&CellTask::Priority>(u"Priority", &GetUInt16Type),
            TwStructMember<&CellTask::Due>(u"Due", &OptionalDate),
            TwStructMember<&CellTask::When>(u"When", &GetDateTimeType),
        };
        return rows;
    }

    UString Title;
    // A plain UString like Title; only its row in Properties makes it a split string. That is why
    // a test reads the type through GetPropertyValue and not from the member.
    UString Categories;
    TwOptionalMember<tools::Date, GetDateType> Done;
    // The explicit 0 is what a task made by the new-entry row is compared with.
    uint16_t Priority = 0;
    TwOptionalMember<tools::Date, GetDateType> Due;
    tools::DateTime When;
};
using CellTaskList = TwStructList<CellTask>;

// An unset member gives a default Date and not a null dereference, so a comparison with a real
// date fails as an ordinary expectation.
tools::Date DateOf(const TwOptionalMember<tools::Date, GetDateType>& member) {
    return member.IsSet() ? *member.Get() : tools::Date();
}

// Columns by entry index.
enum Column : uint16_t { kTitle, kCategories, kDone, kPriority, kDue, kWhen };
// More than the 20 lines a drop-down opens with, so its line count and its entry count can be told
// apart.
constexpr uint16_t kChoiceCount = 25;

std::string ChoiceName(uint16_t number) { return "P" + std::to_string(number); }

// Supplies the choices of Priority. Choice n has the text "Pn" and the position n in the list, so
// number, text and entry index can be converted into one another without a table.
class CellBrowser final : public TwListBrowser {
public:
    using TwListBrowser::TwListBrowser;
    // The list is replaced by an empty string list before the property is looked at, so each
    // property other than Priority ends up with no choices and not with what the caller passed in.
    void GetChoices(TwValueList& out, const UString& property) override {
        out = TwValueList(GetUStringType());
        if (property != UString(u"Priority")) return;
        for (uint16_t i = 0; i < kChoiceCount; ++i) {
            const UString text = binding::Wide(ChoiceName(i));
            out.Insert(out.Count(), &text);
        }
    }
    // Gives a text for each number, even one GetChoices does not offer: 99 becomes "P99", which no
    // list entry matches.
    void GetChoiceText(UString& out, const UString&, uint16_t number) override { out = binding::Wide(ChoiceName(number)); }
    void GetChoiceImages(std::vector<gui::Image>& out, const UString&) override { out = images; }
    // A number past the images gives an empty image, so the vector may be shorter than the choices
    // or empty.
    void GetChoiceImage(gui::Image& out, const UString&, uint16_t number) override {
        out = number < images.size() ? images[number] : gui::Image();
    }
    // Empty until a test fills it. The browser is reinitialised after that, so that its columns
    // are built with the images.
    std::vector<gui::Image> images;
    // The way back from ChoiceName: "P7" gives 7. An unknown text gives 0, the same answer as
    // "P0", so the result alone does not tell whether the text was found.
    uint16_t GetChoiceIndex(const UString&, const UString& text) override {
        for (uint16_t i = 0; i < kChoiceCount; ++i) {
            if (binding::Wide(ChoiceName(i)) == text) return i;
        }
        return 0;
    }
};

// Counts the changes the source sends on.
class ChangeCounter final : public TwBrowserRowModelListener {
public:
    // Inserted and removed rows arrive here with other kinds and are left out, so the count stands
    // for stored edits.
    void RowsChanged(uint16_t, uint16_t, uint16_t kind) override {
        if (kind == TwBrowserChange::kChanged) ++changes;
    }
    int changes = 0;
};

// Builds a browser over two tasks: "Write" with all its values set and "Read" with only a title.
// Tests start an edit with Edit, work on the window from GetCellEditor and then look at the task
// itself, at changes_ or at the edit state of the browser.
class ListBrowserCellsTest : public browser_test::ListBrowserWindowTest {
protected:
    void SetUp() override {
        browser_test::ListBrowserWindowTest::SetUp();
        top_.SetPosSize(0, 0, 700, 300);
        // Append hands back the item that is already in the list, so filling it here fills row 0
        // without a copy.
        CellTask* task = list_.Append();
        task->Title = u"Write";
        task->Categories = u"a, b";
        task->Done.Set(tools::Date(2026, 3, 4));
        task->Priority = 3;
        task->Due.Set(tools::Date(2026, 5, 6));
        task->When = tools::DateTime(tools::Date(2026, 1, 2), tools::Time(10, 30, 0, 0));
        // Everything but the title stays at its default. The tests use this row for a missing Done
        // and Due.
        CellTask* second = list_.Append();
        second->Title = u"Read";
        // The columns must be appended in the order of the Column enum, since the tests use its
        // values as entry indexes.
        AppendColumn(u"Title", 100);
        AppendColumn(u"Categories", 100, TwColumnDisplay::kCategories);
        AppendColumn(u"Done", 100, TwColumnDisplay::kCheck);
        AppendColumn(u"Priority", 100, TwColumnDisplay::kValueList);
        AppendColumn(u"Due", 100, TwColumnDisplay::kDate);
        AppendColumn(u"When", 100, TwColumnDisplay::kDateTime);
        config_.CreateField = u"Title";
        // Keeps the columns at the widths given above. The scroll bar test turns the spreading on
        // for itself.
        config_.AutoSize = 0;
        browser_ = std::make_unique<CellBrowser>(top_, 0, TwListBrowser::kFlagCellEditing, &source_, &config_);
        Place(*browser_, 680);
        // Added after the tasks and the browser exist, so building them does not count and each
        // test starts from 0.
        browser_->GetRowModel()->AddListener(&changes_);
    }
    void TearDown() override {
        // The browser holds pointers to the source, the configuration and the listener, so it goes
        // before the fixture's members do. Left to the destructor, changes_ would die first, being
        // declared after browser_.
        browser_.reset();
        browser_test::ListBrowserWindowTest::TearDown();
    }
    // The index is a place in the list, not a row. Once the browser sorts, the two differ: after
    // sorting by title, Task(0) may be shown in row 1.
    CellTask& Task(uint16_t index) { return *static_cast<CellTask*>(list_.GetObject(index)); }
    // Goes by the row in the model, so the item matches what is shown there after sorting.
    const TwObject* Item(uint16_t row) { return browser_->GetRowModel()->GetNode(row)->item; }
    void Edit(uint16_t column, uint16_t row = 0) { browser_->StartCellEdit(column, row, Item(row)); }

    CellTaskList list_;
    // Takes the address of list_, which therefore has to be declared before it and outlives it.
    TwValueListBrowserSource source_{&list_};
    std::unique_ptr<CellBrowser> browser_;
    ChangeCounter changes_;
};

// Loads the display window of each column from the first task and compares kind and text. Each
// column has one such window for all rows; it stays hidden and is filled again for each item.
TEST_F(ListBrowserCellsTest, EachDisplayTypeShowsItsValue) {
    // The expected date is made with the same settings as the cell, so the test does not depend on
    // the locale it runs in.
    const gui::International international = gui::Settings::GetInternational();
    struct Case {
        Column column;
        gui::WindowKind kind;
        std::string text;
    };
    const std::vector<Case> cases{
        {kTitle, gui::WindowKind::kFixedText, "Write"},
        {kCategories, gui::WindowKind::kFixedText, "a, b"},
        {kDone, gui::WindowKind::kCheckBox, ""},
        {kPriority, gui::WindowKind::kFixedText, "P3"},
        {kDue, gui::WindowKind::kFixedText, international.FormatDate(tools::Date(2026, 5, 6), false)},
        {kWhen, gui::WindowKind::kFixedText,
         TwListBrowser::FormatDateTimeText(tools::DateTime(tools::Date(2026, 1, 2), tools::Time(10, 30, 0, 0)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const gui::Window window = browser_->GetColumnEntries()[c.column].display;
        // Stops here on a wrong kind, because the window is treated as a check box or as text
        // below according to c.kind.
        ASSERT_EQ(window.GetKind(), c.kind);
        EXPECT_FALSE(window.IsVisible());
        browser_->LoadCellWindow(c.column, Item(0), window, false);
        if (c.kind == gui::WindowKind::kCheckBox) {
            EXPECT_TRUE(gui::CheckBox::From(window).IsChecked());
        } else {
            EXPECT_EQ(window.GetText(), c.text);
        }
    }
    // The expected text for When comes from FormatDateTimeText itself, so the loop alone would
    // accept whatever it returns. This fixes a part of the content: the name of the weekday.
    EXPECT_NE(TwListBrowser::FormatDateTimeText(tools::DateTime(tools::Date(2026, 1, 2), tools::Time(10, 30, 0, 0)))
                  .find(international.GetDayName(tools::Date(2026, 1, 2).GetDayOfWeek(), true)),
              std::string::npos);

    // The second task: no Done, no Due; a When without a date shows now.
    const gui::Window done = browser_->GetColumnEntries()[kDone].display;
    // The same check box was left checked by the first task, so loading has to reset it and not
    // only set it.
    browser_->LoadCellWindow(kDone, Item(1), done, false);
    EXPECT_FALSE(gui::CheckBox::From(done).IsChecked());
    const gui::Window due = browser_->GetColumnEntries()[kDue].display;
    browser_->LoadCellWindow(kDue, Item(1), due, false);
    EXPECT_EQ(due.GetText(), "");
    const gui::Window when = browser_->GetColumnEntries()[kWhen].display;
    browser_->LoadCellWindow(kWhen, nullptr, when, false);
    // Only the date is looked for, since the time of day moves on between the load and this check.
    EXPECT_NE(when.GetText().find(international.FormatDate(tools::Date::Today(), false)), std::string::npos);
    // A DateTime in a date column shows empty.
    config_.Columns.At(kDue)->Field = u"When";
    browser_->Reinitialise();
    const gui::Window whenAsDate = browser_->GetColumnEntries()[kDue].display;
    browser_->LoadCellWindow(kDue, Item(0), whenAsDate, false);
    // When does have a date in row 0, so the empty text comes from the type of the value: a
    // DateTime is not cut down to its date.
    EXPECT_EQ(whenAsDate.GetText(), "");
}

// Walks through the columns of row 0 with one edit after another. No edit is ended in between, so
// each Edit also has to replace the editor that the column before it left open.
TEST_F(ListBrowserCellsTest, EditorsStoreTheirKindOfValue) {
    // Title: an edit field storing a UString.
    Edit(kTitle);
    ASSERT_EQ(browser_->GetCellEditor().GetKind(), gui::WindowKind::kEdit);
    EXPECT_EQ(browser_->GetCellEditor().GetText(), "Write");
    // A gui::Window is a handle, so text set through this copy is the text of the browser's own
    // editor.
    gui::Window editor = browser_->GetCellEditor();
    editor.SetText("Rewrite");
    browser_->CommitCellEdit();
    EXPECT_EQ(Task(0).Title, UString(u"Rewrite"));
    EXPECT_FALSE(browser_->GetCellEditor().IsEmpty());  // a commit leaves the editor

    // Categories: a multi-entry combo box storing a split string.
    Edit(kCategories);
    EXPECT_EQ(Task(0).Title, UString(u"Rewrite"));
    ASSERT_EQ(browser_->GetCellEditor().GetKind(), gui::WindowKind::kComboBox);
    EXPECT_TRUE(gui::ComboBox::From(browser_->GetCellEditor()).IsMultiEntry());
    editor = browser_->GetCellEditor();
    editor.SetText("x,y");
    browser_->CommitCellEdit();
    // The member would look the same with either string type, so the value is read as a property
    // to see the type as well.
    TwValueHolder categories;
    ASSERT_TRUE(Task(0).GetPropertyValue(Task(0).GetClass()->FindProperty(u"Categories"), categories));
    EXPECT_EQ(categories.GetType(), GetSplitUStringType());
    EXPECT_EQ(Task(0).Categories, UString(u"x,y"));

    // Priority: a drop-down of the choice texts, 20 lines of 25, storing the number.
    Edit(kPriority);
    gui::ListBox list = gui::ListBox::From(browser_->GetCellEditor());
    ASSERT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.GetEntryCount(), kChoiceCount);
    EXPECT_EQ(gui::GetDropDownLineCount(list), 20);
    EXPECT_EQ(list.GetSelectEntry(), "P3");
    // The entry "P7" is choice 7, and it is the number that reaches the uint16_t member. No
    // CommitCellEdit is called for it.
    ASSERT_TRUE(list.Pick("P7"));  // a pick commits at once
    EXPECT_EQ(Task(0).Priority, 7);

    // Due: a date field; emptied clears.
    Edit(kDue);
    gui::DateField field = gui::DateField::From(browser_->GetCellEditor());
    ASSERT_FALSE(field.IsEmpty());
    EXPECT_EQ(field.GetDate(), tools::Date(2026, 5, 6));
    // The hook's number for a weekday is one higher than the calendar's, hence the 1 taken off.
    EXPECT_EQ(field.GetCalendarFirstWeekday(), TwHookRegistry::Get().GetFirstWeekDay() - 1);
    ASSERT_TRUE(field.PickDate(tools::Date(2026, 5, 20)));  // a pick commits at once
    EXPECT_EQ(DateOf(Task(0).Due), tools::Date(2026, 5, 20));
    ASSERT_TRUE(field.SetDate(tools::Date(2026, 7, 8)));
    browser_->CommitCellEdit();
    EXPECT_EQ(DateOf(Task(0).Due), tools::Date(2026, 7, 8));
    ASSERT_TRUE(field.Enter(""));
    browser_->CommitCellEdit();
    // An emptied field must leave the member unset; a default date stored in it would still count
    // as set.
    EXPECT_FALSE(Task(0).Due.IsSet());

    // When: no editor.
    Edit(kWhen);
    EXPECT_TRUE(browser_->GetCellEditor().IsEmpty());
    // The browser keeps the position of the edit even where the column gets no editor window.
    EXPECT_EQ(browser_->GetEditColumn(), kWhen);
}

TEST_F(ListBrowserCellsTest, ImageChoicesShowAnImageAndEditAsAListWithImages) {
    config_.Columns.At(kPriority)->DisplayType = TwColumnDisplay::kOwnDrawn;
    // Without images: an image control, editing too.
    browser_->Reinitialise();
    EXPECT_EQ(browser_->GetColumnEntries()[kPriority].display.GetKind(), gui::WindowKind::kImageControl);
    Edit(kPriority);
    EXPECT_EQ(browser_->GetCellEditor().GetKind(), gui::WindowKind::kImageControl);
    // Ends the edit on the image control, so that the rebuilt columns below start without one.
    browser_->EndCellEdit();

    // Four images against 25 choices: the entry count of the list then shows which of the two
    // numbers it follows.
    browser_->images = {browser_->GetCollapsedImage(), browser_->GetExpandedImage(), browser_->GetCollapsedImage(),
                        browser_->GetExpandedImage()};
    Task(0).Priority = 1;
    browser_->Reinitialise();
    const gui::Window display = browser_->GetColumnEntries()[kPriority].display;
    browser_->LoadCellWindow(kPriority, Item(0), display, false);
    EXPECT_FALSE(display.GetImage().IsEmpty());
    Edit(kPriority);
    gui::ListBox list = gui::ListBox::From(browser_->GetCellEditor());
    ASSERT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.GetEntryCount(), 4);  // as many as there are images
    EXPECT_TRUE(gui::HasListEntryImage(list, 3));
    EXPECT_EQ(list.GetSelectEntry(), "P1");
    ASSERT_TRUE(list.Pick("P2"));
    EXPECT_EQ(Task(0).Priority, 2);
}

// A date edited through a check box has only two outcomes, today or nothing. The second click on
// the same box also shows that the commit of the first one left the editor open.
TEST_F(ListBrowserCellsTest, CheckBoxOnADateStoresTodayOrClears) {
    Edit(kDone, 1);  // no Done yet
    gui::CheckBox box = gui::CheckBox::From(browser_->GetCellEditor());
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_FALSE(box.IsChecked());
    box.Click();  // a click commits
    EXPECT_EQ(DateOf(Task(1).Done), tools::Date::Today());
    box.Click();
    EXPECT_FALSE(Task(1).Done.IsSet());
}

// The box starts checked because Done has a date. A commit that stored its state without comparing
// would replace 4 March 2026 with today, so an untouched box has to send nothing.
TEST_F(ListBrowserCellsTest, ASetDoneLeftAloneSendsNoChange) {
    Edit(kDone);
    browser_->CommitCellEdit();
    browser_->EndCellEdit();
    EXPECT_EQ(DateOf(Task(0).Done), tools::Date(2026, 3, 4));
    EXPECT_EQ(changes_.changes, 0);
}

TEST_F(ListBrowserCellsTest, AListLeftUnselectedSendsNothing) {
    Task(1).Priority = 99;  // no choice has this number
    Edit(kPriority, 1);
    gui::ListBox list = gui::ListBox::From(browser_->GetCellEditor());
    // Makes sure that nothing is selected. Looking up an empty text with GetChoiceIndex would give
    // 0, so a commit that went ahead would turn 99 into 0.
    list.SetNoSelection();
    browser_->CommitCellEdit();
    EXPECT_EQ(Task(1).Priority, 99);
    EXPECT_EQ(changes_.changes, 0);
}

TEST_F(ListBrowserCellsTest, FocusLeavingCommitsEscapeDoesNot) {
    Edit(kTitle);
    gui::Window editor = browser_->GetCellEditor();
    // The focus has to be in the editor first, or moving it to the data window would not count as
    // leaving the editor.
    gui::test::MoveFocus(editor);
    editor.SetText("Changed");
    gui::test::MoveFocus(browser_->GetBrowseBox().GetDataWindow());
    EXPECT_TRUE(browser_->GetCellEditor().IsEmpty());
    EXPECT_EQ(Task(0).Title, UString(u"Changed"));
    // The editor dies in the posted job, not at once.
    EXPECT_FALSE(editor.IsEmpty());
    // The handle turns empty only once the window is deleted, so checking it before and after the
    // jobs shows when that happens.
    queue_.RunJobs();
    EXPECT_TRUE(editor.IsEmpty());

    Edit(kTitle);
    editor = browser_->GetCellEditor();
    gui::test::MoveFocus(editor);
    editor.SetText("Dropped");
    gui::test::SendKey(editor, gui::kKeyEscape);
    EXPECT_TRUE(browser_->GetCellEditor().IsEmpty());
    // Still the text of the first edit: Escape ends the edit and drops "Dropped".
    EXPECT_EQ(Task(0).Title, UString(u"Changed"));
    queue_.RunJobs();
    EXPECT_TRUE(editor.IsEmpty());

    Edit(kTitle);
    editor = browser_->GetCellEditor();
    gui::test::MoveFocus(editor);
    editor.SetText("Returned");
    gui::test::SendKey(editor, gui::kKeyReturn);
    EXPECT_TRUE(browser_->GetCellEditor().IsEmpty());
    EXPECT_EQ(Task(0).Title, UString(u"Returned"));
}

TEST_F(ListBrowserCellsTest, TheEditFollowsItsRowAndEndsWithIt) {
    config_.SortInfos = browser_test::Keys({{u"Title", true}});
    browser_->ApplyConfiguration();  // Read, Write
    // Row 1 is "Write", which is Task(0) in the list. Only the rows are sorted; the list keeps its
    // order.
    Edit(kTitle, 1);
    ASSERT_FALSE(browser_->GetCellEditor().IsEmpty());
    CellTask early;
    early.Title = u"Aaa";
    browser_->InsertRow(early, TwPropertyNameList());  // Aaa, Read, Write
    // "Aaa" sorts to the front and pushes "Write" from row 1 to row 2, and the edit moves with its
    // item.
    EXPECT_EQ(browser_->GetEditRow(), 2);
    gui::Window editor = browser_->GetCellEditor();
    // "Wrote" still sorts behind "Read", so the row stays at 2 for the removal below.
    editor.SetText("Wrote");
    browser_->CommitCellEdit();
    EXPECT_EQ(Task(0).Title, UString(u"Wrote"));

    editor.SetText("Lost");
    // The text "Lost" is not committed yet. With its item gone it must be dropped and not land in
    // a neighbouring row.
    browser_->RemoveRow(2);
    EXPECT_TRUE(browser_->GetCellEditor().IsEmpty());
    ASSERT_EQ(list_.Count(), 2);
    EXPECT_EQ(Task(0).Title, UString(u"Read"));
    EXPECT_EQ(Task(1).Title, UString(u"Aaa"));
}

// Rows that bring the scroll bar narrow the columns inside the model's
// notice of them: an edit going on stays open and unstored, its editor over
// its narrowed cell.
TEST_F(ListBrowserCellsTest, AnEditOutlastsTheScrollBarComing) {
    // With AutoSize the columns fill the data window, so a narrower data window has to narrow them
    // too.
    config_.AutoSize = 1;
    browser_->Reinitialise();
    const gui::BrowseBox& box = browser_->GetBrowseBox();
    const int32_t wide = box.GetDataWindow().GetOutputSize().width;
    // The ids of the box are the entry index plus one; id 0 is no entry's column.
    const int32_t titleWidth = box.GetColumnWidth(kTitle + 1);
    Edit(kTitle, 0);
    gui::Window editor = browser_->GetCellEditor();
    ASSERT_FALSE(editor.IsEmpty());
    editor.SetText("Writing");
    const int changes = changes_.changes;
    CellTask more;
    more.Title = u"More";
    // Adds rows until the scroll bar takes its share of the width. The limit of 100 keeps the loop
    // finite if it does not come, and the assertion below then reports it.
    while (box.GetDataWindow().GetOutputSize().width == wide && list_.Count() < 100) {
        browser_->InsertRow(more, TwPropertyNameList());
    }
    ASSERT_EQ(box.GetDataWindow().GetOutputSize().width, wide - gui::Settings::GetScrollBarSize());

    ASSERT_EQ(browser_->GetCellEditor(), editor);
    EXPECT_EQ(editor.GetText(), "Writing");
    EXPECT_EQ(Task(0).Title, UString(u"Write"));
    EXPECT_EQ(changes_.changes, changes);
    // Adds up the columns by position, since ids and positions can differ. The sum must fit, or
    // the last column would reach past the data window.
    int32_t right = 0;
    for (uint16_t p = 0; p < box.GetColumnCount(); ++p) right += box.GetColumnWidth(box.GetColumnId(p));
    EXPECT_LE(right, box.GetDataWindow().GetOutputSize().width);
    ASSERT_EQ(browser_->GetEditRow(), 0);
    const gui::Rect cell = box.GetFieldRect(0, kTitle + 1);
    // The title cell has to be really narrower, or the editor would match its width without having
    // been moved.
    EXPECT_LT(cell.GetWidth(), titleWidth);
    EXPECT_EQ(editor.GetOutputSize().width, cell.GetWidth());
    browser_->CommitCellEdit();
    EXPECT_EQ(Task(0).Title, UString(u"Writing"));
}

TEST_F(ListBrowserCellsTest, NewEntryCommitInsertsTheEditedPropertyOnDefaults) {
    const uint16_t rows = browser_->GetRowModel()->GetRowCount();
    // The new-entry row is addressed by the row number just past the last row, together with a
    // null item.
    browser_->StartCellEdit(kTitle, rows, nullptr);
    gui::Window editor = browser_->GetCellEditor();
    ASSERT_FALSE(editor.IsEmpty());
    EXPECT_EQ(editor.GetText(), "");
    editor.SetText("Fresh");
    browser_->CommitCellEdit();
    ASSERT_EQ(list_.Count(), 3);
    // Compared with a fresh CellTask and not with literals, so the expectations follow the struct
    // if its defaults change.
    const CellTask defaults;
    EXPECT_EQ(Task(2).Title, UString(u"Fresh"));
    EXPECT_EQ(Task(2).Priority, defaults.Priority);
    EXPECT_FALSE(Task(2).Done.IsSet());
    EXPECT_EQ(Task(2).Categories, defaults.Categories);
}

TEST_F(ListBrowserCellsTest, WithoutTheEditingFlagNoEditorIsMade) {
    // The new browser is built before the assignment deletes the old one. changes_ listens to the
    // old row model only, so it counts nothing here.
    browser_ = std::make_unique<CellBrowser>(top_, 0, 0, &source_, &config_);
    browser_->RebuildColumns();
    Edit(kTitle, 1);
    EXPECT_TRUE(browser_->GetCellEditor().IsEmpty());
    // As with the When column, the position of the edit is kept although there is no editor.
    EXPECT_EQ(browser_->GetEditRow(), 1);
}

}  // namespace

namespace {

// Does for the combo box and the date field what the title test does for a plain edit field:
// losing the focus commits and ends the edit.
TEST_F(ListBrowserCellsTest, ComposedEditorsCommitWhenTheFocusLeaves) {
    for (const Column column : {kCategories, kDue}) {
        SCOPED_TRACE(column);
        Edit(column);
        gui::Window editor = browser_->GetCellEditor();
        ASSERT_FALSE(editor.IsEmpty());
        gui::test::MoveFocus(editor);
        if (column == kCategories) {
            editor.SetText("c");
        } else {
            ASSERT_TRUE(gui::DateField::From(editor).SetDate(tools::Date(2026, 9, 9)));
        }
        gui::test::MoveFocus(browser_->GetBrowseBox().GetDataWindow());
        EXPECT_TRUE(browser_->GetCellEditor().IsEmpty());
    }
    EXPECT_EQ(Task(0).Categories, UString(u"c"));
    EXPECT_EQ(DateOf(Task(0).Due), tools::Date(2026, 9, 9));

    // Return in the edit part of a combo box commits and ends as well.
    Edit(kCategories);
    gui::Window editor = browser_->GetCellEditor();
    gui::test::MoveFocus(editor);
    editor.SetText("d");
    // The key goes to the window that has the focus, which is the edit part inside the combo box
    // and not the combo box that the browser knows as its editor.
    gui::test::SendKey(gui::Window::GetFocused(), gui::kKeyReturn);
    EXPECT_TRUE(browser_->GetCellEditor().IsEmpty());
    EXPECT_EQ(Task(0).Categories, UString(u"d"));
}

}  // namespace

namespace {

TEST_F(ListBrowserCellsTest, APickThatMovesTheRowEndsTheEditLater) {
    // With 5 for Read, a pick of 9 for Write is enough to swap the two rows, and the commit
    // happens while the list is still handling the pick.
    Task(1).Priority = 5;
    config_.SortInfos = browser_test::Keys({{u"Priority", true}});
    browser_->ApplyConfiguration();  // Write (3), Read (5)
    Edit(kPriority, 0);
    gui::ListBox list = gui::ListBox::From(browser_->GetCellEditor());
    ASSERT_FALSE(list.IsEmpty());
    ASSERT_TRUE(list.Pick("P9"));  // Write goes behind Read, inside the list's own handler
    // Task goes by the place in the list, so index 0 is still Write after the rows have changed
    // places.
    EXPECT_EQ(Task(0).Priority, 9);
    EXPECT_TRUE(browser_->GetCellEditor().IsEmpty());
    EXPECT_FALSE(list.IsEmpty());  // deleted by the job queue, not in its handler
    queue_.RunJobs();
    EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
