// The month view as the event-view component makes it (Monday first): its
// window and children, the scroll period, showing, going to and removing
// weeks, stepping and scrolling through the weeks, the small calendar that
// follows, and what its end writes back and takes off the chain.
#include "client/views/month/TwMonthView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/frame/TwFrame.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/views/common/TwVEvent.h"
#include "core/values/TwPropertyLists.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/help_box.h"
#include "platform/gui/image.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/gui/tracking.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/gui/invalidation_log.h"
#include "platform/gui/message_box.h"
#include "platform/gui/scroll_bar_steps.h"
#include "platform/gui/scroll_input.h"

#include "tests/client/session/address_book_test_support.h"
#include "tests/client/views/month/month_view_support.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/platform/gui/offered_data.h"
#include "tests/platform/gui/shown_menu.h"

namespace {

using binding::UString;
using item_browser_test::Record;
using item_browser_test::Records;
using month_view_test::DateList;
using month_view_test::MonthViewTest;
using month_view_test::RowStarts;
using month_view_test::Shown;
using tools::Date;

// No options are set up before the view starts, so it runs on its defaults: a period of 12 months
// and a null viewOptions. The later tests lean on the sheet checked here. February 2021 runs from
// Monday the 1st to Sunday the 28th, so its 28 days fill four rows of seven and cell k holds
// February k + 1; cell 9, for instance, is February 10.
TEST_F(MonthViewTest, BuiltAsTheComponentBuildsIt) {
    TwMonthView& view = Start(2, DateList({20210210}));
    EXPECT_EQ(view.vScrollBar.bar.GetStyle(), 0x102000u);
    EXPECT_EQ(view.prevButton.GetStyle(), 0xC00200u);
    EXPECT_EQ(view.nextButton.GetStyle(), 0xC00200u);
    EXPECT_EQ(view.sheet.viewKind, 2);
    EXPECT_EQ(view.sheet.compressVertically, 1);
    EXPECT_EQ(view.sheet.rowCount, 4);  // February 2021 starts on a Monday
    EXPECT_EQ(view.GetShownDateList().At(0), Date(20210201));
    tools::DateTime cursor;
    // The date given to Start picks the month and also takes the cursor: the first shown day is
    // February 1, but the cursor stands on February 10.
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));
    // Without view options the period is the default and nothing is kept.
    EXPECT_EQ(view.viewOptions, nullptr);
    EXPECT_EQ(view.vScrollBar.rangeInMonths, 12u);
}

// The bar counts weeks. Its maximum is what the period has beyond the rows on show, and its
// minimum stays 0. The six rows come from the stored week list, not from the single date given to
// Start, so the options must be in place before the view is built.
TEST_F(MonthViewTest, TheScrollRangeCoversThePeriodLessTheShownWeeks) {
    struct Case {
        uint32_t firstWeek;
        uint32_t storedMonths;
        uint32_t months;
        // For the stored 5000 the view falls back to 12 months. The year from Monday, January 1,
        // 2024 has 366 days and so touches 53 weeks; less the six rows on show that leaves 47.
        int32_t rangeMax;
    };
    // Six weeks from the first: a quarter of 14 weeks leaves 8 to scroll,
    // one of 13 weeks all but the last.
    const Case cases[] = {
        {20210104, 3, 3, 8},
        {20240101, 3, 3, 12},
        {20240101, 5000, 12, 47},  // a stored period past reach reads as a year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstWeek);
        const Date first(c.firstWeek);
        // Six Mondays in a row, written as plain numbers because the list stores dates that way.
        // UseOptions returns the options it set up, which lets the stored period be changed in the
        // same statement, still ahead of Start.
        UseOptions({first.GetDate(), (first + 7).GetDate(), (first + 14).GetDate(), (first + 21).GetDate(),
                    (first + 28).GetDate(), (first + 35).GetDate()})
            .ScrollBarRangeInMonths = c.storedMonths;
        TwMonthView& view = Start(4, DateList({c.firstWeek}), false);
        EXPECT_EQ(view.sheet.rowCount, 6);
        EXPECT_EQ(view.vScrollBar.rangeInMonths, c.months);
        EXPECT_EQ(view.vScrollBar.bar.GetRangeMin(), 0);
        EXPECT_EQ(view.vScrollBar.bar.GetRangeMax(), c.rangeMax);
        // A period past the bar's reach changes nothing.
        const int32_t before = view.vScrollBar.bar.GetRangeMax();
        view.SetScrollRange(5000, false);
        EXPECT_EQ(view.vScrollBar.rangeInMonths, c.months);
        EXPECT_EQ(view.vScrollBar.bar.GetRangeMax(), before);
        // This ends the view, so the reference from Start must not be used after it. The next pass
        // sets up its own options and starts a new view from them.
        NewComponent();
    }
}

// A date stands for the whole week around it. January 20 and 21 both fall in the week of January
// 18 and give one row, and January 5 gives the row of January 4, which goes first although it was
// named second.
TEST_F(MonthViewTest, ShowDatesTakesTheWeeksInOrderAndAnEmptyListKeepsThem) {
    UseOptions({20210104});
    TwMonthView& view = Start(4, DateList({20210104}), false);
    view.ShowDates(DateList({20210120, 20210105, 20210121}));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
    view.ShowDates(CDateList(0, 5));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
}

// The month is filled up to whole weeks. May 1, 2021 is a Saturday and May 31 a Monday, so the
// sheet runs from Monday, April 26 to Sunday, June 6, six rows. A number that is no date leaves
// the sheet as it stands.
TEST_F(MonthViewTest, GotoDateShowsItsMonthWithTheCursorOnIt) {
    TwMonthView& view = Start(2, DateList({20210210}));
    view.GotoDate(Date(20210515));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210426));
    EXPECT_EQ(view.sheet.GetLastShownDate(), Date(20210606));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210515));
    view.GotoDate(Date(20211340));  // not a date
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210426));
}

TEST_F(MonthViewTest, BringingAHiddenWeekdayIntoViewShowsItsMonth) {
    // One bit for each weekday, Monday lowest, so 0x1F leaves out Saturday and Sunday. It is set
    // before Start because the view takes its weekdays from the options when it is built.
    UseOptions({20210104}).WeekDays = 0x1F;  // Monday to Friday
    TwMonthView& view = Start(4, DateList({20210104}), false);
    // February 10 is a Wednesday and has a column, so the multi-week view just changes its row to
    // the week of February 8. The Saturday below has no column in this sheet; showing its week
    // would not bring it into sight, hence the change to the month.
    view.BringDateIntoView(tools::DateTime(Date(20210210), tools::Time(9, 0)), true);
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210208}));
    view.BringDateIntoView(tools::DateTime(Date(20210213), tools::Time(9, 0)), true);  // a Saturday
    EXPECT_EQ(view.sheet.viewKind, 2);
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210201));
    EXPECT_EQ(view.sheet.rowCount, 4);
    // The change of kind is also handed on as a view mode: store_ holds 2, the same number as the
    // month's viewKind.
    EXPECT_EQ(store_, 2);
}

// Vertical compression stacks the weekend in one column, which takes Saturday and Sunday side by
// side; with Sunday first they stand at the two ends of a row. The month stays, but its weeks are
// cut anew: from Sunday, January 31 to Saturday, March 6, five rows, with the cursor still on
// February 10.
TEST_F(MonthViewTest, SundayFirstTurnsVerticalCompressionHorizontalAndKeepsTheMonth) {
    TwMonthView& view = Start(2, DateList({20210210}));
    ASSERT_EQ(view.sheet.compressVertically, 1);
    view.FirstWeekdayChanged(0, TwMonthGrid::kSunday);
    EXPECT_EQ(view.sheet.compressVertically, 0);
    EXPECT_EQ(view.sheet.compressHorizontally, 1);
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210131));
    EXPECT_EQ(view.sheet.GetLastShownDate(), Date(20210306));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));
}

// The last remaining row cannot be removed, since the sheet would have nothing to show. With three
// rows the middle one goes, and the rows around it stay without a new week being put in its place.
TEST_F(MonthViewTest, RemovingAWeekLeavesTheOthersAndTheCursorNearby) {
    UseOptions({20210104});
    TwMonthView& single = Start(4, DateList({20210104}), false);
    single.RemoveWeekOfDate(Date(20210106));
    EXPECT_EQ(RowStarts(single), (std::vector<uint32_t>{20210104}));
    NewComponent();

    UseOptions({20210104, 20210111, 20210118});
    TwMonthView& view = Start(4, DateList({20210104}), false);
    ASSERT_EQ(view.sheet.rowCount, 3);
    view.sheet.SelectDateRange(Date(20210113), Date(20210113));
    view.RemoveWeekOfDate(Date(20210113));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    // The selected January 13 went with its row. The nearest shown day before it is the Sunday
    // that ends the row of January 4.
    EXPECT_EQ(cursor.GetDate(), Date(20210110));  // the last shown day before it
}

// Follows the state kept in the options over the life of a view: it is read at the start, changed
// by ShowDates, and written back when the view ends. The dispatch chain is counted before the
// start, while the view is up and after its end, so an entry left behind would show.
TEST_F(MonthViewTest, ItsEndKeepsTheWeeksAndThePeriodAndLeavesTheChain) {
    UseOptions({20210104, 20210118}).ScrollBarRangeInMonths = 24;
    const size_t chain = component_->GetChain().GetCount();
    TwMonthView& view = Start(4, DateList({20210104}), false);
    EXPECT_EQ(component_->GetChain().GetCount(), chain + 1);
    // These three weeks differ from the two that were stored, so finding them in the options
    // afterwards proves that the view wrote its own rows back. The period was not changed and must
    // come back as the 24 it was read as.
    view.ShowDates(DateList({20210301, 20210315, 20210329}));
    // Away to the day mode, which has no maker here: the month view goes.
    component_->SetViewModeValue(0);
    component_->BuildView(DateList({20210301}), true);
    // The old view is checked for after the queued work has run, not right after BuildView.
    Drain();
    EXPECT_EQ(component_->GetMonthView(), nullptr);
    EXPECT_EQ(component_->GetChain().GetCount(), chain);
    std::vector<uint32_t> stored;
    for (uint16_t i = 0; i < style_.MonthViewOptionsMultiWeek.DateList.Count(); ++i)
        stored.push_back(style_.MonthViewOptionsMultiWeek.DateList.At(i)->Date);
    EXPECT_EQ(stored, (std::vector<uint32_t>{20210301, 20210315, 20210329}));
    EXPECT_EQ(style_.EventViewOptions.ScrollBarRangeInMonths, 24u);
}

TEST_F(MonthViewTest, TheSmallCalendarFollowsTheShownDates) {
    // The calendar is attached ahead of Start, because the first thing checked is that the view
    // hands over its dates when it is put in place, without a later change to prompt it.
    AttachCalendar();
    UseOptions({20210104});
    TwMonthView& view = Start(4, DateList({20210104}), false);
    EXPECT_EQ(CalendarSelection(), Shown(view));  // from the start, once in place
    // One row: nothing goes, the calendar gets the dates again.
    calendar_->SelectNone();
    // The calendar's selection was emptied just before, so a match with the shown dates can only
    // come from this call having sent them again, even though the rows did not change.
    view.RemoveWeekOfDate(Date(20210106));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104}));
    EXPECT_EQ(CalendarSelection(), Shown(view));

    view.ShowDates(DateList({20210104, 20210111, 20210118}));
    // Three weeks of seven days. After the middle week is removed the calendar must drop those
    // seven days, although they lie between two weeks that stay selected.
    EXPECT_EQ(CalendarSelection().size(), 21u);
    view.RemoveWeekOfDate(Date(20210113));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
    EXPECT_EQ(CalendarSelection(), Shown(view));
}

// A step keeps the place of the week in its month, counted by the Sunday that ends it, and not the
// day of the month. January 10 is the second Sunday of January 2021 and April 11 the second of
// April, so a step of three months leads from the week of January 4 to that of April 5, and the
// step back returns to the start.
TEST_F(MonthViewTest, TheStepButtonsMoveByTheScrollPeriod) {
    AttachCalendar();
    UseOptions({20210104}).ScrollBarRangeInMonths = 3;
    TwMonthView& view = Start(4, DateList({20210104}), false);
    ASSERT_EQ(view.vScrollBar.rangeInMonths, 3u);
    // January's second week end goes to April's second: the week from April 5.
    view.nextButton.Click();
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210405}));
    EXPECT_EQ(CalendarSelection(), Shown(view));
    view.prevButton.Click();
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104}));
    // A date is taken to its week, on the first shown weekday; without
    // keeping the weekday, first to the week that holds its month's 1st.
    view.MoveToDate(Date(20210520), true);
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210517}));
    // May 1, 2021 is a Saturday, so the week holding it begins on April 26. The same date with the
    // weekday kept gave May 17, the week of May 20 itself.
    view.MoveToDate(Date(20210520), false);
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210426}));
}

// One unit of the bar is one week. The view keeps its own copy of the thumb's place in
// lastThumbPos, which has to agree with the bar after a move, as later moves are told apart by it.
TEST_F(MonthViewTest, TheScrollBarMovesTheWeeksWithItsThumb) {
    TwMonthView& view = Start(2, DateList({20210210}));
    gui::ScrollBar& bar = view.vScrollBar.bar;
    const int32_t thumb = bar.GetThumbPos();
    // The cursor goes on cell 2, February 3. After one week's scroll the same cell holds February
    // 10, which shows that the selection belongs to the cell while the view scrolls.
    view.sheet.SelectDateRange(Date(20210203), Date(20210203));
    ASSERT_TRUE(bar.Step(gui::ScrollStep::kLineDown));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210208));
    EXPECT_EQ(view.sheet.rowCount, 4);  // the cells stay
    EXPECT_EQ(bar.GetThumbPos(), thumb + 1);
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));  // the cell stays, its date moves
    // The target is counted from the thumb's first place, not from the place after the line step:
    // thumb stood for February 1, so four more is 28 days later, March 1.
    ASSERT_TRUE(bar.DragTo(thumb + 4));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210301));
    EXPECT_EQ(bar.GetThumbPos(), thumb + 4);
    EXPECT_EQ(view.vScrollBar.lastThumbPos, thumb + 4);

    // A line up at the top of the period still goes a week back, and the
    // period moves along.
    ASSERT_TRUE(bar.DragTo(0));
    const Date top = view.sheet.GetFirstShownDate();
    ASSERT_TRUE(bar.Step(gui::ScrollStep::kLineUp));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), top - 7);
    // At 0 the bar has no room to go lower. The period is laid around the new first week, which
    // leaves the thumb above 0 and makes room for the next step up.
    EXPECT_GT(bar.GetThumbPos(), 0);
}

// The same wheel command is given first to the view itself and then through its window, so both
// the handling and the way there are covered. One notch is one week, down for later and up for
// earlier.
TEST_F(MonthViewTest, TheWheelScrollsTheWeeksAndItsGestureStepsTheMode) {
    TwMonthView& view = Start(2, DateList({20210210}));
    gui::Event wheel;
    wheel.kind = gui::EventKind::kCommand;
    wheel.command.code = gui::kCommandWheel;
    wheel.command.mode = gui::kWheelScroll;
    wheel.command.delta = -1;  // a notch down
    EXPECT_TRUE(view.OnEvent(wheel));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210208));
    wheel.command.delta = 1;
    EXPECT_TRUE(view.OnEvent(wheel));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210201));
    // Through the window: a sideways turn leaves the weeks, an upright one
    // scrolls them.
    view.GetWindow().SetPosSize(0, 0, 700, 400);
    gui::test::SendSideWheel(view.GetWindow(), {100, 200}, -1);
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210201));
    gui::test::SendWheel(view.GetWindow(), {100, 200}, -1);
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210208));
    // The gesture goes back to the week mode, which this test has no maker for.
    wheel.command.mode = gui::kWheelViewStep;
    wheel.command.flags = gui::kWheelGesture;
    EXPECT_TRUE(view.OnEvent(wheel));
    Drain();
    EXPECT_EQ(store_, 1);
    EXPECT_EQ(component_->GetMonthView(), nullptr);
}

// The rectangles come from static functions of a size and a column width, so no window is needed.
// Their right and bottom edges count as inside. With a width of 16 each button is 17 high: next
// takes 383 to 399, previous 366 to 382, and the bar keeps the rest, 0 to 365. A width of 0 gives
// empty rectangles.
TEST(TwMonthViewColumn, TheRightHandColumnOfAResizedWindow) {
    // W, H, b -> bar, previous, next
    struct Case {
        gui::Size size;
        int32_t b;
        gui::Rect bar, prev, next;
    } const cases[] = {
        {{700, 400}, 16, {684, 0, 699, 365}, {684, 366, 699, 382}, {684, 383, 699, 399}},
        {{100, 50}, 10, {90, 0, 99, 27}, {90, 28, 99, 38}, {90, 39, 99, 49}},
        {{700, 400}, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        EXPECT_EQ(TwMonthView::GetScrollBarRect(c.size, c.b), c.bar);
        EXPECT_EQ(TwMonthView::GetPrevButtonRect(c.size, c.b), c.prev);
        EXPECT_EQ(TwMonthView::GetNextButtonRect(c.size, c.b), c.next);
    }
}

// The right-hand column and one pixel beside it are taken off the width, and the height is left
// whole. The area is worked out from the window's output size, so a change of kScrollBarWidth
// moves the expected value along.
TEST_F(MonthViewTest, TheGridLeavesTheColumnAndOnePixel) {
    TwMonthView& view = Start(2, DateList({20210210}));
    view.GetWindow().SetPosSize(0, 0, 500, 300);
    view.OnResize();
    const gui::Size out = view.GetWindow().GetOutputSize();
    EXPECT_EQ(view.GetGridAreaSize(), (gui::Size{out.width - TwMonthView::kScrollBarWidth - 1, out.height}));
}

// January 1, 2027 is a Friday, so the rows start on December 28, January 4, 11, 18 and 25. An
// event's span is cut to those rows before anything is asked for: one that ends in 9999 must not
// lead to a walk over its days.
TEST_F(MonthViewTest, AnEventRepaintsTheBodyBandsOfItsShownRowsOnly) {
    TwMonthView& view = Start(2, DateList({20270115}));  // from December 28, 2026, five rows
    view.GetWindow().SetPosSize(0, 0, 700, 400);
    view.OnResize();
    Drain();
    const TwMonthSheet& sheet = view.sheet;
    // The band starts one pixel inside the outer lines of the grid on both sides. Its height is
    // that of a cell's body, so neither the grid lines nor the strip with the day numbers is
    // repainted.
    const int32_t left = sheet.columnX[0] + 1;
    const int32_t right = sheet.columnX[static_cast<size_t>(sheet.columnCount)] - 1;
    auto band = [&](size_t row) {
        const gui::Rect body = sheet.GetBodyRect(sheet.dayCells[row * static_cast<size_t>(sheet.cellsPerRow)]->rect);
        return gui::Rect{left, body.top, right, body.bottom};
    };
    struct Case {
        uint32_t start, end;
        std::vector<size_t> rows;
    };
    // January 13 is in the third row, index 2. From January 20 on, the rows of January 18 and 25
    // are touched. The event ending on December 30 still reaches the first row, which begins on
    // December 28.
    const std::vector<Case> cases = {
        {20270113, 20270113, {2}},
        {20270120, 99991231, {3, 4}},        // ends far in the future
        {20200101, 20261230, {0}},           // began long ago
        {20270301, 99991231, {}},            // nothing shown
    };
    gui::test::StartInvalidationLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        TwEventPiece piece;
        piece.DayEvent = 1;
        piece.StartDate = Date(c.start);
        piece.EndDate = Date(c.end);
        (void)gui::test::TakeInvalidations(view.GetWindow());
        view.InvalidateEventPiece(piece);
        std::vector<gui::Rect> log = gui::test::TakeInvalidations(view.GetWindow());
        // Takes out repeats that follow one another. A band asked for twice in a row is still one
        // band; a repeat further apart would stay and be noticed.
        log.erase(std::unique(log.begin(), log.end()), log.end());
        std::vector<gui::Rect> expected;
        for (size_t row : c.rows) expected.push_back(band(row));
        EXPECT_EQ(log, expected);
    }
    gui::test::StopInvalidationLog();
}

// A paint shows the selected events last: a selected event takes the
// selected days away, without one they stay in their highlight.
TEST_F(MonthViewTest, ASelectedEventTakesTheSelectedDaysAwayAtThePaint) {
    TwMonthView& view = Start(2, DateList({20210210}));
    view.GetWindow().SetPosSize(0, 0, 700, 400);
    view.OnResize();
    Drain();
    TwMonthSheet& sheet = view.sheet;
    const uint16_t index = sheet.GetCellIndexOfDate(Date(20210217));
    const TwMonthDayCell& cell = *sheet.dayCells[index];
    const gui::Rect title = sheet.GetTitleRect(cell.rect);
    const gui::Point inside{title.left + 2, title.top + 2};
    // Paints the whole view into an image and reads one pixel of February 17's title strip. It is
    // no mere look: a paint may also clear the selected days, so the number of calls and their
    // order matter below.
    const auto paintedAt = [&] {
        gui::Image image(view.GetWindow().GetOutputSize());
        gui::OutputDevice device(image);
        view.OnPaint(device, gui::Rect{0, 0, 699, 399});
        return image.GetPixel(inside);
    };
    const gui::Color plain = paintedAt();
    // Marks the single cell after the plain colour was read. The two colours must differ, or the
    // comparison after the event is selected would prove nothing.
    sheet.MarkCellsSelected(index, index);
    const gui::Color selected = paintedAt();
    EXPECT_NE(selected, plain);
    EXPECT_TRUE(sheet.cursorShown);

    view.SelectOnly(UString(u"e"));
    // The pass that clears them asks for their title bars again.
    (void)paintedAt();
    // The paint that finds a selected event clears the cells' marks as it goes, so the new colour
    // is looked for in the paint after it. The event named "e" need not be loaded: that the view's
    // selection is not empty is enough.
    EXPECT_EQ(paintedAt(), plain);
    EXPECT_FALSE(sheet.cursorShown);
    EXPECT_FALSE(cell.isSelected);
    // Named with its class, so the base's version runs even where the view has its own. It takes
    // the made-up "e" out of the selection before the test ends.
    view.TwEventViewInterface::ClearSelection();
}

// Two sources reach the view by one call: the event view's own options for the layout, and the
// session's configuration for the week rule. Changing the values alone does nothing here;
// OptionsChanged is what has them read again.
TEST_F(MonthViewTest, ChangedOptionsReachTheLayoutAndTheWeekRule) {
    TwEventViewOptions& options = UseOptions();
    TwMonthView& view = Start(2, DateList({20210210}));
    ASSERT_EQ(view.sheet.showEndTimes, 1);
    options.ShowEndTimes = 0;
    TwOptions& configuration = TwClientSession::Get().GetOptions();
    const uint16_t rule = configuration.WeekCountStart;
    // Picks a rule other than the current one whatever that is: 2 becomes 0, anything else becomes
    // 2. Without a real change the check below would hold even if the rule were not read.
    configuration.WeekCountStart = rule == 2 ? 0 : 2;
    view.OptionsChanged();
    EXPECT_EQ(view.sheet.showEndTimes, 0);
    EXPECT_EQ(view.weekCountStart, configuration.WeekCountStart);
    // The configuration belongs to the session, which outlives this view, so the former rule is
    // put back for the tests that follow.
    configuration.WeekCountStart = rule;
}

// Sets up two waits at once: the month has not been loaded, as the server has sent nothing for it,
// and a search has found a hit that can be shown after the load. A paint that comes in between has
// to draw and leave both as they are.
TEST_F(MonthViewTest, ALocatePendingWhileLoadingLetsTheWindowPaint) {
    TwMonthView& view = Start(2, DateList({20270115}));
    view.GetWindow().SetPosSize(0, 0, 700, 400);
    view.OnResize();
    ASSERT_FALSE(view.IsDataLoaded());
    auto* search = dynamic_cast<TwFilterOptions*>(
        frame_->FindOptions(UString(TwCalendarView::kSearchOptionsName), TwFrame::OptionSlot::kHolder));
    ASSERT_NE(search, nullptr);
    search->SearchOn = 1;
    search->Title = UString(u"x");
    view.Execute(UString(TwCalendarView::kSearchForward));
    ASSERT_TRUE(view.IsLocateRunning());
    // A hit while the month still loads: it waits for the load.
    server_->Send(Records({Record(u"hit", u"x", 3).Start(tools::DateTime(Date(20270113), tools::Time(9, 0)))}));
    RunUntil([&] { return !view.IsLocateRunning(); });
    ASSERT_TRUE(view.IsApplyPending());
    ASSERT_FALSE(view.IsDataLoaded());
    // Set by hand to the state LoadCompleted leaves while a hit waits. The paint below must keep
    // it for the time when the data is there.
    view.locateRepaintPending = 1;

    gui::test::StartInvalidationLog();
    gui::Image image(view.GetWindow().GetOutputSize());
    {
        gui::OutputDevice device(image);
        view.OnPaint(device, {0, 0, 699, 399});
    }
    // If this paint asked for another one, that one would do the same, and the window would go on
    // painting until the load came. The pixel at the end shows that the paint did draw its header
    // and did not just return early.
    EXPECT_TRUE(gui::test::TakeInvalidations(view.GetWindow()).empty());
    gui::test::StopInvalidationLog();
    EXPECT_EQ(view.locateRepaintPending, 1);
    EXPECT_EQ(image.GetPixel({view.sheet.columnX[0], view.sheet.headerHeight / 2}), gui::Settings::GetStyle().dark);
}

}  // namespace

// ---- the mouse, the cell selection, commands, keys and tracking ----

namespace {

using item_browser_test::Record;
using tools::DateTime;
using tools::Time;

// Builds a stored event as the server would send it. An access of 3 lets the user change it, 0
// does not. An all-day event is given the 0:00 after its last day as its end: February 9 to
// February 12 covers three days, and its piece then ends on February 11 at 24:00.
Record Event(const char16_t* uid, DateTime start, DateTime end, bool allDay, uint16_t access = 3) {
    Record record(uid, u"title", access, 2);
    record.Start(start);
    TwValueHolder value;
    InsertDateTime(value, end);
    record.Add(u"EndDate", value);
    InsertBool(value, allDay);
    record.Add(u"DayEvent", value);
    return record;
}

// Hour 24 is used for the end of a day. It names the same moment as 0:00 of the next day but does
// not compare equal to it, so expected ends have to be written in the form the code under test
// uses.
DateTime At(uint32_t date, int32_t hour = 0, int32_t minute = 0) {
    return DateTime(Date(date), Time(static_cast<uint32_t>(hour), static_cast<uint32_t>(minute)));
}

using ClipText = test_support::OfferedData;

// Answers ".rox:tw/opendetails" and counts its runs.
class DetailsDispatcher final : public TwCommandDispatcher {
public:
    void Execute(const UString& url) override {
        if (url == UString(u".rox:tw/opendetails")) ++runs;
    }
    // Answers one command and returns null for any other, so that the rest of the chain is still
    // asked for those.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
        return request.URL == UString(u".rox:tw/opendetails") ? this : nullptr;
    }
    int runs = 0;
};

// Adds the input side to the month fixture: a loaded view with placed events, points in its cells,
// and ways to send it mouse, key, tracking and command events. Some go through the window, as a
// press does, and some straight to OnEvent, as Track and Key do, which then need no focus or
// running tracking.
class MonthInputTest : public MonthViewTest {
protected:
    // The hooks hold lambdas that refer to locals of the test, which are gone by now, so they are
    // taken out first. Tracking and auto-scroll would otherwise outlast the test and take the next
    // one's mouse events. The base's part, which ends the view, comes last.
    void TearDown() override {
        TwHookRegistry::Get().SetTimeZoneDialog(nullptr);
        TwHookRegistry::Get().SetWorkWeekDialog(nullptr);
        TwHookRegistry::Get().SetDayViewMaker(nullptr);
        if (gui::IsTracking()) gui::EndTracking();
        gui::EndAutoScroll();
        MonthViewTest::TearDown();
    }
    // February 2021, four rows from Monday, February 1, in a 700 x 400
    // window, with the events given.
    TwMonthView& Loaded(std::initializer_list<Record> records = {}, uint16_t mode = 2) {
        TwMonthView& view = Start(mode, DateList({20210210}));
        view.GetWindow().SetPosSize(0, 0, 700, 400);
        view.OnResize();
        server_->Send(Records(records));
        RunUntil([&] { return view.IsDataLoaded(); });
        view.layout.ArrangePieces(true);
        return view;
    }
    // Gives the first piece of an event, or null when the layout has none by that uid. Storing or
    // arranging can replace the pieces, so the tests look an event up again after such a step
    // instead of keeping the old pointer.
    static TwEventPiece* PieceOf(TwMonthView& view, const char16_t* uid) {
        TwVEvent* record = view.layout.FindEventByUid(UString(uid));
        return record != nullptr ? record->FirstPiece : nullptr;
    }
    static gui::Rect Cell(const TwMonthView& view, uint16_t index) { return view.sheet.dayCells[index]->rect; }
    // Low in a cell's body, below its entries.
    static gui::Point Body(const TwMonthView& view, uint16_t index) {
        const gui::Rect r = Cell(view, index);
        return {(r.left + r.right) / 2, r.bottom - 2};
    }
    // Near the right end of the title strip, where the day number stands. A double click there
    // opens the day, while one at the left of the same strip makes an all-day event.
    static gui::Point DayNumber(const TwMonthView& view, uint16_t index) {
        const gui::Rect title = view.sheet.GetTitleRect(Cell(view, index));
        return {title.right - 2, (title.top + title.bottom) / 2};
    }
    static gui::Point Middle(const gui::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // The cast is there because GetWindow cannot be called on a const view; the press itself may
    // well change the view. Two clicks make it a double click.
    static void Press(const TwMonthView& view, gui::Point at, uint16_t code, uint16_t clicks = 1) {
        gui::test::SendMouse(const_cast<TwMonthView&>(view).GetWindow(), gui::EventKind::kMouseButtonDown, at, code,
                             clicks);
    }
    static void Release(const TwMonthView& view, gui::Point at, uint16_t code, uint16_t clicks = 1) {
        gui::test::SendMouse(const_cast<TwMonthView&>(view).GetWindow(), gui::EventKind::kMouseButtonUp, at, code,
                             clicks);
    }
    // No flag means that the pointer moved to this point; kTrackingEnd ends the drag there, and
    // kTrackingCancel added to it drops what was dragged. The code may carry modifier keys beside
    // the button.
    static void Track(TwMonthView& view, gui::Point at, uint16_t flags = 0, uint16_t code = gui::kMouseLeft) {
        gui::Event event;
        event.kind = gui::EventKind::kTracking;
        event.tracking = {at.x, at.y, code, flags};
        (void)view.OnEvent(event);
    }
    // A context command at a point, as the mouse's or the menu key's.
    static gui::Event ContextCommand(gui::Point at, bool byMouse) {
        gui::Event event;
        event.kind = gui::EventKind::kCommand;
        event.command.code = gui::kCommandContextMenu;
        event.command.x = at.x;
        event.command.y = at.y;
        event.command.byMouse = byMouse;
        return event;
    }
    // The code can carry modifiers, and the character is what a letter key types. A cursor key is
    // sent with a character of 0.
    static void Key(TwMonthView& view, uint16_t code, char32_t character = 0) {
        gui::Event event;
        event.kind = gui::EventKind::kKeyInput;
        event.key = {code, 0, character};
        (void)view.OnEvent(event);
    }
    static std::vector<uint16_t> SelectedCells(const TwMonthView& view) {
        std::vector<uint16_t> out;
        for (size_t k = 0; k < view.sheet.dayCells.size(); ++k)
            if (view.sheet.dayCells[k]->isSelected) out.push_back(static_cast<uint16_t>(k));
        return out;
    }
    static std::vector<uint16_t> Range(uint16_t first, uint16_t last) {
        std::vector<uint16_t> out;
        for (uint16_t k = first; k <= last; ++k) out.push_back(k);
        return out;
    }
    // A state without a bool counts as not checked. The optional pointer brings back whether the
    // command is offered, which lets Enabled use the same query and drop the value.
    static bool Checked(TwMonthView& view, const char16_t* url, bool* enabled = nullptr) {
        TwCommandState state;
        state.URL = UString(url);
        view.GetState(state);
        if (enabled != nullptr) *enabled = state.Enabled;
        bool value = false;
        return ExtractBool(state.Value, value) && value;
    }
    static bool Enabled(TwMonthView& view, const char16_t* url) {
        bool enabled = false;
        (void)Checked(view, url, &enabled);
        return enabled;
    }
    // Finds the entry uid through the search pane (its title "title"), the
    // server answering with it at hour on February 10, and waits until the
    // find is done.
    void FindByTitle(TwMonthView& view, const std::u16string& uid, int hour) {
        auto* search = dynamic_cast<TwFilterOptions*>(
            frame_->FindOptions(UString(TwCalendarView::kSearchOptionsName), TwFrame::OptionSlot::kHolder));
        ASSERT_NE(search, nullptr);
        search->SearchOn = 1;
        search->Title = UString(u"title");
        Press(view, Body(view, 9), gui::kMouseLeft);
        Track(view, Body(view, 9), gui::kTrackingEnd);
        Release(view, Body(view, 9), gui::kMouseLeft);
        (void)gui::test::TakeMessageBoxLog();
        view.Execute(UString(TwCalendarView::kSearchForward));
        ASSERT_TRUE(view.IsLocateRunning());
        TwPropertySetUpdateList answer;
        answer.Append(Record(uid.c_str(), u"title", 3).Start(At(20210210, hour)).Get());
        // The closing entry marks the answer as whole. The search can then settle on the hit
        // without waiting for more records.
        answer.Append()->Type = TwClientDataView::kLoadComplete;
        server_->Send(answer);
        RunUntil([&] { return !view.IsLocateRunning(); });
    }
};

// Going from one range to another repaints the cells that are in just one of the two. From 5 to 7
// to 3 to 9, cells 5, 6 and 7 stay as they are and 3, 4, 8 and 9 are repainted. The mark shows in
// the title strip, so the strip is asked for and not the whole cell.
TEST_F(MonthInputTest, SelectingCellsRepaintsOnlyTheCellsThatChange) {
    TwMonthView& view = Loaded();
    struct Case {
        uint16_t first, last;
        std::vector<uint16_t> repainted;
    };
    const std::vector<Case> cases = {
        {3, 9, {3, 4, 8, 9}},
        {6, 6, {5, 7}},
        {10, 12, {5, 6, 7, 10, 11, 12}},  // no overlap: all old and all new
    };
    gui::test::StartInvalidationLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Puts the selection back to cells 5 to 7 in each pass, so every case starts from the same
        // range whatever the one before it left.
        view.sheet.ClearCellSelection();
        view.sheet.SelectCells(5, 7);
        (void)gui::test::TakeInvalidations(view.GetWindow());
        view.sheet.SelectCells(c.first, c.last);
        // Sorts both lists by row and then by column. Which strips are repainted is what counts,
        // not the order in which they were asked for.
        const auto byPlace = [](const gui::Rect& a, const gui::Rect& b) {
            return std::pair(a.top, a.left) < std::pair(b.top, b.left);
        };
        std::vector<gui::Rect> log = gui::test::TakeInvalidations(view.GetWindow());
        std::sort(log.begin(), log.end(), byPlace);
        std::vector<gui::Rect> expected;
        for (uint16_t k : c.repainted) expected.push_back(view.sheet.GetTitleRect(Cell(view, k)));
        std::sort(expected.begin(), expected.end(), byPlace);
        EXPECT_EQ(log, expected);
        EXPECT_EQ(SelectedCells(view), Range(c.first, c.last));
        EXPECT_EQ(view.sheet.cursorStart, c.first);
        EXPECT_EQ(view.sheet.cursorEnd, c.last);
    }
    gui::test::StopInvalidationLog();
}

TEST_F(MonthInputTest, PressesOnEmptyDays) {
    std::vector<uint32_t> dayViewDates;
    // Stands in for the maker of the day view: it notes the dates it is asked for and returns no
    // view. That is enough to see where the double click at the end would have led.
    TwHookRegistry::Get().SetDayViewMaker([&](TwFrame&, const gui::Window&, const LocalDataViewRef&, const UString&,
                                              const CDateList& dates, uint16_t, bool) {
        for (Date date : dates.Dates()) dayViewDates.push_back(date.GetDate());
        return std::unique_ptr<TwCalendarView>();
    });
    TwMonthView& view = Loaded();
    // A single click selects exactly its cell; letting go in place keeps it.
    Press(view, Body(view, 9), gui::kMouseLeft);
    EXPECT_TRUE(gui::IsTracking());
    Track(view, Body(view, 9));
    Track(view, Body(view, 9), gui::kTrackingEnd);
    Release(view, Body(view, 9), gui::kMouseLeft);
    EXPECT_EQ(SelectedCells(view), std::vector<uint16_t>{9});
    EXPECT_EQ(view.mouseDownCell, 9);

    // Dragging over the cells selects the days between.
    Press(view, Body(view, 9), gui::kMouseLeft);
    Track(view, Body(view, 12));
    // The range runs from the pressed cell to the latest point, not over everything passed on the
    // way. After cell 12 it was 9 to 12; back at 7 it is 7 to 9, and the moving end, cursorCell,
    // is 7.
    Track(view, Body(view, 7));
    Track(view, Body(view, 7), gui::kTrackingEnd);
    Release(view, Body(view, 7), gui::kMouseLeft);
    EXPECT_EQ(SelectedCells(view), Range(7, 9));
    EXPECT_EQ(view.sheet.cursorCell, 7);

    // The middle button only takes the focus.
    view.GetWindow().GetParent().GrabFocus();
    Press(view, Body(view, 20), gui::kMouseMiddle);
    EXPECT_TRUE(view.GetWindow().HasFocus());
    EXPECT_EQ(SelectedCells(view), Range(7, 9));
    // It may start the auto-scroll, which the next press would only end.
    gui::EndAutoScroll();

    // The right button keeps the cells and remembers the place for the
    // menu's commands.
    Press(view, Body(view, 20), gui::kMouseRight);
    EXPECT_EQ(SelectedCells(view), Range(7, 9));
    EXPECT_EQ(view.sheet.cursorStart, 7);
    EXPECT_EQ(view.sheet.cursorEnd, 9);
    // The right press leaves the selection at cells 7 to 9 and notes its own place instead. The
    // commands of the menu that follows work on this date, so the week or weekday under the
    // pointer is meant and not the selected one.
    EXPECT_EQ(view.mouseDownPos, Body(view, 20));
    EXPECT_EQ(view.trackCurrentDate, Date(20210221));

    // A double click on the day number shows that day in the day view.
    Press(view, DayNumber(view, 16), gui::kMouseLeft, 2);
    Drain();
    EXPECT_EQ(store_, 0);
    EXPECT_EQ(dayViewDates, std::vector<uint32_t>{20210217});
}

TEST_F(MonthInputTest, PressesOnEvents) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false),
                                Event(u"b", At(20210210, 9), At(20210210, 10), false),
                                Event(u"ro", At(20210217, 9), At(20210217, 10), false, 0)});
    DetailsDispatcher details;
    // The chain holds a plain pointer to this local object, so it has to be taken off again before
    // the test returns.
    frame_->GetChain().Push(&details);
    TwEventPiece* a = PieceOf(view, u"a");
    TwEventPiece* b = PieceOf(view, u"b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(a->Rect.IsEmpty());

    Press(view, Middle(a->Rect), gui::kMouseLeft);
    Release(view, Middle(a->Rect), gui::kMouseLeft);
    EXPECT_EQ(view.layout.selectedPiece, a);
    EXPECT_EQ(*view.GetSelection(), std::vector<UString>{UString(u"a")});
    // A plain click on its text arms the title editor.
    EXPECT_TRUE(view.sheet.clickTimer.IsActive());

    // Pressing it again stores nothing; pressing another stores the first.
    view.layout.titleChanged = 1;
    Press(view, Middle(a->Rect), gui::kMouseLeft);
    Release(view, Middle(a->Rect), gui::kMouseLeft);
    EXPECT_TRUE(server_->sent.empty());
    Press(view, Middle(b->Rect), gui::kMouseLeft);
    Release(view, Middle(b->Rect), gui::kMouseLeft);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(server_->sent[0].Uid, UString(u"a"));
    // The piece of "b" is looked up again instead of compared with the pointer from above, since
    // storing "a" may have had the pieces rebuilt in between.
    EXPECT_EQ(view.layout.selectedPiece, PieceOf(view, u"b"));

    // A new untitled event is dropped, not stored.
    TwEventPiece* fresh = view.layout.NewPiece(At(20210224), At(20210224, 24), true);
    ASSERT_NE(fresh, nullptr);
    view.layout.ArrangePieces(true);
    TwEventPiece* now = PieceOf(view, u"b");
    Press(view, Middle(now->Rect), gui::kMouseLeft);
    EXPECT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(view.layout.dayPieces.Count(), 0);

    // One the user may not change: selected and opened, nothing more.
    TwEventPiece* readOnly = PieceOf(view, u"ro");
    ASSERT_NE(readOnly, nullptr);
    // Stops the timer armed by the earlier clicks. That it is still idle at the end then shows
    // that the double click on the read-only event did not arm it.
    view.sheet.clickTimer.Stop();
    Press(view, Middle(readOnly->Rect), gui::kMouseLeft, 2);
    Release(view, Middle(readOnly->Rect), gui::kMouseLeft, 2);
    EXPECT_EQ(view.layout.selectedPiece, readOnly);
    EXPECT_EQ(details.runs, 1);
    EXPECT_EQ(view.isTracking, 0);
    EXPECT_FALSE(gui::IsTracking());
    EXPECT_FALSE(view.sheet.clickTimer.IsActive());
    frame_->GetChain().Remove(&details);
}


TEST_F(MonthInputTest, AClickOnAnEntryWaitsTheSystemsDoubleClickTime) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
    TwEventPiece* a = PieceOf(view, u"a");
    ASSERT_NE(a, nullptr);
    for (const uint32_t system : {260u, 900u}) {
        SCOPED_TRACE(system);
        gui::test::SetDoubleClickTime(system);
        Press(view, Middle(a->Rect), gui::kMouseLeft);
        Release(view, Middle(a->Rect), gui::kMouseLeft);
        EXPECT_TRUE(view.sheet.clickTimer.IsActive());
        // One more than the system's time, so that a second click that comes just in time still
        // counts as a double click before the editor opens: 260 gives 261 and 900 gives 901.
        EXPECT_EQ(view.sheet.clickTimer.GetTimeout(), system + 1);
        view.sheet.clickTimer.Stop();
    }
    // The time was changed for the whole process, so the fixed style's value is put back for the
    // tests that follow.
    gui::test::SetDoubleClickTime(gui::Settings::FixedStyle().doubleClickTime);
}

// The title editor is a window of its own, so opening it takes the focus from the view. If that
// counted as leaving, the event would be stored and the timer stopped at the moment the user
// starts to type. The same loss to a foreign window is a real leaving.
TEST_F(MonthInputTest, FocusLostToTheTitleEditorKeepsAllAndToAnotherWindowStoresTheEvent) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
    TwEventPiece* a = PieceOf(view, u"a");
    ASSERT_NE(a, nullptr);
    Press(view, Middle(a->Rect), gui::kMouseLeft);
    Release(view, Middle(a->Rect), gui::kMouseLeft);
    ASSERT_TRUE(view.sheet.clickTimer.IsActive());
    view.layout.titleChanged = 1;
    view.sheet.titleEditWindow.GetWindow().GrabFocus();
    EXPECT_TRUE(view.sheet.clickTimer.IsActive());
    EXPECT_TRUE(server_->sent.empty());
    EXPECT_EQ(view.layout.selectedPiece, a);

    gui::Window other = gui::Window::Create(gui::WindowKind::kChild, frame_->GetWindow(), 0);
    other.Show();
    other.GrabFocus();
    EXPECT_FALSE(view.sheet.clickTimer.IsActive());
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(server_->sent[0].Uid, UString(u"a"));
    other.Destroy();
}

// The commands run one after the other on one view, so every step starts from what the one before
// it left. Moving a block to another place changes what the later ones find.
TEST_F(MonthInputTest, CommandStatesAndEffects) {
    TwMonthView& view = Loaded();
    // The scroll period.
    view.Execute(UString(u".rox:tw/TwV_scrollrange/24"));
    EXPECT_EQ(view.vScrollBar.rangeInMonths, 24u);
    EXPECT_TRUE(Checked(view, u".rox:tw/TwV_scrollrange/24"));
    EXPECT_FALSE(Checked(view, u".rox:tw/TwV_scrollrange/12"));
    // A period of 0 is not taken as it stands; the view goes to its default of 12.
    view.Execute(UString(u".rox:tw/TwV_scrollrange/0"));
    EXPECT_EQ(view.vScrollBar.rangeInMonths, 12u);

    // Every command keeps the selected dates.
    view.sheet.SelectCells(8, 10);
    const std::vector<uint32_t> selected{20210209, 20210210, 20210211};
    // Compares by date, not by cell number. Hiding a weekday shortens the rows and so moves the
    // numbers of the cells behind it, while the dates on them stay what the user selected.
    auto selectedDates = [&] {
        std::vector<uint32_t> out;
        for (uint16_t k : SelectedCells(view)) out.push_back(view.sheet.dayCells[k]->date.GetDate());
        return out;
    };

    // Hiding the weekend; one weekend day hidden disables it.
    EXPECT_TRUE(Enabled(view, u".rox:tw/TwV_hide_weekend"));
    view.Execute(UString(u".rox:tw/TwV_show_saturday"));
    EXPECT_FALSE(view.sheet.IsWeekdayShown(5));
    EXPECT_FALSE(Enabled(view, u".rox:tw/TwV_hide_weekend"));
    EXPECT_EQ(selectedDates(), selected);
    // Horizontal compression shows Saturday again first.
    view.Execute(UString(u".rox:tw/TwV_compress_weekend_horizontally"));
    EXPECT_TRUE(view.sheet.IsWeekdayShown(5));
    EXPECT_EQ(view.sheet.compressHorizontally, 1);
    EXPECT_TRUE(Checked(view, u".rox:tw/TwV_compress_weekend_horizontally"));
    EXPECT_EQ(selectedDates(), selected);
    // Sunday off while Saturday is shown clears both flags.
    view.Execute(UString(u".rox:tw/TwV_show_sunday"));
    EXPECT_FALSE(view.sheet.IsWeekdayShown(6));
    EXPECT_EQ(view.sheet.compressHorizontally, 0);
    EXPECT_EQ(view.sheet.compressVertically, 0);
    EXPECT_EQ(selectedDates(), selected);
    view.Execute(UString(u".rox:tw/TwV_show_sunday"));
    EXPECT_TRUE(Checked(view, u".rox:tw/TwV_show_sunday"));

    // Shifting by a week and to the same week of the next month.
    view.Execute(UString(u".rox:tw/TwV_Shift_Play"));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210208));
    // The week of February 8 ends on the 14th, the second Sunday of its month. The second Sunday
    // of March 2021 is the 14th as well, so the view goes to the week of March 8. The cursor keeps
    // its cell, 8, and takes on that cell's new date.
    view.Execute(UString(u".rox:tw/TwV_Shift_WindForward"));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210308));  // second week of March
    EXPECT_EQ(view.sheet.cursorStart, 8);

    // The first weekday: Sunday stores 7; Monday again and a day past Sunday do nothing.
    TwOptions& options = TwClientSession::Get().GetOptions();
    // The number in the command counts from 0 for Monday and the option from 1, so 6 is stored as
    // 7. A number past 6 names no weekday and leaves the option alone.
    view.Execute(UString(u".rox:tw/TwV_WeekBegin_0"));
    EXPECT_EQ(options.FirstWeekDay, 1);
    view.Execute(UString(u".rox:tw/TwV_WeekBegin_9"));
    EXPECT_EQ(options.FirstWeekDay, 1);
    view.Execute(UString(u".rox:tw/TwV_WeekBegin_6"));
    EXPECT_EQ(options.FirstWeekDay, 7);
    EXPECT_TRUE(Checked(view, u".rox:tw/TwV_WeekBegin_6"));
    // With Sunday first vertical compression is not offered.
    EXPECT_FALSE(Enabled(view, u".rox:tw/TwV_compress_weekend_vertically"));
    EXPECT_FALSE(Checked(view, u".rox:tw/TwV_compress_weekend_vertically"));
    EXPECT_TRUE(Enabled(view, u".rox:tw/TwV_compress_weekend_horizontally"));
    EXPECT_TRUE(Enabled(view, u".rox:tw/TwV_do_not_compress_weekend"));
    // Monday is set again, as the option is the session's and would otherwise reach the tests that
    // follow.
    view.Execute(UString(u".rox:tw/TwV_WeekBegin_0"));
    EXPECT_EQ(options.FirstWeekDay, 1);

    // The dispatch answers the menus' first weekdays only.
    EXPECT_EQ(view.QueryDispatch(TwDispatchRequest{UString(u".rox:tw/TwV_WeekBegin_6")}), &view);
    EXPECT_EQ(view.QueryDispatch(TwDispatchRequest{UString(u".rox:tw/TwV_WeekBegin_3")}), nullptr);
    EXPECT_EQ(view.QueryNavigationDispatch(TwDispatchRequest{UString(u".rox:tw/TwV_Shift_Play")}), &view);
}

// These commands build a new sheet, and the events already loaded have to be cut to it without
// asking the server. The query count is the proof: it stays the same through the four commands,
// which add up, the last one hiding Wednesday.
TEST_F(MonthInputTest, WeekdayAndCompressionCommandsCutTheCachedEventsAgain) {
    TwMonthView& view = Loaded({Record(u"w", u"Thursday", 3).Start(tools::DateTime(Date(20210211), tools::Time(9, 0)))});
    ASSERT_NE(PieceOf(view, u"w"), nullptr);
    const size_t queries = server_->queries.size();
    // Compressions keep the dates; hiding a weekday inside the week keeps
    // the loaded span (a day at its ends changes the span, and the cache
    // then loads it anew).
    for (const char16_t* command :
         {u".rox:tw/TwV_compress_weekend_horizontally", u".rox:tw/TwV_compress_weekend_vertically",
          u".rox:tw/TwV_do_not_compress_weekend", u".rox:tw/TwV_show_wednesday"}) {
        SCOPED_TRACE(binding::Narrow(UString(command)));
        view.Execute(UString(command));
        EXPECT_EQ(server_->queries.size(), queries);
        EXPECT_TRUE(view.IsDataLoaded());
        // The event stays, placed in its day's cell of the new sheet.
        const TwEventPiece* piece = PieceOf(view, u"w");
        ASSERT_NE(piece, nullptr);
        // The cell is fetched after the command because the sheet has new cells by then. A point
        // one pixel inside the entry must lie in it, so a piece left at its old place would fail
        // even though it still exists.
        const TwMonthDayCell* cell = view.sheet.GetCellOfDate(Date(20210211));
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->rect.Contains({piece->Rect.left + 1, piece->Rect.top + 1}));
    }
}

TEST_F(MonthInputTest, WeekCommandsOfTheMultiWeekView) {
    UseOptions({20210208});
    TwMonthView& view = Start(4, DateList({20210208}), false);
    ASSERT_EQ(view.sheet.rowCount, 1);
    // Stands for the right press that a menu command follows: the week commands go by this date,
    // not by the cursor.
    view.trackCurrentDate = Date(20210210);
    EXPECT_FALSE(Enabled(view, u".rox:tw/TwV_M_hide_week"));
    EXPECT_TRUE(Enabled(view, u".rox:tw/TwV_M_show_week_next"));
    view.Execute(UString(u".rox:tw/TwV_M_show_week_next"));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210208, 20210215}));
    // The week after February 8 is on show now, so there is nothing left to add behind it, while
    // hiding is possible as soon as there are two rows. Hiding the row of February 17 turns both
    // answers round again.
    EXPECT_FALSE(Enabled(view, u".rox:tw/TwV_M_show_week_next"));
    EXPECT_TRUE(Enabled(view, u".rox:tw/TwV_M_hide_week"));
    view.trackCurrentDate = Date(20210217);
    view.Execute(UString(u".rox:tw/TwV_M_hide_week"));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210208}));
    view.trackCurrentDate = Date(20210210);
    EXPECT_TRUE(Enabled(view, u".rox:tw/TwV_M_show_week_next"));
}

// The dialog gets the current zone and writes its choice over it. The choice is taken over on
// three conditions: the answer is not cancelled, the zone is not empty, and it differs from the
// current one. The case that meets them stands last, so the others all start from the same zone.
TEST_F(MonthInputTest, TheTimeZoneDialogChangesTheZoneOnlyOnOkWithAnotherZone) {
    TwMonthView& view = Loaded();
    EXPECT_FALSE(Enabled(view, u".rox:tw/TwV_timezone"));  // no dialog installed
    TwOptions& options = TwClientSession::Get().GetOptions();
    options.TimeZoneUid = UString(u"Europe/Berlin");
    struct Case {
        int answer;
        const char16_t* chosen;
        const char16_t* after;
    };
    const std::vector<Case> cases = {
        {0, u"Asia/Tokyo", u"Europe/Berlin"},     // Cancel
        {1, u"Europe/Berlin", u"Europe/Berlin"},  // OK, unchanged
        {1, u"", u"Europe/Berlin"},               // OK without a zone
        {1, u"Asia/Tokyo", u"Asia/Tokyo"},
    };
    int runs = 0;
    for (const Case& c : cases) {
        TwHookRegistry::Get().SetTimeZoneDialog([&](const gui::Window&, const LocalDataViewRef& dataView, UString& zone) {
            ++runs;
            EXPECT_EQ(dataView.object, frame_->GetLocalDataView().object);
            EXPECT_EQ(zone, options.TimeZoneUid);
            zone = UString(c.chosen);
            return c.answer;
        });
        EXPECT_TRUE(Enabled(view, u".rox:tw/TwV_timezone"));
        view.Execute(UString(u".rox:tw/TwV_timezone"));
        EXPECT_EQ(options.TimeZoneUid, UString(c.after));
    }
    EXPECT_EQ(runs, 4);
}

// Pasting an event does not insert a record but has the server copy the stored one with changed
// values. The data on the clipboard says just which event it is; its times are read from the
// server.
TEST_F(MonthInputTest, PasteCopiesAnEventOfTheOwnCalendarOntoTheSelectedDay) {
    TwMonthView& view = Loaded();
    const uint32_t item = gui::RegisterFormat(gui::kScheduleItemFormat);
    auto put = [&](const std::string& text, uint32_t format) {
        ClipText data(format, text);
        ASSERT_TRUE(gui::PutOnClipboard(data));
    };
    const TwDispatchRequest paste{UString(u".rox:Paste")};
    // The server holds a timed event of two and a half hours.
    server_->queryAnswer = Records({Event(u"e1", At(20210101, 14, 30), At(20210101, 17), false)});
    put("x?type=event&user=cal&uid=e1&container=Recurring.Client.Rights.Events&page=1", item);
    // The command is offered by what the clipboard holds, before a day is selected. Whether there
    // is a day to paste on is looked at when it runs, and without one nothing happens.
    EXPECT_EQ(view.QueryDispatch(paste), &view);
    // No day selected: nothing.
    view.Execute(UString(u".rox:Paste"));
    EXPECT_TRUE(server_->templates.empty());
    // Of several selected days the first counts: cell 16 is February 17. A timed event keeps its
    // time of day and its length, so January 1, 14:30 to 17:00 becomes February 17, 14:30 to
    // 17:00.
    view.sheet.SelectCells(16, 18);
    view.Execute(UString(u".rox:Paste"));
    ASSERT_EQ(server_->templates.size(), 1u);
    // The copy goes from and to the same container and calendar and names the properties that get
    // new values. Start and end are the first two of these, which is why they are read at 0 and 1
    // below.
    EXPECT_EQ(server_->templates[0],
              (std::vector<std::string>{"Recurring.Client.Rights.Events", "cal", "Recurring.Client.Rights.Events", "cal",
                                        "e1", "StartDate EndDate DayEvent Uid"}));
    DateTime start;
    DateTime end;
    ASSERT_TRUE(ExtractDateTime(server_->templateValues[0].At(0)->Value, start));
    ASSERT_TRUE(ExtractDateTime(server_->templateValues[0].At(1)->Value, end));
    EXPECT_EQ(start, At(20210217, 14, 30));
    EXPECT_EQ(end, At(20210217, 17));
    EXPECT_EQ(view.sheet.cursorShown, 0);

    // An all-day event keeps its days, from the selected day on.
    server_->queryAnswer = Records({Event(u"e1", At(20210101), At(20210104), true)});
    // Cell 2 is February 3. January 1 to January 4, both at 0:00, are three days, so the copy runs
    // from February 3 to February 6 at 0:00.
    view.sheet.SelectCells(2, 2);
    view.Execute(UString(u".rox:Paste"));
    ASSERT_EQ(server_->templates.size(), 2u);
    ASSERT_TRUE(ExtractDateTime(server_->templateValues[1].At(0)->Value, start));
    ASSERT_TRUE(ExtractDateTime(server_->templateValues[1].At(1)->Value, end));
    EXPECT_EQ(start, At(20210203));
    EXPECT_EQ(end, At(20210206));

    // Another calendar's, a task, or another container: not offered, nothing copied.
    for (const char* text : {"x?type=event&user=other&uid=e1&container=Recurring.Client.Rights.Events",
                             "x?type=task&user=cal&uid=e1&container=Recurring.Client.Rights.Events",
                             "x?type=event&user=cal&uid=e1&container=Events"}) {
        SCOPED_TRACE(text);
        put(text, item);
        view.sheet.SelectCells(2, 2);
        EXPECT_EQ(view.QueryDispatch(paste), nullptr);
        view.Execute(UString(u".rox:Paste"));
        EXPECT_EQ(server_->templates.size(), 2u);
    }

    // vCalendar data and plain text are offered without a selected day.
    view.sheet.ClearCellSelection();
    put("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", gui::RegisterFormat(gui::kVCalendarFormat));
    EXPECT_EQ(view.QueryDispatch(paste), &view);
    put("Lunch", gui::kFormatText);
    EXPECT_EQ(view.QueryDispatch(paste), &view);
    // Text is offered although no day is selected, as the check before it shows, but running the
    // command then makes nothing.
    view.Execute(UString(u".rox:Paste"));  // text needs a day
    EXPECT_EQ(view.layout.dayPieces.Count(), 0);
    // With days it becomes only the title of a new all-day event over them.
    view.sheet.SelectCells(2, 3);
    view.Execute(UString(u".rox:Paste"));
    ASSERT_NE(view.layout.selectedPiece, nullptr);
    EXPECT_EQ(view.layout.isNewPiece, 1);
    EXPECT_EQ(view.layout.selectedPiece->Title, UString(u"Lunch"));
    EXPECT_EQ(view.layout.selectedPiece->GetStart(), At(20210203));
    EXPECT_EQ(view.layout.selectedPiece->GetEnd(), At(20210204, 24));
    EXPECT_EQ(view.sheet.cursorShown, 0);
    // Takes the unsaved event out again, so that the next paste does not have to store or drop it
    // first.
    view.layout.RemovePiece(view.layout.selectedPiece);

    // A failing copy posts one message.
    put("x?type=event&user=cal&uid=e1&container=Client.Rights.Events", item);
    server_->failCopies = true;
    view.sheet.SelectCells(2, 2);
    (void)gui::test::TakeMessageBoxLog();
    view.Execute(UString(u".rox:Paste"));
    Drain();
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
    EXPECT_EQ(server_->templates.size(), 2u);
    server_->failCopies = false;
}

TEST_F(MonthInputTest, ContextMenusByPlace) {
    TwMonthView& view = Loaded();
    // Opens the menu at a point, closes it without a choice and returns its commands. Unless
    // exactly one menu came up the list is empty, and the checks for a command in it then fail.
    auto menuAt = [&](gui::Point at) {
        gui::Event event;
        event.kind = gui::EventKind::kCommand;
        event.command.code = gui::kCommandContextMenu;
        event.command.x = at.x;
        event.command.y = at.y;
        gui::test::AnswerPopup(0);
        EXPECT_TRUE(view.OnEvent(event));
        std::vector<gui::test::PopupRecord> log = gui::test::TakePopupLog();
        std::vector<std::string> commands;
        if (log.size() == 1)
            for (const gui::test::MenuItemRecord& item : log[0].items) commands.push_back(item.command);
        return commands;
    };
    auto has = [](const std::vector<std::string>& commands, const std::string& command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    };
    const std::vector<std::string> header = menuAt({Body(view, 2).x, view.sheet.headerHeight / 2});
    EXPECT_TRUE(has(header, ".rox:tw/TwV_M_hide_day"));
    EXPECT_TRUE(has(header, ".rox:tw/TwV_show_sunday"));
    const std::vector<std::string> grid = menuAt(Body(view, 10));
    EXPECT_TRUE(has(grid, ".rox:tw/TwV_NewEvent"));
    EXPECT_TRUE(has(grid, ".rox:tw/TwV_WeekBegin_6"));
    EXPECT_TRUE(has(grid, ".rox:tw/TwV_scrollrange/24"));
    const gui::Rect bar = TwMonthView::GetScrollBarRect(view.GetWindow().GetOutputSize(), TwMonthView::kScrollBarWidth);
    const std::vector<std::string> scroll = menuAt(Middle(bar));
    EXPECT_TRUE(has(scroll, ".rox:tw/TwV_scrollrange/120"));
    EXPECT_FALSE(has(scroll, ".rox:tw/TwV_NewEvent"));
}

// A right press and a pick in the menu it opens act on the pressed day.
TEST_F(MonthInputTest, TheMenuOfARightPressHidesThePressedWeekdayOrWeek) {
    auto pick = [](TwMonthView& view, gui::Point at, const std::string& command) {
        const gui::Event event = ContextCommand(at, true);
        gui::test::AnswerPopup(0);
        ASSERT_TRUE(view.OnEvent(event));
        // Gives 0 when the command is not in the menu or is disabled, so the check behind it
        // covers both.
        const uint16_t id = test_support::EnabledItemId(gui::test::TakePopupLog(), command);
        ASSERT_NE(id, 0) << command;
        Press(view, at, gui::kMouseRight);
        Release(view, at, gui::kMouseRight);
        gui::test::AnswerPopup(id);
        ASSERT_TRUE(view.OnEvent(event));
        (void)gui::test::TakePopupLog();
    };
    // The root's window reaches the view's commands, as a frame set's
    // window chain does.
    frame_->GetChain().Push(&component_->GetChain());
    TwMonthView& view = Loaded();
    const Date wednesday = view.sheet.dayCells[2]->date;
    pick(view, {Body(view, 2).x, view.sheet.headerHeight / 2}, ".rox:tw/TwV_M_hide_day");
    EXPECT_FALSE(view.sheet.IsWeekdayShown(wednesday.GetDayOfWeek()));

    const uint16_t rows = view.sheet.rowCount;
    // Worked out anew because Wednesday is gone: 24 cells in four rows make six a row. A fixed 7
    // would name the second day of the second row instead of its first.
    const uint16_t perRow = static_cast<uint16_t>(view.sheet.dayCells.size() / rows);
    const Date second = view.sheet.dayCells[perRow]->date;
    pick(view, Body(view, perRow), ".rox:tw/TwV_M_hide_week");
    EXPECT_FALSE(view.sheet.IsDateShown(second));
    frame_->GetChain().Remove(&component_->GetChain());
}

// Looks at the menus as they are drawn, not at their item lists. The open menu is saved as a
// picture while Escape is typed into it, and each row of the picture must show something.
TEST_F(MonthInputTest, EachContextMenuShowsALabelOnEveryRow) {
    TwMonthView& view = Loaded();
    view.GetWindow().Show();
    test_support::TempFolder pictures("month-menus");
    ASSERT_TRUE(pictures.IsValid());
    const gui::Rect bar = TwMonthView::GetScrollBarRect(view.GetWindow().GetOutputSize(), TwMonthView::kScrollBarWidth);
    const struct {
        const char* place;
        gui::Point at;
    } cases[] = {
        {"heading", {Body(view, 2).x, view.sheet.headerHeight / 2}},
        {"day cell", Body(view, 10)},
        {"scroll bar", Middle(bar)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const std::string png = pictures.In(std::string(c.place) + ".png");
        gui::Event event;
        event.kind = gui::EventKind::kCommand;
        event.command.code = gui::kCommandContextMenu;
        event.command.x = c.at.x;
        event.command.y = c.at.y;
        gui::test::TypeInPopup({gui::kKeyEscape}, png);
        EXPECT_TRUE(view.OnEvent(event));
        const std::vector<std::string> blank = test_support::BlankMenuRows(png);
        // The text behind the check is put together just when the check fails, so front is not
        // called on an empty list.
        EXPECT_TRUE(blank.empty()) << blank.front();
        EXPECT_EQ(gui::test::TakePopupLog().size(), 1u);
    }
}

// The menu key's command carries a position too, and here it lies on the selected event, so the
// position cannot tell the two apart. byMouse does: without it the view's own menu comes,
// recognised by its command for a new event.
TEST_F(MonthInputTest, OnlyAMouseContextCommandOnTheSelectedEventLeavesTheViewsMenu) {
    TwMonthView& view = Loaded({Record(u"e", u"Event", 3).Start(tools::DateTime(Date(20210210), tools::Time(9, 0)))});
    TwEventPiece* piece = PieceOf(view, u"e");
    ASSERT_NE(piece, nullptr);
    view.layout.SelectPiece(piece, false, true);
    const gui::Point at{piece->Rect.left + 2, piece->Rect.top + 2};
    auto viewMenu = [&](bool byMouse) {
        gui::test::AnswerPopup(0);
        (void)view.OnEvent(ContextCommand(at, byMouse));
        bool shown = false;
        for (const gui::test::PopupRecord& popup : gui::test::TakePopupLog())
            for (const gui::test::MenuItemRecord& item : popup.items)
                if (item.command == ".rox:tw/TwV_NewEvent") shown = true;
        return shown;
    };
    // The menu key names no event under its position: the view's menu.
    EXPECT_TRUE(viewMenu(false));
    // A right click on the selected event is the event's own.
    EXPECT_FALSE(viewMenu(true));
}

TEST_F(MonthInputTest, CursorKeysMoveAndGrowTheCellSelection) {
    TwMonthView& view = Loaded();
    // Left on several cells keeps the first; again moves one back.
    view.sheet.SelectCells(9, 11);
    // Says which end of the range moves, the last cell here. The key still goes back to the first
    // cell, 9, and the next one moves on from there to 8.
    view.sheet.cursorCell = 11;
    Key(view, gui::kKeyLeft);
    EXPECT_EQ(SelectedCells(view), std::vector<uint16_t>{9});
    Key(view, gui::kKeyLeft);
    EXPECT_EQ(SelectedCells(view), std::vector<uint16_t>{8});
    // On the first cell the view goes a week back and the cell stays.
    view.sheet.SelectCells(0, 0);
    view.sheet.cursorCell = 0;
    Key(view, gui::kKeyLeft);
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210125));
    EXPECT_EQ(SelectedCells(view), std::vector<uint16_t>{0});

    // Shift+Right grows, Shift+Left shrinks back, then grows on the left.
    view.sheet.SelectCells(10, 10);
    view.sheet.cursorCell = 10;
    Key(view, gui::kKeyRight | gui::kModShift);
    EXPECT_EQ(SelectedCells(view), Range(10, 11));
    EXPECT_EQ(view.sheet.cursorCell, 11);
    Key(view, gui::kKeyLeft | gui::kModShift);
    EXPECT_EQ(SelectedCells(view), std::vector<uint16_t>{10});
    Key(view, gui::kKeyLeft | gui::kModShift);
    EXPECT_EQ(SelectedCells(view), Range(9, 10));
    EXPECT_EQ(view.sheet.cursorCell, 9);
}

// A page keeps the week's place in the month by the Sunday that ends it. From February 1, whose
// Sunday is the first of its month, a page down reaches March 1; from February 8, the second, it
// reaches March 8. Home and End go by the period of 12 months: the first Sunday of February 2020
// is the 2nd, so its week begins on January 27.
TEST_F(MonthInputTest, PageKeysScrollAMonthsWeeksAndHomeEndAPeriod) {
    struct Case {
        uint16_t mode;
        uint16_t key;
        uint32_t first;
    };
    const std::vector<Case> cases = {
        {2, gui::kKeyPageDown, 20210301},
        {2, gui::kKeyRight | gui::kModControl, 20210301},
        {2, gui::kKeyDown | gui::kModControl, 20210301},
        {2, gui::kKeyPageUp, 20201228},  // the week of January's first Sunday
        {2, gui::kKeyLeft | gui::kModControl, 20201228},
        {4, gui::kKeyPageDown, 20210308},
        {2, gui::kKeyHome, 20200127},
        {2, gui::kKeyEnd, 20220131},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.mode == 4) UseOptions({20210208});
        TwMonthView& view = c.mode == 2 ? Loaded() : Start(4, DateList({20210208}), false);
        view.sheet.SelectCells(3, 3);
        Key(view, c.key);
        EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(c.first));
        // The cell stays selected while its date changes, as when scrolling by the bar.
        EXPECT_EQ(SelectedCells(view), std::vector<uint16_t>{3});
        NewComponent();
        // Takes away the options of the multi-week pass. The Home and End passes after it then run
        // on the default period.
        frame_->SetOptionHolder(nullptr);
    }
}

// A letter starts a new event on the selected days. After a click on an event no day is selected,
// so there is no place for one; the key is answered with a beep and leaves the selected event, its
// title included, alone.
TEST_F(MonthInputTest, ALetterWithAnEntrySelectedAndNoCellOnlyBeeps) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
    TwEventPiece* a = PieceOf(view, u"a");
    ASSERT_NE(a, nullptr);
    Press(view, Middle(a->Rect), gui::kMouseLeft);
    Release(view, Middle(a->Rect), gui::kMouseLeft);
    ASSERT_EQ(view.sheet.cursorShown, 0);
    const uint32_t beeps = gui::test::GetBeepCount();
    Key(view, gui::kKeyA, U'a');
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    EXPECT_EQ(view.layout.selectedPiece, a);
    EXPECT_EQ(view.layout.dayPieces.Count(), 0);
}

// A view with no server to store in yet: what is typed on the selected
// day makes no entry, and one box, not one per key, says so and why.
TEST_F(MonthInputTest, TypingWhereNoEventCanBeMadeIsToldOnceWithWhy) {
    // Replaces the fixture's component by one with an empty data view, so there is nowhere to
    // store. MayModify asked with no event answers for a new one and is false.
    component_ = std::make_unique<TwEventViewComponent>(*frame_, hosting_, UString(u"monthview"), LocalDataViewRef{});
    TwMonthView& view = Start(2, DateList({20210210}));
    view.sheet.SelectCells(4, 4);
    ASSERT_EQ(view.sheet.cursorShown, 1);
    (void)gui::test::TakeMessageBoxLog();
    const uint32_t beeps = gui::test::GetBeepCount();
    ASSERT_FALSE(view.MayModify(nullptr));
    // Five keys, each of which would start an event of its own, as none leaves a selected event
    // behind. The box comes up after the queued work has run, and the five requests have become
    // one by then.
    for (const char32_t c : std::u32string(U"Early")) Key(view, gui::kKeyA, c);
    EXPECT_EQ(view.layout.dayPieces.Count(), 0);
    EXPECT_EQ(view.layout.hasSelectedPiece, 0);
    EXPECT_EQ(gui::test::GetBeepCount(), beeps);
    Drain();
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwMonthView::kNoNewEventText);
    EXPECT_NE(boxes[0].text.find("server cannot be reached"), std::string::npos) << boxes[0].text;
}

// Pulls the end 300 pixels up, far past the start at 10:00. The end stops short of the start and
// leaves a shortest length: one hour, so 11:00, or with Alt five minutes, so 10:05.
TEST_F(MonthInputTest, DraggingTheEndOfATimedEntryAboveItsStartLeavesAnHour) {
    struct Case {
        uint16_t modifiers;
        Time end;
    };
    for (const Case& c : {Case{0, Time(11, 0)}, Case{gui::kModAlt, Time(10, 5)}}) {
        TwMonthView& view = Loaded({Event(u"a", At(20210203, 10), At(20210203, 13), false)});
        TwEventPiece* a = PieceOf(view, u"a");
        ASSERT_NE(a, nullptr);
        // The right edge of a timed entry is the grip for its end, the left one that for its
        // start. The pointer is asked for before the press, as the two have to agree on what a
        // drag from here will do.
        const gui::Point end{a->Rect.right - 1, (a->Rect.top + a->Rect.bottom) / 2};
        ASSERT_EQ(view.GetPointerAt(end), gui::kPointerMonthBottomEdge);
        Press(view, end, gui::kMouseLeft);
        ASSERT_EQ(view.trackKind, 8);
        Track(view, {end.x, end.y - 300}, 0, gui::kMouseLeft | c.modifiers);
        EXPECT_EQ(a->EndTime, Time(13, 0));  // only the tip follows
        Track(view, {end.x, end.y - 300}, gui::kTrackingEnd, gui::kMouseLeft | c.modifiers);
        a = PieceOf(view, u"a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetEnd(), DateTime(Date(20210203), c.end));
        ASSERT_EQ(server_->sent.size(), 1u);
        server_->sent.clear();
        NewComponent();
    }
}

// The event covers February 9 to 11, cells 8 to 10. While the drag runs its pieces follow the
// pointer, unlike a timed entry, which waits for the end. The server hears of it once, when the
// drag ends.
TEST_F(MonthInputTest, DraggingTheDaysOfADayEntry) {
    TwMonthView& view = Loaded({Event(u"d", At(20210209), At(20210212), true)});
    TwEventPiece* d = PieceOf(view, u"d");
    ASSERT_NE(d, nullptr);
    const gui::Point last{d->GetLastPiece()->Rect.right - 1, (d->Rect.top + d->Rect.bottom) / 2};
    ASSERT_EQ(view.GetPointerAt(last), gui::kPointerRightEnd);
    ASSERT_EQ(view.GetPointerAt({d->Rect.left + 1, last.y}), gui::kPointerLeftEnd);
    ASSERT_EQ(view.GetPointerAt(Middle(d->Rect)), gui::kPointerMovePiece);
    ASSERT_EQ(view.GetPointerAt({2, 2}), gui::kPointerArrow);
    Press(view, last, gui::kMouseLeft);
    ASSERT_EQ(view.trackKind, 5);
    // Two days later, then out of the grid and back.
    Track(view, Body(view, 13));
    EXPECT_EQ(d->GetLastPiece()->EndDate, Date(20210214));
    Track(view, {view.sheet.columnX.back() + 5, Body(view, 13).y});
    // Outside the grid there is no day under the pointer, so the event goes back to the end it had
    // before the drag. Back on cell 13 it follows again.
    EXPECT_EQ(d->GetEnd(), At(20210211, 24));
    Track(view, Body(view, 13));
    EXPECT_EQ(d->GetLastPiece()->EndDate, Date(20210214));
    // Before its first day: it ends with its first day.
    Track(view, Body(view, 3));
    Track(view, Body(view, 3), gui::kTrackingEnd);
    d = PieceOf(view, u"d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetStart(), At(20210209));
    EXPECT_EQ(d->GetEnd(), At(20210209, 24));
    EXPECT_EQ(server_->sent.size(), 1u);

    // A cancelled drag leaves it.
    view.layout.ArrangePieces(true);
    const gui::Point end{d->GetLastPiece()->Rect.right - 1, (d->Rect.top + d->Rect.bottom) / 2};
    Press(view, end, gui::kMouseLeft);
    Track(view, Body(view, 12));
    Track(view, Body(view, 12), gui::kTrackingEnd | gui::kTrackingCancel);
    EXPECT_EQ(PieceOf(view, u"d")->GetEnd(), At(20210209, 24));
    EXPECT_EQ(server_->sent.size(), 1u);
}

TEST_F(MonthInputTest, PointersOverTimedEntriesAndEntriesThatMayNotChange) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 10), At(20210203, 13), false),
                                Event(u"ro", At(20210210, 10), At(20210210, 13), false, 0)});
    TwEventPiece* a = PieceOf(view, u"a");
    TwEventPiece* ro = PieceOf(view, u"ro");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(ro, nullptr);
    const int32_t y = (a->Rect.top + a->Rect.bottom) / 2;
    EXPECT_EQ(view.GetPointerAt({a->Rect.left + 3, y}), gui::kPointerMonthTopEdge);
    EXPECT_EQ(view.GetPointerAt({a->Rect.right - 1, y}), gui::kPointerMonthBottomEdge);
    // The same offset from the left edge is a grip on an event that may be changed and a plain
    // arrow on one that may not, so the pointer does not promise a drag that the press would
    // refuse.
    EXPECT_EQ(view.GetPointerAt({ro->Rect.left + 3, (ro->Rect.top + ro->Rect.bottom) / 2}), gui::kPointerArrow);
    // A tip names the entry under the pointer.
    (void)gui::test::TakeHelpBoxLog();
    gui::test::RequestHelp(view.GetWindow(), {a->Rect.left + 3, y}, gui::kHelpQuick);
    const std::vector<gui::test::HelpBoxRecord> tips = gui::test::TakeHelpBoxLog();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_NE(tips[0].text.find("title"), std::string::npos);
}


// Holding the thumb and letting go are two steps. While it is held the weeks stay and a tip shows
// the first day of the week it stands for: three units from February 1 is February 22. The release
// then moves the view and brings lastThumbPos in line with the bar.
TEST_F(MonthInputTest, AHeldThumbShowsItsDateAndTheViewMovesOnLettingGo) {
    TwMonthView& view = Loaded();
    gui::ScrollBar& bar = view.vScrollBar.bar;
    const int32_t thumb = bar.GetThumbPos();
    ASSERT_EQ(view.vScrollBar.lastThumbPos, thumb);
    (void)gui::test::TakeHelpBoxLog();
    ASSERT_TRUE(gui::test::HoldThumb(bar, thumb + 3));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210201));
    std::vector<gui::test::HelpBoxRecord> tips = gui::test::TakeHelpBoxLog();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].text, gui::Settings::GetInternational().FormatDate(Date(20210222), false));
    const gui::Rect column = TwMonthView::GetScrollBarRect(view.GetWindow().GetOutputSize(), TwMonthView::kScrollBarWidth);
    EXPECT_EQ(tips[0].area.left, column.left - 2);
    EXPECT_GE(tips[0].area.top, column.top);
    EXPECT_LE(tips[0].area.top, column.bottom);
    ASSERT_TRUE(gui::test::ReleaseThumb(bar));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210222));
    EXPECT_EQ(bar.GetThumbPos(), thumb + 3);
    EXPECT_EQ(view.vScrollBar.lastThumbPos, thumb + 3);
    // A page is a month's weeks: from the week of February's fourth Sunday
    // to the week of January's.
    ASSERT_TRUE(bar.Step(gui::ScrollStep::kPageUp));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210118));
}

TEST_F(MonthInputTest, ARightPressOnTheScrollBarOpensItsMenuAtTheSamePlace) {
    TwMonthView& view = Loaded();
    const gui::Rect column = TwMonthView::GetScrollBarRect(view.GetWindow().GetOutputSize(), TwMonthView::kScrollBarWidth);
    (void)gui::test::TakePopupLog();
    gui::test::AnswerPopup(0);
    // The press goes to the bar's own window, in its own coordinates, but the view's scroll menu
    // has to come up and the view has to have the focus. The bar itself must not move.
    gui::test::SendMouse(view.vScrollBar.bar, gui::EventKind::kMouseButtonDown, {4, 30}, gui::kMouseRight);
    const std::vector<gui::test::PopupRecord> log = gui::test::TakePopupLog();
    ASSERT_EQ(log.size(), 1u);
    bool scrollMenu = false;
    for (const gui::test::MenuItemRecord& item : log[0].items)
        scrollMenu = scrollMenu || item.command == ".rox:tw/TwV_scrollrange/120";
    EXPECT_TRUE(scrollMenu);
    EXPECT_TRUE(view.GetWindow().HasFocus());
    EXPECT_EQ(view.vScrollBar.bar.GetPos(), (gui::Point{column.left, column.top}));
}


// The counterpart of the view's own menu: the view is active, so selecting a stored event gives it
// an item controller, and the right click is left to it. Its menu begins with the edit command.
TEST_F(MonthInputTest, OnTheSelectedStoredEventTheMenuIsItsControllers) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
    TwEventPiece* a = PieceOf(view, u"a");
    ASSERT_NE(a, nullptr);
    view.SetActive(true, true);  // as the frame does when its window is active
    Press(view, Middle(a->Rect), gui::kMouseLeft);
    Release(view, Middle(a->Rect), gui::kMouseLeft);
    ASSERT_NE(view.layout.GetItemController(), nullptr);
    gui::Event event;
    event.kind = gui::EventKind::kCommand;
    event.command.code = gui::kCommandContextMenu;
    event.command.x = Middle(a->Rect).x;
    event.command.y = Middle(a->Rect).y;
    event.command.byMouse = true;  // a right click
    (void)gui::test::TakePopupLog();
    gui::test::AnswerPopup(0);
    EXPECT_TRUE(view.OnEvent(event));
    const std::vector<gui::test::PopupRecord> log = gui::test::TakePopupLog();
    ASSERT_EQ(log.size(), 1u);
    ASSERT_FALSE(log[0].items.empty());
    EXPECT_EQ(log[0].items[0].command, ".rox:tw/edit");
}

TEST_F(MonthInputTest, DeleteWithoutAControllerDropsOnlyAnUnsavedEvent) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false, 0x103)});
    TwEventPiece* a = PieceOf(view, u"a");
    ASSERT_NE(a, nullptr);
    view.layout.SelectPiece(a, false, false);
    // Without the controller the Delete key comes to the view itself. A stored event is not the
    // view's to delete, so it stays in the layout.
    view.layout.DeleteItemController();
    Key(view, gui::kKeyDelete);
    EXPECT_EQ(PieceOf(view, u"a"), a);  // stored: it stays in view and in the calendar
    EXPECT_EQ(view.layout.timedPieces.Count(), 1);

    TwEventPiece* fresh = view.layout.NewPiece(At(20210210), At(20210210, 24), true);
    ASSERT_NE(fresh, nullptr);
    // Gives the new event the same access as the stored one, so what sets the two apart for the
    // Delete key is that one of them has not been stored.
    fresh->AccessMode = 0x103;
    Key(view, gui::kKeyDelete);
    EXPECT_EQ(view.layout.dayPieces.Count(), 0);
    EXPECT_EQ(view.layout.hasSelectedPiece, 0);
    EXPECT_TRUE(server_->sent.empty());
}

// The other half of the paint test above: the load is reported as done while a hit waits.
// LoadCompleted sets locateRepaintPending and asks for the whole window, as the paint that follows
// is what brings the hit into sight.
TEST_F(MonthInputTest, ALocateWaitingForTheLoadAsksForAPaint) {
    TwMonthView& view = Start(2, DateList({20270115}));
    view.GetWindow().SetPosSize(0, 0, 700, 400);
    view.OnResize();
    auto* search = dynamic_cast<TwFilterOptions*>(
        frame_->FindOptions(UString(TwCalendarView::kSearchOptionsName), TwFrame::OptionSlot::kHolder));
    ASSERT_NE(search, nullptr);
    search->SearchOn = 1;
    search->Title = UString(u"x");
    view.Execute(UString(TwCalendarView::kSearchForward));
    server_->Send(Records({Record(u"hit", u"x", 3).Start(tools::DateTime(Date(20270113), tools::Time(9, 0)))}));
    RunUntil([&] { return !view.IsLocateRunning(); });
    ASSERT_TRUE(view.IsApplyPending());
    gui::test::StartInvalidationLog();
    view.LoadCompleted();
    const std::vector<gui::Rect> log = gui::test::TakeInvalidations(view.GetWindow());
    gui::test::StopInvalidationLog();
    EXPECT_EQ(view.locateRepaintPending, 1);
    const gui::Size out = view.GetWindow().GetOutputSize();
    EXPECT_NE(std::find(log.begin(), log.end(), gui::Rect{0, 0, out.width - 1, out.height - 1}), log.end());
}


// Find Next and Find Previous start where the user stands in the month: the
// selected event, else the first selected day from its start, also once the
// focus went to the search's buttons. The hit is selected and shown, in
// another month when it lies there; only a search that finds nothing
// further says so. Today is Wednesday, February 10: "m1" at 10:30, "m2" at
// 16:00 and "m3" tomorrow at 10:30; "m4" in April.
TEST_F(MonthInputTest, FindNextAndPreviousStartAtTheSelectedDayOrEvent) {
    auto search = [this] {
        return dynamic_cast<TwFilterOptions*>(
            frame_->FindOptions(UString(TwCalendarView::kSearchOptionsName), TwFrame::OptionSlot::kHolder));
    };
    const DateTime m1 = At(20210210, 10, 30);
    const DateTime m2 = At(20210210, 16);
    const DateTime m3 = At(20210211, 10, 30);
    const DateTime m4 = At(20210407, 9);
    // The end is the full hour after the start's hour: 10:30 gives 11:00, 16:00 gives 17:00.
    const auto meeting = [](const char16_t* uid, DateTime start) {
        return Event(uid, start, DateTime(start.GetDate(), tools::Time(static_cast<uint32_t>(start.GetTime().GetHour() + 1), 0)), false);
    };
    struct Hit {
        const char16_t* uid;
        DateTime start;
    };
    // One question of the search to the server: the operator and time its StartDate term must
    // carry, and the answer given to it. A case with two steps expects a second question after the
    // first was answered.
    struct Step {
        uint16_t op;
        DateTime from;
        std::vector<Hit> answer;  // the server's, nearest first
    };
    struct Case {
        const char* name;
        uint16_t cell;             // the day clicked, when no event is
        const char16_t* selected;  // the event clicked, or null
        bool forward;
        std::vector<Step> queries;
        const char16_t* found;  // null: nothing further, said in a box
    };
    const uint16_t kNotEarlier = TwCalendarView::kNotEarlier;
    const uint16_t kNotLater = TwCalendarView::kNotLater;
    const std::vector<Hit> onward = {{u"m1", m1}, {u"m2", m2}, {u"m3", m3}};
    // Operators that include the start time bring back the selected event as well, and the search
    // passes over it: from m1 the answer m1, m2, m3 leads to m2. If that event is alone in the
    // answer, as in the seventh case, an earlier one is asked for by itself, and an empty reply
    // ends the search. From a day the search starts at its 0:00, cell 8 being February 9.
    const Case cases[] = {
        {"next from the day before today", 8, nullptr, true, {{kNotEarlier, At(20210209), onward}}, u"m1"},
        {"next from today's day", 9, nullptr, true, {{kNotEarlier, At(20210210), onward}}, u"m1"},
        {"next from today's first event", 0, u"m1", true, {{kNotEarlier, m1, onward}}, u"m2"},
        {"next from today's last event: tomorrow", 0, u"m2", true,
         {{kNotEarlier, m2, {{u"m2", m2}, {u"m3", m3}}}}, u"m3"},
        {"previous from today's last event", 0, u"m2", false, {{kNotLater, m2, {{u"m2", m2}, {u"m1", m1}}}},
         u"m1"},
        {"previous from tomorrow's event", 0, u"m3", false, {{kNotLater, m3, {{u"m3", m3}, {u"m2", m2}}}},
         u"m2"},
        {"previous from today's first event: none before", 0, u"m1", false,
         {{kNotLater, m1, {{u"m1", m1}}}, {TwCalendarView::kEarlier, m1, {}}}, nullptr},
        {"next from the day after tomorrow: in April", 11, nullptr, true, {{kNotEarlier, At(20210212), {{u"m4", m4}}}},
         u"m4"},
        {"next with none matching", 8, nullptr, true, {{kNotEarlier, At(20210209), {}}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is renewed at the top of the loop because a case that finds nothing leaves by
        // continue before reaching the end.
        NewComponent();
        TwMonthView& view = Loaded({meeting(u"m1", m1), meeting(u"m2", m2), meeting(u"m3", m3)});
        search()->SearchOn = 1;
        search()->Title = UString(u"Meet");
        if (c.selected != nullptr) {
            TwEventPiece* piece = PieceOf(view, c.selected);
            ASSERT_NE(piece, nullptr);
            Press(view, Middle(piece->Rect), gui::kMouseLeft);
            Release(view, Middle(piece->Rect), gui::kMouseLeft);
            view.sheet.clickTimer.Stop();
            ASSERT_EQ(*view.GetSelection(), std::vector<UString>{UString(c.selected)});
        } else {
            Press(view, Body(view, c.cell), gui::kMouseLeft);
            Track(view, Body(view, c.cell), gui::kTrackingEnd);
            Release(view, Body(view, c.cell), gui::kMouseLeft);
            ASSERT_EQ(SelectedCells(view), std::vector<uint16_t>{c.cell});
        }
        // The search's button takes the focus from the view.
        view.SetActive(true, true);
        gui::Window button = gui::Window::Create(gui::WindowKind::kChild, frame_->GetWindow(), 0);
        button.Show();
        button.GrabFocus();
        view.SetActive(false, true);
        (void)gui::test::TakeMessageBoxLog();
        view.Execute(UString(c.forward ? TwCalendarView::kSearchForward : TwCalendarView::kSearchBackward));
        for (const Step& step : c.queries) {
            ASSERT_TRUE(view.IsLocateRunning());
            const item_browser_test::Query& query = server_->queries.back();
            const TwPropertyQuery* term = nullptr;
            // Looks the term up by its name, so further terms of the filter, such as the one for
            // the title, do not matter here.
            for (uint16_t i = 0; i < query.filter.Query.Count(); ++i)
                if (query.filter.Query.At(i)->PropertyName == UString(u"StartDate")) term = query.filter.Query.At(i);
            ASSERT_NE(term, nullptr);
            EXPECT_EQ(term->Operator, step.op);
            DateTime from;
            EXPECT_TRUE(ExtractDateTime(term->Value, from));
            EXPECT_EQ(from, step.from);
            TwPropertySetUpdateList answer;
            for (const Hit& hit : step.answer)
                answer.Append(Record(hit.uid, u"Meet", 3).Start(hit.start).Get());
            answer.Append()->Type = TwClientDataView::kLoadComplete;
            // Counted before the answer is sent. The wait then ends either when the search is over
            // or when it has asked again, and a further question is not waited past.
            const size_t asked = server_->queries.size();
            server_->Send(answer);
            RunUntil([&] { return !view.IsLocateRunning() || server_->queries.size() > asked; });
        }
        if (c.found != nullptr && std::u16string_view(c.found) == u"m4") {
            // The view moved to April and loads it: the hit waits for the load.
            ASSERT_TRUE(view.IsApplyPending());
            EXPECT_TRUE(view.IsDateShown(m4.GetDate()));
            // The view had not loaded April when the hit came in. Once the month's events are
            // there the hit can be selected and the wait ends.
            server_->Send(Records({meeting(u"m4", m4)}));
            RunUntil([&] { return !view.IsApplyPending(); });
        }
        test_support::RunGuiFor(10);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        EXPECT_FALSE(view.IsSearchBusy());
        button.Destroy();
        if (c.found == nullptr) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].resId, TwCalendarView::kNoFurtherMatchText);
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(*view.GetSelection(), std::vector<UString>{UString(c.found)});
        // Shown as selected, though the focus is elsewhere: the entry in the
        // unfocused selection colour, the cell cursor gone.
        TwEventPiece* hit = PieceOf(view, c.found);
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(view.IsPieceShown(*hit));
        EXPECT_EQ(view.sheet.cursorShown, 0);
        const gui::Size out = view.GetWindow().GetOutputSize();
        gui::Image image(out);
        {
            gui::OutputDevice device(image);
            view.OnPaint(device, {0, 0, out.width - 1, out.height - 1});
        }
        // The focus is on the button, so the entry has the colour for a selection without focus.
        // With the focus in the view it would be the other one, as the next test shows.
        EXPECT_EQ(image.GetPixel({hit->Rect.left, hit->Rect.top}), TwMonthPainter::GetStyleColors().inactiveSelection);
    }
}

// A hit below the last line of a full day cell is brought into sight: it
// takes the cell's last whole line, under the day's first entries, and is
// painted selected there.
TEST_F(MonthInputTest, FindNextShowsAHitBelowAFullCellsLastLine) {
    // Twelve half-hour events from 7:00, one an hour.
    TwPropertySetUpdateList records;
    std::vector<std::u16string> uids;
    for (int32_t hour = 7; hour < 19; ++hour) {
        // The letters follow the hours: 7 gives "hh" and 18 gives "hs". This makes uids.back() the
        // latest event, which the search is then answered with at hour 18.
        uids.push_back(u"h" + std::u16string(1, static_cast<char16_t>(u'a' + hour)));
        records.Append(Event(uids.back().c_str(), At(20210210, hour), At(20210210, hour, 30), false).Get());
    }
    records.Append()->Type = TwClientDataView::kLoadComplete;
    TwMonthView& view = Start(2, DateList({20210210}));
    view.GetWindow().SetPosSize(0, 0, 700, 400);
    view.OnResize();
    server_->Send(records);
    RunUntil([&] { return view.IsDataLoaded(); });
    view.layout.ArrangePieces(true);
    const std::u16string& last = uids.back();
    TwEventPiece* hit = PieceOf(view, last.c_str());
    ASSERT_NE(hit, nullptr);
    ASSERT_FALSE(view.IsPieceShown(*hit));  // the cell holds fewer lines than the day's entries

    ASSERT_NO_FATAL_FAILURE(FindByTitle(view, last, 18));
    test_support::RunGuiFor(10);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    ASSERT_EQ(*view.GetSelection(), std::vector<UString>{UString(last)});

    hit = PieceOf(view, last.c_str());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(view.IsPieceShown(*hit));
    // Above it the day's first entries in the order of their starts.
    int32_t above = 0;
    int32_t previousTop = -1;
    for (size_t k = 0; k + 1 < uids.size(); ++k) {
        const TwEventPiece* piece = PieceOf(view, uids[k].c_str());
        ASSERT_NE(piece, nullptr);
        // An entry that found no line has an empty rectangle and is passed over. The number of
        // entries shown so far must equal the index of the next one shown, so a gap before a shown
        // entry fails the check.
        if (piece->Rect.IsEmpty()) continue;
        EXPECT_EQ(static_cast<int32_t>(k), above) << "a later entry shown before an earlier one";
        EXPECT_GT(piece->Rect.top, previousTop);
        EXPECT_LT(piece->Rect.bottom, hit->Rect.top + 1);
        previousTop = piece->Rect.top;
        ++above;
    }
    EXPECT_GE(above, 1);
    const gui::Size out = view.GetWindow().GetOutputSize();
    gui::Image image(out);
    {
        gui::OutputDevice device(image);
        view.OnPaint(device, {0, 0, out.width - 1, out.height - 1});
    }
    EXPECT_EQ(image.GetPixel({hit->Rect.left, hit->Rect.top}), TwMonthPainter::GetStyleColors().selection);
}

// The found event stays whole in sight when the cells change size (a
// pane closed, the window grown or shrunk): at every height it takes a
// line that shows in full, never a cut last line, with the day's earlier
// entries above it.
TEST_F(MonthInputTest, AFoundHitStaysWholeInSightWhenTheCellsChangeSize) {
    const std::vector<std::u16string> uids = {u"a", u"b", u"c", u"d", u"e", u"f"};
    TwPropertySetUpdateList records;
    for (size_t k = 0; k < uids.size(); ++k) {
        const auto hour = static_cast<int32_t>(8 + k);
        records.Append(Event(uids[k].c_str(), At(20210210, hour), At(20210210, hour, 30), false).Get());
    }
    records.Append()->Type = TwClientDataView::kLoadComplete;
    TwMonthView& view = Start(2, DateList({20210210}));
    view.GetWindow().SetPosSize(0, 0, 700, 240);
    view.OnResize();
    server_->Send(records);
    RunUntil([&] { return view.IsDataLoaded(); });
    view.layout.ArrangePieces(true);
    const std::u16string& last = uids.back();
    // Found where the day's last entry shows only on a cut line.
    int32_t findHeight = 240;
    for (; findHeight <= 700; ++findHeight) {
        view.GetWindow().SetPosSize(0, 0, 700, findHeight);
        view.OnResize();
        const TwEventPiece* piece = PieceOf(view, last.c_str());
        // Looks for the height at which the last entry has a line, but one lower than lineHeight.
        // There the entry counts as shown and still cannot be read whole, so the find has work to
        // do.
        if (!piece->Rect.IsEmpty() && piece->Rect.bottom - piece->Rect.top < view.sheet.lineHeight) break;
    }
    ASSERT_LE(findHeight, 700) << "no height cuts the day's last line";

    ASSERT_NO_FATAL_FAILURE(FindByTitle(view, last, 13));
    ASSERT_EQ(*view.GetSelection(), std::vector<UString>{UString(last)});

    // At the find's height, then every height from one line a cell up to
    // room for all, and back down.
    std::vector<int32_t> heights = {findHeight};
    // Goes up pixel by pixel, so that no height at which a line is cut is passed over, and down in
    // steps of 7, as the way down just has to show that shrinking keeps the event in sight as
    // well.
    for (int32_t h = 240; h <= 700; ++h) heights.push_back(h);
    for (int32_t h = 700; h >= 240; h -= 7) heights.push_back(h);
    for (const int32_t height : heights) {
        SCOPED_TRACE("window height " + std::to_string(height));
        view.GetWindow().SetPosSize(0, 0, 700, height);
        view.OnResize();
        const TwEventPiece* hit = PieceOf(view, last.c_str());
        ASSERT_NE(hit, nullptr);
        ASSERT_TRUE(view.IsPieceShown(*hit));
        ASSERT_EQ(hit->Rect.bottom - hit->Rect.top, view.sheet.lineHeight) << "the found event's line is cut";
        for (size_t k = 0; k + 1 < uids.size(); ++k) {
            const TwEventPiece* piece = PieceOf(view, uids[k].c_str());
            ASSERT_NE(piece, nullptr);
            if (piece->Rect.IsEmpty()) continue;
            ASSERT_LT(piece->Rect.bottom, hit->Rect.top + 1) << "an earlier entry below the found one";
        }
    }
}

// The distance is in rows, with down positive: 2 takes February 1 to February 15, and -3 from
// there goes 21 days back to January 25.
TEST_F(MonthInputTest, TheAutoScrollRunsThroughTheWeeks) {
    TwMonthView& view = Loaded();
    gui::Event event;
    event.kind = gui::EventKind::kCommand;
    event.command.code = gui::kCommandAutoScroll;
    event.command.deltaY = 2;
    EXPECT_TRUE(view.OnEvent(event));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210215));
    event.command.deltaY = -3;
    EXPECT_TRUE(view.OnEvent(event));
    EXPECT_EQ(view.sheet.GetFirstShownDate(), Date(20210125));
}

// The event covers February 16 to 18, cells 15 to 17, and the cursor takes on that range. This
// keeps the user's place when the selection is let go of, so that the keys and the search can go
// on from there.
TEST_F(MonthInputTest, LeavingTheViewPutsTheCursorOnTheFirstSelectedEvent) {
    TwMonthView& view = Loaded({Event(u"d", At(20210216), At(20210219), true)});
    view.sheet.ClearCellSelection();
    view.GetSelection()->assign({UString(u"d")});
    view.SelectFirstSelectedEvent();
    EXPECT_EQ(view.sheet.cursorStart, 15);
    EXPECT_EQ(view.sheet.cursorEnd, 17);
    // Not while cells are shown.
    view.sheet.SelectCells(2, 2);
    view.SelectFirstSelectedEvent();
    EXPECT_EQ(view.sheet.cursorStart, 2);
    // A real change of the active view stores and lets go.
    view.sheet.ClearCellSelection();
    // The first part left the cursor on the event already. It is set to 0 so that the 15 found
    // later must come from the view being deactivated.
    view.sheet.cursorStart = view.sheet.cursorEnd = 0;
    view.SetActive(true, true);
    gui::Window other = gui::Window::Create(gui::WindowKind::kChild, frame_->GetWindow(), 0);
    other.Show();
    other.GrabFocus();
    view.SetActive(false, true);
    EXPECT_EQ(view.sheet.cursorStart, 15);
    EXPECT_TRUE(view.GetSelection()->empty());
    EXPECT_EQ(view.sheet.hasFocus, 0);
    other.Destroy();
}


TEST_F(MonthInputTest, MovingATimedEntryByItsStartTime) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 10), At(20210203, 13), false)});
    TwEventPiece* a = PieceOf(view, u"a");
    ASSERT_NE(a, nullptr);
    const gui::Point start{a->Rect.left + 3, (a->Rect.top + a->Rect.bottom) / 2};
    Press(view, start, gui::kMouseLeft);
    ASSERT_EQ(view.trackKind, 7);
    // 400 pixels high: 16 pixels an hour; the tip follows, the entry waits.
    (void)gui::test::TakeHelpBoxLog();
    // At 16 pixels an hour 40 pixels are two and a half hours, and the move takes the two whole
    // ones. The end moves with the start, so 10:00 to 13:00 becomes 12:00 to 15:00 and the length
    // stays.
    Track(view, {start.x, start.y + 40});
    EXPECT_EQ(a->GetStart(), At(20210203, 10));
    const std::vector<gui::test::HelpBoxRecord> tips = gui::test::TakeHelpBoxLog();
    ASSERT_FALSE(tips.empty());
    EXPECT_NE(tips.back().text.find(" - "), std::string::npos);
    Track(view, {start.x, start.y + 40}, gui::kTrackingEnd);
    a = PieceOf(view, u"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetStart(), At(20210203, 12));
    EXPECT_EQ(a->GetEnd(), At(20210203, 15));
    EXPECT_EQ(server_->sent.size(), 1u);
}

// The walk starts at the cell cursor: the next entry after February 5 is "b" on the 10th, although
// "a" comes first in the month. Cursor and selected entry take turns, so selecting one hides the
// other.
TEST_F(MonthInputTest, TabWalksTheEntriesFromTheCellCursor) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false),
                                Event(u"b", At(20210210, 9), At(20210210, 10), false)});
    view.sheet.SelectCells(4, 4);  // Friday, February 5
    Key(view, gui::kKeyTab);
    EXPECT_EQ(view.layout.selectedPiece, PieceOf(view, u"b"));
    EXPECT_EQ(view.sheet.cursorShown, 0);
    Key(view, gui::kKeyTab | gui::kModShift);
    EXPECT_EQ(view.layout.selectedPiece, PieceOf(view, u"a"));
    // Past the last one the cell cursor comes back.
    Key(view, gui::kKeyTab | gui::kModShift);
    EXPECT_EQ(view.layout.hasSelectedPiece, 0);
    EXPECT_EQ(view.sheet.cursorShown, 1);
}


TEST_F(MonthInputTest, TheWorkWeekDialogOfTheMultiWeekView) {
    TwEventViewOptions& options = UseOptions({20210208});
    TwMonthView& view = Start(4, DateList({20210208}), false);
    EXPECT_FALSE(Enabled(view, u".rox:tw/TwV_workweek"));  // no dialog installed
    int answer = 0;
    // The lambda refers to answer, so setting it to 1 later turns the same dialog from cancelled
    // into accepted. It writes its mask in both runs; a cancelled run must leave the options at
    // 0x7F, the seven weekdays.
    TwHookRegistry::Get().SetWorkWeekDialog([&](const gui::Window&, uint16_t& mask, uint16_t firstWeekday) {
        EXPECT_EQ(firstWeekday, 0);
        mask = 0x1F;
        return answer;
    });
    EXPECT_TRUE(Enabled(view, u".rox:tw/TwV_workweek"));
    view.Execute(UString(u".rox:tw/TwV_workweek"));  // cancelled
    EXPECT_EQ(options.WeekDays, 0x7F);
    EXPECT_TRUE(view.sheet.IsWeekdayShown(5));
    answer = 1;
    view.Execute(UString(u".rox:tw/TwV_workweek"));
    EXPECT_EQ(options.WeekDays, 0x1F);
    EXPECT_FALSE(view.sheet.IsWeekdayShown(5));
    EXPECT_FALSE(view.sheet.IsWeekdayShown(6));
}


// The mirror of pulling the last day before the first. Cell 13 is February 14, past the event's
// end, so the start stops at the last day, February 11, and one day is left.
TEST_F(MonthInputTest, DraggingTheFirstDayPastTheLastStartsItOnTheLastDay) {
    TwMonthView& view = Loaded({Event(u"d", At(20210209), At(20210212), true)});
    TwEventPiece* d = PieceOf(view, u"d");
    ASSERT_NE(d, nullptr);
    const gui::Point first{d->Rect.left + 1, (d->Rect.top + d->Rect.bottom) / 2};
    Press(view, first, gui::kMouseLeft);
    ASSERT_EQ(view.trackKind, 4);
    Track(view, Body(view, 9));
    EXPECT_EQ(d->GetStart(), At(20210210));
    Track(view, Body(view, 13));
    Track(view, Body(view, 13), gui::kTrackingEnd);
    d = PieceOf(view, u"d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetStart(), At(20210211));
    EXPECT_EQ(d->GetEnd(), At(20210211, 24));
    EXPECT_EQ(server_->sent.size(), 1u);
}

}  // namespace

// ---- title editing and new events ----

namespace {

class MonthTitleTest : public MonthInputTest {
protected:
    static gui::Window Editor(TwMonthView& view) { return view.sheet.titleEditWindow.GetWindow(); }
    // Asks for the layout's flag, a visible window and the focus together. Keys typed afterwards
    // go to the editor just when the three hold.
    static bool Editing(TwMonthView& view) {
        return view.layout.editingTitle != 0 && Editor(view).IsVisible() && Editor(view).HasFocus();
    }
    static void Type(TwMonthView& view, std::u32string_view text) {
        // A character at a time as a whole code point, with no key code. One outside the basic
        // plane thus arrives as a single key and not as two halves.
        for (char32_t c : text) gui::test::SendKey(Editor(view), 0, c);
    }
    static void EditorKey(TwMonthView& view, uint16_t code) { gui::test::SendKey(Editor(view), code); }
    static std::string EditorText(TwMonthView& view) { return view.sheet.titleEditEngine->GetText(); }
    // The title an insert or update sent; "(none)" without one.
    static std::string SentTitle(const TwPropertySetUpdate& update) {
        for (uint16_t i = 0; i < update.Values.Count(); ++i) {
            const TwPropertyValue& value = *update.Values.At(i);
            UString title;
            if (value.PropertyName == UString(u"Title") && ExtractUString(value.Value, title))
                return binding::Narrow(title);
        }
        return "(none)";
    }
    static DateTime SentDate(const TwPropertySetUpdate& update, const char16_t* name) {
        DateTime out;
        for (uint16_t i = 0; i < update.Values.Count(); ++i)
            if (update.Values.At(i)->PropertyName == UString(name)) (void)ExtractDateTime(update.Values.At(i)->Value, out);
        return out;
    }
    // The usual way into a new event: the command takes the selected cells as its days and opens
    // the title editor on it, provided there is room.
    static void NewEventOver(TwMonthView& view, uint16_t first, uint16_t last) {
        view.sheet.SelectCells(first, last);
        view.Execute(UString(u".rox:tw/TwV_NewEvent"));
    }
    // A view of one stored event "a", its title editor open on a new event
    // (fresh) or on "a".
    TwMonthView& EditingTitle(bool fresh) {
        TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
        if (fresh) {
            NewEventOver(view, 9, 9);
        } else {
            view.layout.SelectPiece(PieceOf(view, u"a"), false, true);
            view.StartTitleEdit(nullptr);
        }
        return view;
    }
};

// A new event lives in the layout alone until its title is confirmed. Return sends it; Escape
// takes it out and brings the cell cursor back; and leaving it without a title has the same effect
// as Escape, so the count of sent changes stays at 1 after the first.
TEST_F(MonthTitleTest, NewEventCommandOverTwoDaysIsStoredCancelledOrDropped) {
    TwMonthView& view = Loaded();
    // Typed and ended with Return: one insert, all day over both days.
    NewEventOver(view, 2, 3);
    ASSERT_TRUE(Editing(view));
    TwEventPiece* piece = view.layout.selectedPiece;
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->DayEvent, 1);
    EXPECT_EQ(piece->GetStart(), At(20210203));
    EXPECT_EQ(piece->GetEnd(), At(20210204, 24));
    EXPECT_EQ(view.sheet.cursorShown, 0);
    Type(view, U"Trip");
    EditorKey(view, gui::kKeyReturn);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(server_->sent[0].Type, 2);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Trip");
    EXPECT_EQ(SentDate(server_->sent[0], u"StartDate"), At(20210203));
    EXPECT_FALSE(Editor(view).IsVisible());
    EXPECT_EQ(view.layout.editingTitle, 0);

    // Escape removes it, the editor with it.
    NewEventOver(view, 9, 10);
    ASSERT_TRUE(Editing(view));
    Type(view, U"x");
    EditorKey(view, gui::kKeyEscape);
    EXPECT_EQ(view.layout.dayPieces.Count(), 0);
    EXPECT_EQ(view.layout.hasSelectedPiece, 0);
    EXPECT_FALSE(Editor(view).IsVisible());
    EXPECT_EQ(view.sheet.cursorShown, 1);
    EXPECT_EQ(server_->sent.size(), 1u);

    // Left untitled, a click elsewhere drops it.
    NewEventOver(view, 16, 16);
    ASSERT_TRUE(Editing(view));
    Press(view, Body(view, 24), gui::kMouseLeft);
    EXPECT_EQ(view.layout.dayPieces.Count(), 0);
    EXPECT_EQ(view.layout.editingTitle, 0);
    EXPECT_FALSE(Editor(view).IsVisible());
    EXPECT_EQ(server_->sent.size(), 1u);
}

TEST_F(MonthTitleTest, DoubleClicksInACellMakeTimedOrAllDayEvents) {
    TwMonthView& view = Loaded();
    struct Case {
        const char* place;
        bool inTitle;
        DateTime start, end;
        uint8_t dayEvent;
    };
    // The height within the cell decides. In the body the event gets the hour from 8:00 on that
    // day; in the title strip it covers the whole day to 24:00.
    const std::vector<Case> cases = {
        {"body", false, At(20210210, 8), At(20210210, 9), 0},
        {"title strip", true, At(20210210), At(20210210, 24), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        const gui::Rect title = view.sheet.GetTitleRect(Cell(view, 9));
        const gui::Point at = c.inTitle ? gui::Point{title.left + 3, (title.top + title.bottom) / 2} : Body(view, 9);
        Press(view, at, gui::kMouseLeft, 2);
        ASSERT_NE(view.layout.selectedPiece, nullptr);
        EXPECT_EQ(view.layout.isNewPiece, 1);
        EXPECT_EQ(view.layout.selectedPiece->DayEvent, c.dayEvent);
        EXPECT_EQ(view.layout.selectedPiece->GetStart(), c.start);
        EXPECT_EQ(view.layout.selectedPiece->GetEnd(), c.end);
        EXPECT_TRUE(Editing(view));
        EditorKey(view, gui::kKeyEscape);
        EXPECT_EQ(view.layout.timedPieces.Count() + view.layout.dayPieces.Count(), 0);
    }
    EXPECT_TRUE(server_->sent.empty());
}

TEST_F(MonthTitleTest, TypingOrPastingOnSelectedDaysStartsAnEvent) {
    TwMonthView& view = Loaded();
    view.sheet.SelectCells(2, 2);
    // The key code is worked out by the distance of k from a. The first letter both opens the
    // editor and is its first text, so it must not be lost on the way.
    Key(view, gui::kKeyA + ('k' - 'a'), U'k');
    ASSERT_TRUE(Editing(view));
    EXPECT_EQ(EditorText(view), "k");
    // Adds an accented letter and a character outside the basic plane to the typed text. They must
    // come through the editor and the store unchanged.
    Type(view, U"ickoff \u00e9\U0001F600");
    EditorKey(view, gui::kKeyReturn);
    ASSERT_EQ(server_->sent.size(), 1u);
    // Every character survives the editor.
    EXPECT_EQ(SentTitle(server_->sent[0]), "kickoff \u00e9\U0001F600");

    // Pasted text names the event; cancelling its editor leaves none.
    ClipText data(gui::kFormatText, "Lunch");
    ASSERT_TRUE(gui::PutOnClipboard(data));
    view.sheet.SelectCells(9, 9);
    view.Execute(UString(u".rox:Paste"));
    ASSERT_TRUE(Editing(view));
    EXPECT_EQ(EditorText(view), "Lunch");
    EditorKey(view, gui::kKeyEscape);
    EXPECT_EQ(view.layout.dayPieces.Count(), 0);
    EXPECT_EQ(server_->sent.size(), 1u);
}

TEST_F(MonthTitleTest, AMoveOrResizeWritesTheTimesAloneThroughTheWriter) {
    struct Case {
        const char* what;
        bool dayEntry;
        bool startGrip;   // the timed entry's start column moves it whole
        int32_t dy;       // pixels, for timed entries
        uint16_t toCell;  // for the day entry's last day
    };
    const Case cases[] = {
        {"last day of a day entry", true, false, 0, 13},
        {"timed entry moved down", false, true, 120, 0},
        {"timed end pulled up", false, false, -300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwMonthView& view = Loaded({c.dayEntry ? Event(u"e", At(20210209), At(20210212), true)
                                               : Event(u"e", At(20210210, 10), At(20210210, 13), false)});
        TwEventPiece* e = PieceOf(view, u"e");
        ASSERT_NE(e, nullptr);
        const DateTime oldStart = e->GetStart();
        // Taken from the last piece, since an event can be cut into several and its end is on the
        // last. A new start or end is asked for further down, so that a drag without effect does
        // not pass for one that wrote the right times.
        const DateTime oldEnd = e->GetLastPiece()->GetEnd();
        const int32_t y = (e->Rect.top + e->Rect.bottom) / 2;
        const gui::Point grip = c.startGrip ? gui::Point{e->Rect.left + 3, y}
                                            : gui::Point{e->GetLastPiece()->Rect.right - 1, y};
        const gui::Point to = c.dayEntry ? Body(view, c.toCell) : gui::Point{grip.x, grip.y + c.dy};
        Press(view, grip, gui::kMouseLeft);
        ASSERT_EQ(view.isTracking, 1);
        Track(view, to);
        Track(view, to, gui::kTrackingEnd);
        e = PieceOf(view, u"e");
        ASSERT_NE(e, nullptr);
        const DateTime start = e->GetStart();
        const DateTime end = e->GetLastPiece()->GetEnd();
        EXPECT_TRUE(start != oldStart || end != oldEnd);
        ASSERT_EQ(server_->sent.size(), 1u);
        const TwPropertySetUpdate& sent = server_->sent[0];
        EXPECT_EQ(sent.Type, TwPropertySetUpdate::kUpdate);
        EXPECT_EQ(sent.Uid, UString(u"e"));
        // Only the new place: a title or list the cache holds stale is not
        // written back over the stored one.
        std::vector<std::string> names;
        for (uint16_t i = 0; i < sent.Values.Count(); ++i)
            names.push_back(binding::Narrow(sent.Values.At(i)->PropertyName));
        EXPECT_EQ(names, (std::vector<std::string>{"StartDate", "EndDate"}));
        // 24:00 is stored as the next day's 0:00.
        const auto instant = [](DateTime at) {
            return at.GetTime() == Time(24, 0) ? DateTime(at.GetDate() + 1, Time(0, 0)) : at;
        };
        EXPECT_EQ(instant(SentDate(sent, u"StartDate")), instant(start));
        EXPECT_EQ(instant(SentDate(sent, u"EndDate")), instant(end));
        server_->sent.clear();
        NewComponent();
    }
}

TEST_F(MonthTitleTest, EditingTheTitleOfAStoredEvent) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false),
                                Event(u"b", At(20210210, 9), At(20210210, 10), false)});
    // Opens the editor the way a user does, by a click and the click timer, which is fired here
    // instead of waited for. The title found in it is checked as well, so the opening also tells
    // whether the commit before it reached the layout.
    const auto open = [&](const char16_t* uid, const char* title) {
        TwEventPiece* piece = PieceOf(view, uid);
        ASSERT_NE(piece, nullptr);
        Press(view, Middle(piece->Rect), gui::kMouseLeft);
        Release(view, Middle(piece->Rect), gui::kMouseLeft);
        ASSERT_TRUE(gui::test::FireTimer(view.sheet.clickTimer));
        ASSERT_TRUE(Editing(view));
        ASSERT_EQ(EditorText(view), title);
    };
    // Escape keeps the old title and stores nothing.
    open(u"a", "title");
    Type(view, U"New ");
    EditorKey(view, gui::kKeyEscape);
    EXPECT_EQ(PieceOf(view, u"a")->Title, UString(u"title"));
    EXPECT_FALSE(Editor(view).IsVisible());
    EXPECT_TRUE(server_->sent.empty());

    // A click elsewhere takes the typed title; the commit stores it. What
    // is typed goes after the title.
    open(u"a", "title");
    Type(view, U" new");
    Press(view, Body(view, 20), gui::kMouseLeft);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(server_->sent[0].Type, 3);
    EXPECT_EQ(SentTitle(server_->sent[0]), "title new");

    // Lines are joined by "\n".
    open(u"a", "title new");
    view.sheet.titleEditEngine->SetText("one\ntwo");
    EditorKey(view, gui::kKeyReturn);
    ASSERT_EQ(server_->sent.size(), 2u);
    EXPECT_EQ(SentTitle(server_->sent[1]), "one\ntwo");

    // Tab stores, then goes on to the next entry with its editor open.
    open(u"a", "one\ntwo");
    Type(view, U"T");
    // Tab does two things in this order: it stores the text typed so far, then selects the next
    // entry and opens the editor on it. The editor must show that entry's own title, "title", and
    // nothing of the text just stored.
    EditorKey(view, gui::kKeyTab);
    ASSERT_EQ(server_->sent.size(), 3u);
    EXPECT_EQ(SentTitle(server_->sent[2]), "one\ntwoT");
    EXPECT_EQ(view.layout.selectedPiece, PieceOf(view, u"b"));
    EXPECT_TRUE(Editing(view));
    EXPECT_EQ(EditorText(view), "title");
}

// Typed into the editor a selected event opens (a click on it, then the
// click timer; or Tab), the keys go after its title: "Yak" on "title" is
// "titleYak", never "Yaktitle".
TEST_F(MonthTitleTest, TypingIntoASelectedEventsEditorAddsToTheEndOfItsTitle) {
    for (const bool byTab : {false, true}) {
        SCOPED_TRACE(byTab ? "opened by Tab" : "opened by the click timer");
        server_->sent.clear();
        TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
        TwEventPiece* piece = PieceOf(view, u"a");
        ASSERT_NE(piece, nullptr);
        gui::test::MoveFocus(view.GetWindow());
        if (byTab) {
            // Cell 0 is February 1, so the next entry from there is the one on February 3. This
            // way in needs no click and no timer.
            view.sheet.SelectCells(0, 0);
            Key(view, gui::kKeyTab);
        } else {
            Press(view, Middle(piece->Rect), gui::kMouseLeft);
            Release(view, Middle(piece->Rect), gui::kMouseLeft);
            ASSERT_TRUE(gui::test::FireTimer(view.sheet.clickTimer));
        }
        ASSERT_TRUE(Editing(view));
        Type(view, U"Yak");
        EXPECT_EQ(EditorText(view), "titleYak");
        EditorKey(view, gui::kKeyReturn);
        ASSERT_EQ(server_->sent.size(), 1u);
        EXPECT_EQ(SentTitle(server_->sent[0]), "titleYak");
        NewComponent();
    }
}

TEST_F(MonthTitleTest, TheClickTimerOpensTheEditorOnlyWhenItMay) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false),
                                Event(u"ro", At(20210217, 9), At(20210217, 10), false, 0)});
    TwEventPiece* a = PieceOf(view, u"a");
    ASSERT_NE(a, nullptr);
    Press(view, Middle(a->Rect), gui::kMouseLeft);
    Release(view, Middle(a->Rect), gui::kMouseLeft);
    // While tracking runs nothing opens.
    view.isTracking = 1;
    ASSERT_TRUE(gui::test::FireTimer(view.sheet.clickTimer));
    EXPECT_EQ(view.layout.editingTitle, 0);
    view.isTracking = 0;
    // Deactivated, the timer no longer runs.
    Release(view, Middle(a->Rect), gui::kMouseLeft);
    gui::Window other = gui::Window::Create(gui::WindowKind::kChild, frame_->GetWindow(), 0);
    other.Show();
    other.GrabFocus();
    EXPECT_FALSE(gui::test::FireTimer(view.sheet.clickTimer));
    EXPECT_EQ(view.layout.editingTitle, 0);
    other.Destroy();

    // An event the user may not modify opens no editor.
    TwEventPiece* readOnly = PieceOf(view, u"ro");
    ASSERT_NE(readOnly, nullptr);
    view.layout.SelectPiece(readOnly, false, true);
    view.StartTitleEdit(nullptr);
    EXPECT_EQ(view.layout.editingTitle, 0);
    EXPECT_FALSE(Editor(view).IsVisible());
}

// A drag of the selected event moves it and is no click: let go over its
// title on the new day, the title editor stays shut, so the next key
// typed changes nothing of the title.
TEST_F(MonthTitleTest, DraggingTheSelectedEventOpensNoTitleEditor) {
    for (const bool byTime : {true, false}) {
        SCOPED_TRACE(byTime ? "pressed on its time" : "pressed on its title, through the drag loop");
        server_->sent.clear();
        TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
        gui::test::MoveFocus(view.GetWindow());
        const gui::Window window = view.GetWindow();
        TwEventPiece* a = PieceOf(view, u"a");
        ASSERT_NE(a, nullptr);
        // Selected by a click first, its editor not yet open.
        Press(view, Middle(a->Rect), gui::kMouseLeft);
        Release(view, Middle(a->Rect), gui::kMouseLeft);
        view.sheet.clickTimer.Stop();
        ASSERT_EQ(view.layout.selectedPiece, a);
        // Two cells to the right of February 3, in the same row, so February 5.
        const uint16_t target = static_cast<uint16_t>(view.sheet.GetCellIndexOfDate(Date(20210203)) + 2);
        if (byTime) {
            const gui::Point from{a->Rect.left + 3, (a->Rect.top + a->Rect.bottom) / 2};
            ASSERT_TRUE(view.sheet.IsOverStartTime(from, *a));
            gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, from, gui::kMouseLeft);
            ASSERT_EQ(view.trackKind, 7);
            gui::test::SendMouse(window, gui::EventKind::kMouseMove, Body(view, target), gui::kMouseLeft);
        } else {
            const gui::Point from{a->Rect.right - a->Rect.GetWidth() / 4, (a->Rect.top + a->Rect.bottom) / 2};
            ASSERT_EQ(view.GetPointerAt(from), gui::kPointerMovePiece);
            // The script is set before the mouse moves, because the drag loop runs inside that
            // move and returns when the drop is done. Twelve pixels down is far enough to start
            // it.
            gui::test::ScriptDrag(window, {{Body(view, target)}});
            gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, from, gui::kMouseLeft);
            gui::test::SendMouse(window, gui::EventKind::kMouseMove, {from.x, from.y + 12}, gui::kMouseLeft);
            ASSERT_EQ(gui::test::TakeDragRuns().size(), 1u);
        }
        TwEventPiece* moved = PieceOf(view, u"a");
        ASSERT_NE(moved, nullptr);
        ASSERT_EQ(moved->StartDate, Date(20210205));
        // Let go over its title on the new day.
        const gui::Point over{moved->Rect.right - moved->Rect.GetWidth() / 4,
                              (moved->Rect.top + moved->Rect.bottom) / 2};
        ASSERT_TRUE(view.sheet.IsOverEntryText(over, *moved));
        if (byTime) gui::test::SendMouse(window, gui::EventKind::kMouseMove, over, gui::kMouseLeft);
        Release(view, over, gui::kMouseLeft);
        // The timer not being armed is the real proof: had the release counted as a click, the
        // editor would open when the time was up, and the next key would go into the title.
        EXPECT_FALSE(gui::test::FireTimer(view.sheet.clickTimer)) << "the release counted as a click";
        EXPECT_FALSE(Editing(view));
        ASSERT_EQ(server_->sent.size(), 1u);
        EXPECT_EQ(SentDate(server_->sent[0], u"StartDate"), At(20210205, 9));
        EXPECT_EQ(SentTitle(server_->sent[0]), "(none)");
        NewComponent();
    }
}

TEST_F(MonthTitleTest, ANewEventWithoutRoomForItsEditorBeepsAndStaysSelected) {
    TwMonthView& view = Loaded();
    // Rows too low for an entry line.
    view.GetWindow().SetPosSize(0, 0, 700, 60);
    view.OnResize();
    view.layout.ArrangePieces(true);
    const uint32_t beeps = gui::test::GetBeepCount();
    NewEventOver(view, 2, 2);
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    EXPECT_EQ(view.layout.editingTitle, 0);
    ASSERT_NE(view.layout.selectedPiece, nullptr);
    EXPECT_EQ(view.layout.isNewPiece, 1);
    EXPECT_TRUE(server_->sent.empty());
}

TEST_F(MonthTitleTest, AResizeWhileEditingPlacesTheEditorAgain) {
    TwMonthView& view = Loaded();
    NewEventOver(view, 2, 2);
    ASSERT_TRUE(Editing(view));
    const gui::Point before = Editor(view).GetPos();
    view.GetWindow().SetPosSize(0, 0, 600, 500);
    view.OnResize();
    EXPECT_TRUE(Editing(view));
    // The editor stands at the inner rectangle of the piece as it is after the resize. It has to
    // move with the piece and keep the focus, so that typing can go on.
    const gui::Rect inner = view.sheet.GetInnerRect(view.layout.selectedPiece->Rect);
    EXPECT_EQ(Editor(view).GetPos(), (gui::Point{inner.left, inner.top}));
    EXPECT_NE(Editor(view).GetPos(), before);
}

TEST_F(MonthTitleTest, DestroyingTheViewWhileEditingStoresTheTitle) {
    struct Case {
        const char* what;
        bool fresh;
        uint16_t type;
    };
    for (const Case& c : {Case{"new event", true, 2}, Case{"stored event", false, 3}}) {
        SCOPED_TRACE(c.what);
        server_->sent.clear();
        TwMonthView& view = EditingTitle(c.fresh);
        ASSERT_TRUE(Editing(view));
        Type(view, U"Kept");
        // Ends the view with the editor open. The typed text has to be taken from the editor and
        // sent while the layout and the connection are still there.
        NewComponent();
        ASSERT_EQ(server_->sent.size(), 1u);
        EXPECT_EQ(server_->sent[0].Type, c.type);
        EXPECT_EQ(SentTitle(server_->sent[0]), c.fresh ? "Kept" : "titleKept");
    }
}

TEST_F(MonthTitleTest, AStoreRefusedAsTheViewGoesIsToldWithItsReasonAfterTheViewHasGone) {
    struct Case {
        const char* what;
        bool fresh;
    };
    for (const Case& c : {Case{"new event", true}, Case{"stored event", false}}) {
        SCOPED_TRACE(c.what);
        TwMonthView& view = EditingTitle(c.fresh);
        ASSERT_TRUE(Editing(view));
        Type(view, U"Lost");
        // The refusal is switched on before the view ends and off straight after, because the
        // store is tried during that end. The box about it must wait for the queued work, when the
        // view is gone.
        server_->refuse = true;
        (void)gui::test::TakeMessageBoxLog();
        NewComponent();
        server_->refuse = false;
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());  // never inside the view's end
        Drain();
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, 3773);
        EXPECT_NE(boxes[0].text.find("not allowed"), std::string::npos) << boxes[0].text;
    }
}

}  // namespace

// ---- dragging the view's own events ----

namespace {

class MonthDragTest : public MonthTitleTest {
protected:
    void TearDown() override {
        (void)gui::test::TakeDragRuns();
        (void)gui::test::TakeDragLog();
        MonthTitleTest::TearDown();
    }
    // Presses the event and starts its drag; the scripted steps run over
    // the view.
    static void DragEvent(TwMonthView& view, TwEventPiece& piece, std::vector<gui::test::DragStep> steps,
                          bool script = true) {
        const gui::Point at = Middle(piece.Rect);
        Press(view, at, gui::kMouseLeft);
        Release(view, at, gui::kMouseLeft);
        view.sheet.clickTimer.Stop();
        if (script) gui::test::ScriptDrag(view.GetWindow(), std::move(steps));
        gui::CommandEvent command;
        command.code = gui::kCommandStartDrag;
        command.x = at.x;
        command.y = at.y;
        EXPECT_TRUE(view.HandleCommand(command));
    }
    static gui::Point Over(const TwMonthView& view, uint16_t index) { return Body(view, index); }
};

TEST_F(MonthDragTest, DraggingTheOwnEvent) {
    // Steps as days from the event's day; kOut is over the weekday header.
    constexpr int32_t kOut = 100;
    struct Step {
        int32_t days;
        uint16_t code = 1;
        uint8_t action = gui::kDropMove;
        bool userChose = false;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        size_t updates;
        int32_t movedBy;  // days, for the update or the copy
        size_t copies;
    };
    // The last step is where the drop happens. On the event's own day nothing is stored. A copy
    // leaves the event in place and asks the server for a template copy. Over the header there is
    // no day to drop on, but coming back takes the drag up again, so 2, out, 1 ends one day on.
    const std::vector<Case> cases = {
        {"two days right", {{1}, {2}}, 1, 2, 0},
        {"back on its day", {{2}, {0}}, 0, 0, 0},
        {"copy", {{2, 1, gui::kDropCopy, true}}, 0, 2, 1},
        {"out and back", {{2}, {kOut}, {1}}, 1, 1, 0},
        {"shift alone", {{2, 0x1001}}, 0, 0, 0},
        {"refused action", {{2, 1, gui::kDropRefused, true}}, 0, 0, 0},
    };
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->sent.clear();
        server_->templates.clear();
        view.layout.ArrangePieces(true);
        TwEventPiece* a = PieceOf(view, u"a");
        ASSERT_NE(a, nullptr);
        // The day is read anew in each case, since the cases share one view and a move leaves the
        // event on another day. The steps are counted from here.
        const Date from = a->StartDate;
        const uint16_t index = view.sheet.GetCellIndexOfDate(from);
        std::vector<gui::test::DragStep> steps;
        for (const Step& step : c.steps) {
            const gui::Point at = step.days == kOut ? gui::Point{5, 5}
                                                    : Over(view, static_cast<uint16_t>(index + step.days));
            steps.push_back({at, step.code, step.action, step.userChose});
        }
        DragEvent(view, *a, steps);
        ASSERT_EQ(gui::test::TakeDragRuns().size(), 1u);
        EXPECT_EQ(view.isDragging, 0);
        EXPECT_EQ(view.layout.dragPiece, nullptr);
        // The preview is gone, the event is there once.
        EXPECT_EQ(view.layout.timedPieces.Count(), 1);
        EXPECT_EQ(view.layout.timedPieces.At(0)->Highlighted, 0);
        ASSERT_EQ(server_->sent.size(), c.updates);
        if (c.updates == 1) {
            EXPECT_EQ(server_->sent[0].Type, 3);
            EXPECT_EQ(SentDate(server_->sent[0], u"StartDate"), DateTime(from + c.movedBy, Time(9, 0)));
            EXPECT_EQ(SentDate(server_->sent[0], u"EndDate"), DateTime(from + c.movedBy, Time(10, 0)));
        }
        ASSERT_EQ(server_->templates.size(), c.copies);
        if (c.copies == 1) {
            DateTime start;
            ASSERT_TRUE(ExtractDateTime(server_->templateValues.back().At(0)->Value, start));
            EXPECT_EQ(start, DateTime(from + c.movedBy, Time(9, 0)));
            EXPECT_EQ(PieceOf(view, u"a")->StartDate, from);
        }
        // Lets go of the selected piece without storing it, so the next case begins with its own
        // click and not with a change left over.
        view.layout.ForgetSelectedPiece();
    }
}

// A change the server refused stays with its event: once the user goes on
// to drag another event, that drag stores the other event's new times
// alone (neither as a new event nor with its whole record), and the refused
// event shows what is stored again.
TEST_F(MonthDragTest, ARefusedChangeStaysWithItsEventWhenAnotherIsDragged) {
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "a new event refused" : "a rename refused");
        TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false),
                                    Event(u"b", At(20210204, 11), At(20210204, 12), false)});
        if (fresh) {
            NewEventOver(view, 9, 9);
        } else {
            view.layout.SelectPiece(PieceOf(view, u"a"), false, true);
            view.StartTitleEdit(nullptr);
        }
        ASSERT_TRUE(Editing(view));
        Type(view, U"Lost");
        server_->refuse = true;
        EditorKey(view, gui::kKeyReturn);
        // Drops what was recorded of the refused attempt. From here on the one change allowed is
        // that of "b".
        server_->sent.clear();
        // Pressed on b while the server still refuses, then let go of.
        TwEventPiece* b = PieceOf(view, u"b");
        ASSERT_NE(b, nullptr);
        const Date from = b->StartDate;
        const gui::Point at = Middle(b->Rect);
        // Pressing "b" leaves the refused event, which makes the view try to store it once more,
        // and this is refused too. The server takes changes again by the time the drag starts, so
        // a change still tied to the wrong event would now get through.
        Press(view, at, gui::kMouseLeft);
        server_->refuse = false;
        Release(view, at, gui::kMouseLeft);
        view.sheet.clickTimer.Stop();
        const uint16_t index = view.sheet.GetCellIndexOfDate(from);
        gui::test::ScriptDrag(view.GetWindow(), {{Over(view, static_cast<uint16_t>(index + 2))}});
        gui::CommandEvent command;
        command.code = gui::kCommandStartDrag;
        command.x = at.x;
        command.y = at.y;
        EXPECT_TRUE(view.HandleCommand(command));
        ASSERT_EQ(gui::test::TakeDragRuns().size(), 1u);
        Drain();
        (void)gui::test::TakeMessageBoxLog();

        ASSERT_EQ(server_->sent.size(), 1u);
        EXPECT_EQ(server_->sent[0].Type, 3);
        EXPECT_EQ(server_->sent[0].Uid, UString(u"b"));
        EXPECT_EQ(SentTitle(server_->sent[0]), "(none)");
        EXPECT_EQ(SentDate(server_->sent[0], u"StartDate"), DateTime(from + 2, Time(11, 0)));
        EXPECT_EQ(binding::Narrow(PieceOf(view, u"a")->Title), "title");
        // The two stored events and nothing else: a refused new event is gone from the layout, and
        // the preview of the drag as well.
        EXPECT_EQ(view.layout.timedPieces.Count() + view.layout.dayPieces.Count(), 2);
        NewComponent();
    }
}

TEST_F(MonthDragTest, ANewEventIsStoredAndAReadOnlyOneOffersCopyOnly) {
    TwMonthView& view = Loaded({Event(u"ro", At(20210217, 9), At(20210217, 10), false, 0)});
    NewEventOver(view, 2, 2);
    Type(view, U"Fresh");
    view.sheet.HideTitleEditor();
    gui::CommandEvent command;
    command.code = gui::kCommandStartDrag;
    const gui::Point at = Middle(view.layout.selectedPiece->Rect);
    command.x = at.x;
    command.y = at.y;
    view.layout.SetTitle(UString(u"Fresh"), *view.layout.selectedPiece);
    // An event not stored yet has nothing another window could refer to. The start of a drag
    // therefore stores it, an insert, and no drag begins, which the empty log shows.
    EXPECT_TRUE(view.HandleCommand(command));
    EXPECT_TRUE(gui::test::TakeDragLog().empty());
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(server_->sent[0].Type, 2);

    TwEventPiece* readOnly = PieceOf(view, u"ro");
    ASSERT_NE(readOnly, nullptr);
    DragEvent(view, *readOnly, {}, false);
    const std::vector<gui::test::DragRecord> log = gui::test::TakeDragLog();
    ASSERT_EQ(log.size(), 1u);
    // A move would change the event where it is, which this access does not permit, so the drag
    // offers a copy and nothing more.
    EXPECT_EQ(log[0].allowedActions, gui::kDropCopy);
    EXPECT_EQ(view.layout.dragPiece, nullptr);
    EXPECT_EQ(view.layout.timedPieces.Count(), 1);
}

TEST_F(MonthDragTest, AReloadOrARemovalDuringTheDragEndsThePreview) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
    // Without a drag loop: the preview as the drag start leaves it.
    const auto begin = [&] {
        TwEventPiece* a = PieceOf(view, u"a");
        view.layout.SelectPiece(a, false, false);
        view.isDragging = 1;
        view.trackAnchorDate = view.trackCurrentDate = view.trackPreviousDate = Date(20210203);
        view.layout.BeginDragPreview();
        ASSERT_EQ(view.layout.timedPieces.Count(), 2);
        view.layout.MovePiece(2, *view.layout.selectedPiece);
    };
    begin();
    // A reload throws the pieces away, and with them the preview, whose planned times must not be
    // sent. The event is sent again afterwards so that the next part has something to drag.
    view.layout.Reload(view.sheet.GetShownDates());
    EXPECT_TRUE(server_->sent.empty());
    EXPECT_EQ(view.layout.dragPiece, nullptr);
    server_->Send(Records({Event(u"a", At(20210203, 9), At(20210203, 10), false)}));
    RunUntil([&] { return view.IsDataLoaded(); });
    view.isDragging = 0;

    // A commit of the selection cancels the preview instead of storing it.
    begin();
    view.ClearSelection(true);
    EXPECT_TRUE(server_->sent.empty());
    EXPECT_EQ(view.layout.dragPiece, nullptr);
    EXPECT_EQ(view.layout.timedPieces.Count(), 1);

    begin();
    TwVEvent* record = view.layout.FindEventByUid(UString(u"a"));
    ASSERT_NE(record, nullptr);
    // Reports a change of the dragged event's record after which it is no longer in the layout.
    // The drop that follows still names its uid, but there is no piece to move, so it is refused
    // and nothing is sent.
    view.layout.DataViewChanged(nullptr, record, 32);
    EXPECT_EQ(view.layout.dragPiece, nullptr);
    EXPECT_EQ(view.layout.timedPieces.Count(), 0);
    // The drop that follows finds no dragged event.
    gui::DropData data;
    data.entries.push_back({gui::RegisterFormat(gui::kScheduleItemFormat),
                            "x?type=event&uid=a&container=Recurring.Client.Rights.Events", {}});
    gui::DropEvent drop(std::make_shared<gui::DropData>(data), gui::kDropMove, false, 31);
    drop.SetPosition(Over(view, 9));
    EXPECT_FALSE(view.Drop(drop));
    view.isDragging = 0;
    EXPECT_TRUE(server_->sent.empty());
}

}  // namespace

// ---- events and data dropped from elsewhere ----

namespace {

// Data that refers to one event or task by its text, in the same form that a paste reads from the
// clipboard.
gui::DropData ItemData(const std::string& text) {
    gui::DropData data;
    data.entries.push_back({gui::RegisterFormat(gui::kScheduleItemFormat), text, std::nullopt});
    return data;
}

TEST_F(MonthDragTest, AnEventOfAnotherWindowDroppedOnADay) {
    TwMonthView& view = Loaded();
    // The server holds the event: Jan 1, 14:30 to 17:00.
    server_->queryAnswer = Records({Event(u"e1", At(20210101, 14, 30), At(20210101, 17), false)});
    const std::string own = "x?type=event&user=other&uid=e1&container=Recurring.Client.Rights.Events";
    struct Case {
        const char* what;
        std::string text;
        uint8_t action;
        bool found;
        size_t updates;
        size_t copies;
    };
    // The data names the calendar "other", but the event is looked for in the calendar of this
    // view. Found there, it is moved or copied; not found, nothing happens. A container other than
    // the events' own or a task is not taken at all.
    const std::vector<Case> cases = {
        {"moved", own, gui::kDropMove, true, 1, 0},
        {"copied", own, gui::kDropCopy, true, 0, 1},
        {"not in this calendar", own, gui::kDropMove, false, 0, 0},
        {"container Events", "x?type=event&user=cal&uid=e1&container=Events", gui::kDropMove, true, 0, 0},
        {"a task", "x?type=task&user=cal&uid=e1&container=Client.Rights.Events", gui::kDropMove, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->sent.clear();
        server_->templates.clear();
        server_->reads.clear();
        // Kept so that a case can work with an empty answer, as if the calendar had no such event,
        // and the next one finds it again.
        const TwPropertySetUpdateList answer = server_->queryAnswer;
        if (!c.found) server_->queryAnswer = TwPropertySetUpdateList();
        // A move only the source allows; a copy the view picks when the
        // source allows it and the user chose nothing.
        const bool copy = c.action == gui::kDropCopy;
        (void)gui::test::DropOn(view.GetWindow(), Over(view, 16), ItemData(c.text), gui::kDropMove,
                                copy ? gui::kDropMove | gui::kDropCopy : gui::kDropMove);
        server_->queryAnswer = answer;
        ASSERT_EQ(server_->sent.size(), c.updates);
        ASSERT_EQ(server_->templates.size(), c.copies);
        // Read in this view's calendar, whatever the data names.
        for (const std::string& read : server_->reads) EXPECT_EQ(read, "Recurring.Client.Rights.Events cal");
        const TwPropertyValueList* values = nullptr;
        if (c.updates == 1) {
            EXPECT_EQ(server_->sent[0].Type, 3);
            EXPECT_EQ(server_->sent[0].Uid, UString(u"e1"));
            values = &server_->sent[0].Values;
        }
        if (c.copies == 1) values = &server_->templateValues[0];
        if (values != nullptr) {
            // In an update as in a copy, start and end are the first two values. The time of day
            // stays and the day becomes that of the drop: cell 16 is February 17, so 14:30 to
            // 17:00 there.
            DateTime start;
            DateTime end;
            ASSERT_TRUE(ExtractDateTime(values->At(0)->Value, start));
            ASSERT_TRUE(ExtractDateTime(values->At(1)->Value, end));
            EXPECT_EQ(start, At(20210217, 14, 30));
            EXPECT_EQ(end, At(20210217, 17));
        }
    }
}

// The event is on show and on the server alike, so a refused move must leave both. One box says
// so, and the piece is still on February 3 although the drop had already been taken.
TEST_F(MonthDragTest, ARefusedMoveIsToldOnceAndTheEventStays) {
    TwMonthView& view = Loaded({Event(u"e1", At(20210203, 9), At(20210203, 10), false)});
    server_->queryAnswer = Records({Event(u"e1", At(20210203, 9), At(20210203, 10), false)});
    server_->refuse = true;
    (void)gui::test::TakeMessageBoxLog();
    (void)gui::test::DropOn(view.GetWindow(), Over(view, 16),
                            ItemData("x?type=event&uid=e1&container=Recurring.Client.Rights.Events"), gui::kDropMove,
                            gui::kDropMove);
    Drain();
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
    EXPECT_EQ(PieceOf(view, u"e1")->StartDate, Date(20210203));
    server_->refuse = false;
}

// Data too large to take is refused whole and told, its size and the limit
// named, whether pasted (the command is offered for it) or dropped by a
// source that offers only a copy.
TEST_F(MonthDragTest, DataTooLargeToTakeIsRefusedWholeAndToldByPasteAndDrop) {
    TwMonthView& view = Loaded();
    // One byte over the limit, the smallest size that is refused. The message has to give this
    // very number.
    const size_t size = gui::kMaxDropText + 1;
    const std::string says = "(" + std::to_string(size) + " bytes) is larger than the 8 MiB";
    const auto takeOneBox = [&] {
        Drain();
        const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].text.find(says), std::string::npos) << told[0].text;
        // Its own headline: the calendar was neither read nor changed.
        EXPECT_EQ(told[0].resId, TwCalendarView::kInsertFailedText);
        // A search backwards from position 0 can match at the start alone, so this asks whether
        // the text begins with the headline.
        EXPECT_EQ(told[0].text.rfind("The pasted or dropped vCalendar data could not be added", 0), 0u) << told[0].text;
    };
    ClipText clip(gui::RegisterFormat(gui::kVCalendarFormat), std::string(size, 'x'));
    ASSERT_TRUE(gui::PutOnClipboard(clip));
    (void)gui::test::TakeMessageBoxLog();
    const TwDispatchRequest paste{UString(u".rox:Paste")};
    ASSERT_EQ(view.QueryDispatch(paste), &view);
    view.Execute(paste.URL);
    takeOneBox();

    gui::DropData refused;
    // The source reports the data as refused instead of handing it over, as it would not be read
    // in full. The drop is accepted all the same, because it has to arrive for the view to say why
    // nothing was added.
    refused.refused.push_back(gui::WhyTooLong(gui::RegisterFormat(gui::kVCalendarFormat), size));
    const gui::test::DragRun run =
        gui::test::RunDrag(view.GetWindow(), refused, gui::kDropCopy, {{Over(view, 9), 1, gui::kDropCopy, true}});
    EXPECT_TRUE(run.outcome.accepted);
    takeOneBox();
    EXPECT_TRUE(server_->templates.empty());
}

// vCalendar text carries its own dates, so the day under the pointer and the selection play no
// part. Of the two actions allowed the view picks the copy, as the source keeps its data.
TEST_F(MonthDragTest, VCalendarIsTakenWithoutASelectedDayAsACopy) {
    TwMonthView& view = Loaded();
    view.sheet.ClearCellSelection();
    gui::DropData data;
    data.entries.push_back({gui::RegisterFormat(gui::kVCalendarFormat),
                            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:n\r\n"
                            "DTSTART:20210510T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                            std::nullopt});
    const gui::test::DragRun run =
        gui::test::RunDrag(view.GetWindow(), data, gui::kDropMove | gui::kDropCopy, {{Over(view, 9)}}, false);
    EXPECT_EQ(run.accepted, std::vector<bool>{true});
    EXPECT_EQ(run.action, gui::kDropCopy);
    // Dropped, nothing is made at the pointer.
    (void)gui::test::RunDrag(view.GetWindow(), data, gui::kDropCopy, {{Over(view, 9), 1, gui::kDropCopy, true}});
    EXPECT_EQ(view.layout.timedPieces.Count() + view.layout.dayPieces.Count(), 0);
    EXPECT_TRUE(server_->templates.empty());
}

}  // namespace

namespace {

// A title needs days to stand on. Over an event the drop is turned down before it happens; inside
// the selected cells 9 and 10 the event covers both, although the pointer is on the second one.
// Nothing is sent until the selection is committed.
TEST_F(MonthDragTest, DroppedTextMakesANewAllDayEventOnlyOnAnEmptyDay) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
    gui::DropData text;
    text.entries.push_back({gui::kFormatText, "Lunch", std::nullopt});
    // Over an event a title is not taken.
    const gui::test::DropOutcome onEvent =
        gui::test::DropOn(view.GetWindow(), Middle(PieceOf(view, u"a")->Rect), text, gui::kDropCopy, gui::kDropCopy);
    EXPECT_FALSE(onEvent.accepted);
    // Into the selected days: a new all-day event over them.
    view.sheet.SelectCells(9, 10);
    const gui::test::DropOutcome onDay =
        gui::test::DropOn(view.GetWindow(), Over(view, 10), text, gui::kDropCopy, gui::kDropCopy);
    EXPECT_TRUE(onDay.dropped);
    TwEventPiece* piece = view.layout.selectedPiece;
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(view.layout.isNewPiece, 1);
    EXPECT_EQ(piece->Title, UString(u"Lunch"));
    EXPECT_EQ(piece->GetStart(), At(20210210));
    EXPECT_EQ(piece->GetEnd(), At(20210211, 24));
    EXPECT_TRUE(server_->sent.empty());
    // Stored at its commit.
    view.ClearSelection(true);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(server_->sent[0].Type, 2);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Lunch");
}

// The names of the participants an insert or update sent.
std::vector<std::string> SentParticipants(const TwPropertySetUpdate& update) {
    // Works on a copy of the list, because the next step fills in the handles by which a scratch
    // event finds its properties. Setting the values on that event then turns the participants
    // back into objects with names.
    TwPropertyValueList values = update.Values;
    ResolvePropertyValueHandles(TwVEvent::GetClassDescriptor(), values);
    TwVEvent event;
    event.SetPropertyValues(values, nullptr);
    std::vector<std::string> out;
    for (uint16_t i = 0; i < event.Participants.Count(); ++i)
        out.push_back(binding::Narrow(event.Participants.At(i)->Name));
    return out;
}

TEST_F(MonthDragTest, AddressBookRowsJoinAnEventOrMakeANewAllDayOne) {
    TwMonthView& view = Loaded({Event(u"a", At(20210203, 9), At(20210203, 10), false)});
    abtest::AddressBookFolder book;
    ASSERT_TRUE(book.IsValid());
    book.AddRow("Ann", "Lee", "ann@example.org", nullptr, "1");
    book.AddRow("Dan", "Roe", "dan@example.org", nullptr, "1");
    book.Configure("book;people");
    gui::DropData rows;
    rows.entries.push_back({gui::RegisterFormat(gui::kDatabaseRowsFormat), "book\vpeople\v\v", std::nullopt});
    const std::vector<std::string> both = {"Ann Lee", "Dan Roe"};
    struct Case {
        const char* what;
        bool onEvent;
        size_t storedAtDrop;  // the rest is stored when the selection is committed
        uint16_t type;
        const char* title;  // stored
    };
    // On an event the participants are added and stored with the drop, and its title stays. On an
    // empty day a new event is made that waits, like any new one, for the commit, so nothing is
    // stored at the drop.
    const Case cases[] = {
        {"on the event", true, 1, 3, "title"},
        // Titled by the first participant, as the drop manager names it.
        {"on an empty day", false, 0, 2, "Ann Lee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->sent.clear();
        view.layout.ArrangePieces(true);
        const gui::Point at = c.onEvent ? Middle(PieceOf(view, u"a")->Rect) : Over(view, 16);
        const gui::test::DropOutcome outcome =
            gui::test::DropOn(view.GetWindow(), at, rows, gui::kDropLink, gui::kDropLink | gui::kDropCopy);
        EXPECT_TRUE(outcome.accepted);
        EXPECT_TRUE(outcome.dropped);
        ASSERT_EQ(server_->sent.size(), c.storedAtDrop);
        if (!c.onEvent) {
            TwEventPiece* piece = view.layout.selectedPiece;
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(view.layout.isNewPiece, 1);
            EXPECT_EQ(piece->DayEvent, 1);
            EXPECT_EQ(piece->GetStart(), At(20210217));
            EXPECT_EQ(piece->GetEnd(), At(20210217, 24));
        }
        view.ClearSelection(true);
        // One change in both cases: the commit stores the new event, but has nothing more to store
        // for the one that was sent at the drop.
        ASSERT_EQ(server_->sent.size(), 1u);
        EXPECT_EQ(server_->sent[0].Type, c.type);
        EXPECT_EQ(SentParticipants(server_->sent[0]), both);
        EXPECT_EQ(SentTitle(server_->sent[0]), c.title);
    }
}

}  // namespace
