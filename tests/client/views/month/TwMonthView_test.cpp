// The month view as the event-view component makes it (Monday first): its
// window and children, the scroll period, showing, going to and removing
// weeks, stepping and scrolling through the weeks, the small calendar that
// follows, and what its end writes back and takes off the chain.
#include "client/views/month/TwMonthView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "client/frame/TwFrame.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/TwClientSession.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/gui/invalidation_log.h"

#include "tests/client/views/month/month_view_support.h"

namespace {

using binding::UString;
using item_browser_test::Record;
using item_browser_test::Records;
using month_view_test::DateList;
using month_view_test::MonthViewTest;
using month_view_test::RowStarts;
using month_view_test::Shown;
using tools::Date;

TEST_F(MonthViewTest, BuiltAsTheComponentBuildsIt) {
    TwMonthView& view = Start(2, DateList({20210210}));
    EXPECT_EQ(view.vScrollBar.bar.GetStyle(), 0x102000u);
    EXPECT_EQ(view.prevButton.GetStyle(), 0xC00200u);
    EXPECT_EQ(view.nextButton.GetStyle(), 0xC00200u);
    EXPECT_EQ(view.layout.viewKind, 2);
    EXPECT_EQ(view.layout.compressVertically, 1);
    EXPECT_EQ(view.layout.rowCount, 4);  // February 2021 starts on a Monday
    EXPECT_EQ(view.GetShownDateList().At(0), Date(20210201));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));
    // Without view options the period is the default and nothing is kept.
    EXPECT_EQ(view.viewOptions, nullptr);
    EXPECT_EQ(view.vScrollBar.rangeInMonths, 12u);
}

TEST_F(MonthViewTest, TheScrollRangeCoversThePeriodLessTheShownWeeks) {
    struct Case {
        uint32_t firstWeek;
        uint32_t storedMonths;
        uint32_t months;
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
        UseOptions({first.GetDate(), (first + 7).GetDate(), (first + 14).GetDate(), (first + 21).GetDate(),
                    (first + 28).GetDate(), (first + 35).GetDate()})
            .ScrollBarRangeInMonths = c.storedMonths;
        TwMonthView& view = Start(4, DateList({c.firstWeek}), false);
        EXPECT_EQ(view.layout.rowCount, 6);
        EXPECT_EQ(view.vScrollBar.rangeInMonths, c.months);
        EXPECT_EQ(view.vScrollBar.bar.GetRangeMin(), 0);
        EXPECT_EQ(view.vScrollBar.bar.GetRangeMax(), c.rangeMax);
        // A period past the bar's reach changes nothing.
        const int32_t before = view.vScrollBar.bar.GetRangeMax();
        view.SetScrollRange(5000, false);
        EXPECT_EQ(view.vScrollBar.rangeInMonths, c.months);
        EXPECT_EQ(view.vScrollBar.bar.GetRangeMax(), before);
        NewComponent();
    }
}

TEST_F(MonthViewTest, ShowDatesTakesTheWeeksInOrderAndAnEmptyListKeepsThem) {
    UseOptions({20210104});
    TwMonthView& view = Start(4, DateList({20210104}), false);
    view.ShowDates(DateList({20210120, 20210105, 20210121}));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
    view.ShowDates(CDateList(0, 5));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
}

TEST_F(MonthViewTest, GotoDateShowsItsMonthWithTheCursorOnIt) {
    TwMonthView& view = Start(2, DateList({20210210}));
    view.GotoDate(Date(20210515));
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210426));
    EXPECT_EQ(view.layout.GetLastShownDate(), Date(20210606));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210515));
    view.GotoDate(Date(20211340));  // not a date
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210426));
}

TEST_F(MonthViewTest, BringingAHiddenWeekdayIntoViewShowsItsMonth) {
    UseOptions({20210104}).WeekDays = 0x1F;  // Monday to Friday
    TwMonthView& view = Start(4, DateList({20210104}), false);
    view.BringDateIntoView(tools::DateTime(Date(20210210), tools::Time(9, 0)), true);
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210208}));
    view.BringDateIntoView(tools::DateTime(Date(20210213), tools::Time(9, 0)), true);  // a Saturday
    EXPECT_EQ(view.layout.viewKind, 2);
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210201));
    EXPECT_EQ(view.layout.rowCount, 4);
    EXPECT_EQ(store_, 2);
}

TEST_F(MonthViewTest, SundayFirstTurnsVerticalCompressionHorizontalAndKeepsTheMonth) {
    TwMonthView& view = Start(2, DateList({20210210}));
    ASSERT_EQ(view.layout.compressVertically, 1);
    view.FirstWeekdayChanged(0, TwMonthGrid::kSunday);
    EXPECT_EQ(view.layout.compressVertically, 0);
    EXPECT_EQ(view.layout.compressHorizontally, 1);
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210131));
    EXPECT_EQ(view.layout.GetLastShownDate(), Date(20210306));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));
}

TEST_F(MonthViewTest, RemovingAWeekLeavesTheOthersAndTheCursorNearby) {
    UseOptions({20210104});
    TwMonthView& single = Start(4, DateList({20210104}), false);
    single.RemoveWeekOfDate(Date(20210106));
    EXPECT_EQ(RowStarts(single), (std::vector<uint32_t>{20210104}));
    NewComponent();

    UseOptions({20210104, 20210111, 20210118});
    TwMonthView& view = Start(4, DateList({20210104}), false);
    ASSERT_EQ(view.layout.rowCount, 3);
    view.layout.SelectDateRange(Date(20210113), Date(20210113));
    view.RemoveWeekOfDate(Date(20210113));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210110));  // the last shown day before it
}

TEST_F(MonthViewTest, ItsEndKeepsTheWeeksAndThePeriodAndLeavesTheChain) {
    UseOptions({20210104, 20210118}).ScrollBarRangeInMonths = 24;
    const size_t chain = component_->GetChain().GetCount();
    TwMonthView& view = Start(4, DateList({20210104}), false);
    EXPECT_EQ(component_->GetChain().GetCount(), chain + 1);
    view.ShowDates(DateList({20210301, 20210315, 20210329}));
    // Away to the day mode, which has no maker here: the month view goes.
    component_->SetViewModeValue(0);
    component_->BuildView(DateList({20210301}), true);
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
    AttachCalendar();
    UseOptions({20210104});
    TwMonthView& view = Start(4, DateList({20210104}), false);
    EXPECT_EQ(CalendarSelection(), Shown(view));  // from the start, once in place
    // One row: nothing goes, the calendar gets the dates again.
    calendar_->SelectNone();
    view.RemoveWeekOfDate(Date(20210106));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104}));
    EXPECT_EQ(CalendarSelection(), Shown(view));

    view.ShowDates(DateList({20210104, 20210111, 20210118}));
    EXPECT_EQ(CalendarSelection().size(), 21u);
    view.RemoveWeekOfDate(Date(20210113));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
    EXPECT_EQ(CalendarSelection(), Shown(view));
}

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
    view.MoveToDate(Date(20210520), false);
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210426}));
}

TEST_F(MonthViewTest, TheScrollBarMovesTheWeeksWithItsThumb) {
    TwMonthView& view = Start(2, DateList({20210210}));
    gui::ScrollBar& bar = view.vScrollBar.bar;
    const int32_t thumb = bar.GetThumbPos();
    view.layout.SelectDateRange(Date(20210203), Date(20210203));
    ASSERT_TRUE(bar.Step(gui::ScrollStep::kLineDown));
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210208));
    EXPECT_EQ(view.layout.rowCount, 4);  // the cells stay
    EXPECT_EQ(bar.GetThumbPos(), thumb + 1);
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));  // the cell stays, its date moves
    ASSERT_TRUE(bar.DragTo(thumb + 4));
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210301));
    EXPECT_EQ(bar.GetThumbPos(), thumb + 4);
    EXPECT_EQ(view.vScrollBar.lastThumbPos, thumb + 4);

    // A line up at the top of the period still goes a week back, and the
    // period moves along.
    ASSERT_TRUE(bar.DragTo(0));
    const Date top = view.layout.GetFirstShownDate();
    ASSERT_TRUE(bar.Step(gui::ScrollStep::kLineUp));
    EXPECT_EQ(view.layout.GetFirstShownDate(), top - 7);
    EXPECT_GT(bar.GetThumbPos(), 0);
}

TEST_F(MonthViewTest, TheWheelScrollsTheWeeksAndItsGestureStepsTheMode) {
    TwMonthView& view = Start(2, DateList({20210210}));
    gui::Event wheel;
    wheel.kind = gui::EventKind::kCommand;
    wheel.command.code = gui::kCommandWheel;
    wheel.command.mode = gui::kWheelScroll;
    wheel.command.delta = -1;  // a notch down
    EXPECT_TRUE(view.OnEvent(wheel));
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210208));
    wheel.command.delta = 1;
    EXPECT_TRUE(view.OnEvent(wheel));
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210201));
    // The gesture goes back to the week mode, which this test has no maker for.
    wheel.command.mode = gui::kWheelViewStep;
    wheel.command.flags = gui::kWheelGesture;
    EXPECT_TRUE(view.OnEvent(wheel));
    Drain();
    EXPECT_EQ(store_, 1);
    EXPECT_EQ(component_->GetMonthView(), nullptr);
}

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

TEST_F(MonthViewTest, TheGridLeavesTheColumnAndOnePixel) {
    TwMonthView& view = Start(2, DateList({20210210}));
    view.GetWindow().SetPosSize(0, 0, 500, 300);
    view.OnResize();
    const gui::Size out = view.GetWindow().GetOutputSize();
    EXPECT_EQ(view.GetGridAreaSize(), (gui::Size{out.width - TwMonthView::kScrollBarWidth - 1, out.height}));
}

TEST_F(MonthViewTest, AnEventRepaintsTheBodyBandsOfItsShownRowsOnly) {
    TwMonthView& view = Start(2, DateList({20270115}));  // from December 28, 2026, five rows
    view.GetWindow().SetPosSize(0, 0, 700, 400);
    view.OnResize();
    Drain();
    const TwMonthLayout& layout = view.layout;
    const int32_t left = layout.columnX[0] + 1;
    const int32_t right = layout.columnX[static_cast<size_t>(layout.columnCount)] - 1;
    auto band = [&](size_t row) {
        const gui::Rect body = layout.GetBodyRect(layout.dayCells[row * static_cast<size_t>(layout.cellsPerRow)]->rect);
        return gui::Rect{left, body.top, right, body.bottom};
    };
    struct Case {
        uint32_t start, end;
        std::vector<size_t> rows;
    };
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
    TwMonthLayout& layout = view.layout;
    const uint16_t index = layout.GetCellIndexOfDate(Date(20210217));
    const TwMonthDayCell& cell = *layout.dayCells[index];
    const gui::Rect title = layout.GetTitleRect(cell.rect);
    const gui::Point inside{title.left + 2, title.top + 2};
    const auto paintedAt = [&] {
        gui::Image image(view.GetWindow().GetOutputSize());
        gui::OutputDevice device(image);
        view.OnPaint(device, gui::Rect{0, 0, 699, 399});
        return image.GetPixel(inside);
    };
    const gui::Color plain = paintedAt();
    layout.MarkCellsSelected(index, index);
    const gui::Color selected = paintedAt();
    EXPECT_NE(selected, plain);
    EXPECT_TRUE(layout.cursorShown);

    view.SelectOnly(UString(u"e"));
    // The pass that clears them asks for their title bars again.
    (void)paintedAt();
    EXPECT_EQ(paintedAt(), plain);
    EXPECT_FALSE(layout.cursorShown);
    EXPECT_FALSE(cell.isSelected);
    view.TwEventViewInterface::ClearSelection();
}

TEST_F(MonthViewTest, ChangedOptionsReachTheLayoutAndTheWeekRule) {
    TwEventViewOptions& options = UseOptions();
    TwMonthView& view = Start(2, DateList({20210210}));
    ASSERT_EQ(view.layout.showEndTimes, 1);
    options.ShowEndTimes = 0;
    TwOptions& configuration = TwClientSession::Get().GetOptions();
    const uint16_t rule = configuration.WeekCountStart;
    configuration.WeekCountStart = rule == 2 ? 0 : 2;
    view.OptionsChanged();
    EXPECT_EQ(view.layout.showEndTimes, 0);
    EXPECT_EQ(view.weekCountStart, configuration.WeekCountStart);
    configuration.WeekCountStart = rule;
}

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
    view.locateRepaintPending = 1;

    gui::test::StartInvalidationLog();
    gui::Image image(view.GetWindow().GetOutputSize());
    {
        gui::OutputDevice device(image);
        view.OnPaint(device, {0, 0, 699, 399});
    }
    EXPECT_TRUE(gui::test::TakeInvalidations(view.GetWindow()).empty());
    gui::test::StopInvalidationLog();
    EXPECT_EQ(view.locateRepaintPending, 1);
    EXPECT_EQ(image.GetPixel({view.layout.columnX[0], view.layout.headerHeight / 2}), gui::Settings::GetStyle().dark);
}

}  // namespace
