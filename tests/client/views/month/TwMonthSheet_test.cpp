// The month view's sheet in its view (Monday first): switching between the
// single month and the weeks of the multi-week kind, the options written
// back on the way, the title editor's parts and the row titles of the
// first cells at every width.
#include "client/views/month/TwMonthSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/options/TwMonthViewOptions.h"
#include "platform/gui/international.h"
#include "platform/gui/settings.h"
#include "tests/client/views/month/month_view_support.h"

namespace {

using month_view_test::DateList;
using month_view_test::MonthViewTest;
using month_view_test::RowStarts;
using tools::Date;

// Copies the stored dates as plain numbers in their stored order, so a test can compare them with
// a list and notice a wrong order too.
std::vector<uint32_t> StoredWeeks(const TwMonthViewOptions& options) {
    std::vector<uint32_t> out;
    for (uint16_t i = 0; i < options.DateList.Count(); ++i) out.push_back(options.DateList.At(i)->Date);
    return out;
}

// Follows one view through month, weeks and month again. The weeks come from the month on screen,
// not from the stored January 4, and the cursor's date has to survive each switch.
TEST_F(MonthViewTest, TheModeTurnsTheLayoutBetweenMonthAndWeeks) {
    UseOptions({20210104}).WeekDays = 0x1F;  // Monday to Friday
    TwMonthView& view = Start(2, DateList({20210210}));
    // The month shows all seven days even though the options name only five; the work week takes
    // effect in the multi-week kind alone.
    ASSERT_EQ(view.sheet.cellsPerRow, 7);
    component_->SetViewMode(4, true);
    EXPECT_EQ(store_, 4);
    EXPECT_EQ(view.sheet.viewKind, 4);
    EXPECT_EQ(view.sheet.cellsPerRow, 5);  // the work week of the options
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210201, 20210208, 20210215, 20210222}));
    EXPECT_EQ(view.sheet.GetLastShownDate(), Date(20210226));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));

    // May 5 is a Wednesday, so the rows start on Monday, May 3, and the number of weeks stays at
    // four.
    view.GotoDate(Date(20210505));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210503, 20210510, 20210517, 20210524}));
    // Back to the month: the weeks are kept for the next multi-week view.
    component_->SetViewMode(2, true);
    EXPECT_EQ(view.sheet.viewKind, 2);
    EXPECT_EQ(view.sheet.cellsPerRow, 7);
    // May 1, 2021 is a Saturday, so its week starts on April 26. The rows run from there to the
    // week of May 31, which makes six.
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210426));
    EXPECT_EQ(view.sheet.rowCount, 6);
    EXPECT_EQ(StoredWeeks(style_.MonthViewOptionsMultiWeek),
              (std::vector<uint32_t>{20210503, 20210510, 20210517, 20210524}));
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210505));
}

// Without options there is no stored week list to change, so the view must move its own single
// week: March 17 is a Wednesday and its Monday is the 15th.
TEST_F(MonthViewTest, WithoutOptionsTheWeeksStillGoToTheDate) {
    TwMonthView& view = Start(4, DateList({20210104}), false);
    ASSERT_EQ(view.viewOptions, nullptr);
    view.GotoDate(Date(20210317));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210315}));
}

TEST_F(MonthViewTest, TheTitleEditorWaitsHiddenInTheViewWindow) {
    TwMonthView& view = Start(2, DateList({20210210}));
    const gui::Window editor = view.sheet.titleEditWindow.GetWindow();
    EXPECT_EQ(editor.GetParent(), view.GetWindow());
    EXPECT_EQ(editor.GetStyle(), TwMonthTitleEditWindow::kStyle);
    EXPECT_FALSE(editor.IsVisible());
    EXPECT_EQ(view.sheet.titleEditWindow.titleEditView, view.sheet.titleEditView.get());
    EXPECT_EQ(view.sheet.titleEditEngine->GetDefaultFont(), view.GetWindow().GetFont());
    EXPECT_EQ(view.sheet.textMeasureEngine->GetDefaultFont(), view.GetWindow().GetFont());
    // One more than the double-click time, so the second click of a double click comes before the
    // timer ends.
    EXPECT_EQ(view.sheet.clickTimer.GetTimeout(), gui::Settings::GetStyle().doubleClickTime + 1);
    // Header and lines follow one line of the cell font.
    const int32_t line = view.sheet.GetTextHeight();
    ASSERT_GT(line, 0);
    // All heights follow from the measured line. A line of 14 gives 18 for header and lines, 4 for
    // the quarter (18 / 4 cut off) and a pitch of 20.
    EXPECT_EQ(view.sheet.headerHeight, line + 4);
    EXPECT_EQ(view.sheet.lineHeight, line + 4);
    EXPECT_EQ(view.sheet.quarterLine, (line + 4) / 4);
    EXPECT_EQ(view.sheet.linePitch, line + 6);
    EXPECT_EQ(view.sheet.weekLabel, "Week ");
}

// The form of each row title at a view width: 3 long month name and week,
// 2 short name and week, 1 short name alone, 0 the day alone.
std::vector<int> RowTitleForms(TwMonthView& view, int32_t width) {
    const gui::International international = gui::Settings::GetInternational();
    view.GetWindow().SetPosSize(0, 0, width, 400);
    view.OnResize();
    std::vector<int> forms;
    for (const auto& cell : view.sheet.dayCells) {
        if (!cell->isRowStart) continue;
        const std::string day = std::to_string(cell->date.GetDay());
        const std::string month = international.GetMonthName(cell->date.GetMonth(), true);
        const std::string shortMonth = international.GetMonthName(cell->date.GetMonth(), false);
        int form = 0;
        if (cell->dayText == month + " " + day) form = 3;
        else if (cell->dayText == shortMonth + " " + day) form = cell->weekText.empty() ? 1 : 2;
        else EXPECT_EQ(cell->dayText, day);
        if (form >= 2) {
            // Searching backwards from position 0 can only match at the very start, so this tests
            // the prefix.
            EXPECT_EQ(cell->weekText.rfind("Week ", 0), 0u);
        } else {
            EXPECT_EQ(cell->weekText, "");
        }
        forms.push_back(form);
    }
    return forms;
}

// Stops the time at 10:00 on one date. Local time and UTC are the same, so no time zone can move
// the day.
class FixedClock final : public tools::Clock {
public:
    explicit FixedClock(uint32_t date) : now_(Date(date), tools::Time(10, 0)) {}
    tools::DateTime Now() const override { return now_; }
    tools::DateTime NowUtc() const override { return now_; }

private:
    tools::DateTime now_;
};

// The titles take one form together: when one of them does not fit, the others step down with it.
// The widths shrink in steps of 40, and each layout starts anew from the options of a single view.
TEST_F(MonthViewTest, RowTitlesShareOneFormThatFits) {
    TwMonthView& view = Start(2, DateList({20210210}));  // rows from February 1, 8, 15, 22
    std::vector<int> levels;
    for (int32_t width = 1600; width >= 120; width -= 40) {
        SCOPED_TRACE(width);
        const std::vector<int> forms = RowTitleForms(view, width);
        ASSERT_EQ(forms.size(), 4u);
        for (int form : forms) EXPECT_EQ(form, forms.front());
        levels.push_back(forms.front());
    }
    // Wide the long form, narrow the day alone, never back up on the way.
    EXPECT_EQ(levels.front(), 3);
    EXPECT_EQ(levels.back(), 0);
    for (size_t i = 1; i < levels.size(); ++i) EXPECT_LE(levels[i], levels[i - 1]);
}

// February 15 is a Monday and starts the third row. Today's title is bold and needs more room, and
// as all rows share a form, the others may turn shorter at widths where the plain pass still had
// room.
TEST_F(MonthViewTest, ARowStartingTodayMeasuresEveryTitleBold) {
    TwMonthView& view = Start(2, DateList({20210210}));
    std::vector<int> plain;
    // Steps of 8 instead of 40, since bold text is only a little wider and the widths where the
    // forms differ could fall between coarser steps.
    for (int32_t width = 1600; width >= 120; width -= 8) plain.push_back(RowTitleForms(view, width).front());
    const FixedClock today(20210215);
    tools::SetClock(&today);
    std::vector<int> bold;
    for (int32_t width = 1600; width >= 120; width -= 8) bold.push_back(RowTitleForms(view, width).front());
    // The clock was set by address and is a local object here, so it has to be taken out again
    // before the test ends. Doing it ahead of the ASSERT covers an early return as well.
    tools::ResetClock();
    ASSERT_EQ(bold.size(), plain.size());
    bool narrower = false;
    for (size_t i = 0; i < bold.size(); ++i) {
        EXPECT_LE(bold[i], plain[i]);
        narrower = narrower || bold[i] < plain[i];
    }
    // Without one real difference the loop above would also pass if bold were never measured.
    EXPECT_TRUE(narrower);
}

TEST_F(MonthViewTest, MarkStripsAndFreedLines) {
    TwMonthView& view = Start(2, DateList({20210210}));
    TwMonthSheet& sheet = view.sheet;
    // The strip keeps 2 pixels from each edge and is at most 5 wide, here from 12 to 16. In the
    // second case the inset leaves only column 12, in the last two it leaves no width or no
    // height.
    struct Case {
        gui::Rect rect;
        gui::Rect strip;
    };
    const Case cases[] = {
        {{10, 20, 100, 40}, {12, 22, 16, 38}},
        {{10, 20, 14, 40}, {12, 22, 12, 38}},  // narrower than the strip
        {{10, 20, 13, 40}, {10, 20, 13, 40}},  // no room: the rectangle itself
        {{10, 20, 100, 23}, {10, 20, 100, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.right * 1000 + c.rect.bottom);
        EXPECT_EQ(sheet.GetMarkRect(c.rect), c.strip);
    }
    EXPECT_TRUE(sheet.IsInHeader({5, sheet.headerHeight - 1}));
    EXPECT_FALSE(sheet.IsInHeader({5, sheet.headerHeight}));

    for (const auto& cell : sheet.dayCells) cell->MarkLineUsed(2);
    sheet.FreeLineInRange(2, Date(20210203), Date(20210205));
    for (const auto& cell : sheet.dayCells) {
        const bool freed = !(cell->date < Date(20210203)) && !(Date(20210205) < cell->date);
        EXPECT_EQ(cell->usedLines[2], !freed) << cell->date.GetDate();
    }
    sheet.ClearUsedLines();
    for (const auto& cell : sheet.dayCells) EXPECT_TRUE(cell->usedLines.empty());
}

// The sheet works with its own copy of the flags, so changed options show only after ReadOptions.
// The stacked weekend takes one column, which gives 6; side by side it takes two, which gives 7.
TEST_F(MonthViewTest, ChangedOptionsLayTheViewOutAnew) {
    TwEventViewOptions& options = UseOptions();
    options.CompressWeekendVertically = 1;
    TwMonthView& view = Start(2, DateList({20210210}));
    ASSERT_EQ(view.sheet.columnCount, 6);
    options.CompressWeekendVertically = 0;
    options.CompressWeekendHorizontally = 1;
    options.ShowEndTimes = 0;
    view.sheet.ReadOptions();
    EXPECT_EQ(view.sheet.compressHorizontally, 1);
    EXPECT_EQ(view.sheet.columnCount, 7);
    EXPECT_EQ(view.sheet.showEndTimes, 0);
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));
    // Its end writes the flags back.
    options.CompressWeekendHorizontally = 0;
    // The option was just reset to 0, so the 1 found afterwards can only have been written back by
    // the ending sheet. The view reference is not used beyond this point.
    component_->SetViewModeValue(0);
    component_->BuildView(DateList({20210210}), true);
    Drain();
    EXPECT_EQ(options.CompressWeekendHorizontally, 1);
    EXPECT_EQ(options.ShowEndTimes, 0);
}

// January 1, 2021 is a Friday, so the week from December 28 holds only three January days. Under
// the four-day rule the next week is week 1; under the January 1 rule that first week already
// counts, and the next is week 2.
TEST_F(MonthViewTest, RowTitlesCountWeeksByTheViewsRule) {
    TwMonthView& view = Start(2, DateList({20210110}));  // January 2021 from December 28
    // Wide enough for the long form, since narrow titles drop the week text.
    view.GetWindow().SetPosSize(0, 0, 1600, 400);
    view.OnResize();
    const TwMonthDayCell& second = *view.sheet.dayCells[static_cast<size_t>(view.sheet.cellsPerRow)];
    ASSERT_EQ(second.date, Date(20210104));
    struct Case {
        uint8_t rule;
        const char* weekText;
    };
    const Case cases[] = {
        {gui::kWeekFirstWithFourDays, "Week 1 "},
        {gui::kWeekHoldsFirstJanuary, "Week 2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        view.weekCountStart = c.rule;
        // Rewrites the texts in the existing cells, so the reference taken above still shows the
        // current title.
        view.RefreshRowTitles();
        EXPECT_EQ(second.weekText, c.weekText);
    }
}

}  // namespace
