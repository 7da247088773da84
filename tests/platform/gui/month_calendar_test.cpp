// The month calendar: its layout and hit tests as plain functions, weeks of
// the year by rule, and the control's range, selection, marks with their
// tips, and the user's clicks, arrows and wheel.
#include "platform/gui/month_calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

using gui::MonthCalendar;
using gui::MonthCalendarLayout;
using gui::Point;
using gui::Rect;
using tools::Date;

// Halving the sums rounds down and stays inside the cell: edges 0 and 19 give 9. The mouse tests
// aim at this point, so they need a date that is shown; a date outside the shown range has an
// empty rectangle and no centre to click.
Point Centre(const Rect& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Weekday 0 is Monday here, so 1 March falls into the first cell. Seven cells of 20 make a block
// 140 wide without week numbers, and eight rows of 16 make it 128 high: two heading rows and six
// weeks.
MonthCalendarLayout MarchAndApril2027(bool weekNumbers) {
    MonthCalendarLayout layout;
    layout.firstMonth = Date(20270301);
    layout.firstWeekday = 0;
    layout.weekNumbers = weekNumbers;
    layout.cell = {20, 16};
    layout.columns = 2;
    layout.rows = 1;
    return layout;
}

TEST(MonthCalendarLayout, ShownRangeAndDatesUnderPoints) {
    for (const bool weekNumbers : {false, true}) {
        SCOPED_TRACE(weekNumbers);
        const MonthCalendarLayout layout = MarchAndApril2027(weekNumbers);
        // 1 March 2027 is a Monday; 30 April a Friday.
        EXPECT_EQ(layout.GetFirstShownDate(), Date(20270301));
        // The Friday's week runs on to Sunday, so 1 and 2 May are shown as well.
        EXPECT_EQ(layout.GetLastShownDate(), Date(20270502));
        // Week numbers take one cell at the left of a block and push its dates 20 pixels to the
        // right.
        const int32_t lead = weekNumbers ? 20 : 0;
        // The next block starts after the full width of the first and the gap of 10: at 140 + 10 =
        // 150 without week numbers.
        const int32_t secondBlock = layout.GetBlockSize().width + 10;
        const struct {
            uint32_t date;
            int32_t block, week, column;
        } cases[] = {
            {20270301, 0, 0, 0},
            {20270331, 0, 4, 2},
            {20270401, 1, 0, 3},
            {20270502, 1, 4, 6},  // the last month's trailing days
        };
        // 31 March is a Wednesday in the fifth row, so week 4 and column 2: without week numbers
        // its left is 2 * 20 = 40 and its top (2 + 4) * 16 = 96. 1 April, a Thursday, starts at
        // 150 + 3 * 20 = 210.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.date);
            const Rect rect = gui::GetMonthCalendarDateRect(layout, Date(c.date));
            EXPECT_EQ(rect.left, c.block * secondBlock + lead + c.column * 20);
            // The 2 stands for the title row and the row of weekday names above the first week.
            EXPECT_EQ(rect.top, (2 + c.week) * 16);
            EXPECT_EQ(rect.GetWidth(), 20);
            // Rectangle and hit test must agree, or a click would pick another date than the one
            // drawn there.
            EXPECT_EQ(gui::GetMonthCalendarDateAt(layout, Centre(rect)), Date(c.date));
        }
        // March's block does not show the first days of April, nor April's
        // block the end of March; titles, weekday names, week numbers and
        // gaps hold no date.
        EXPECT_TRUE(gui::GetMonthCalendarDateRect(layout, Date(20270228)).IsEmpty());
        // 3 May is the Monday after the last shown week, as 28 February is the Sunday before the
        // first.
        EXPECT_TRUE(gui::GetMonthCalendarDateRect(layout, Date(20270503)).IsEmpty());
        // Row 40 / 16 = 2 is the first week, and the x lies in its Monday cell. April's block
        // leaves that cell blank because March's block already shows the date.
        EXPECT_EQ(gui::GetMonthCalendarDateAt(layout, {secondBlock + lead + 10, 40}), Date());  // 29 March
        // Row 5 lies in the title, rows 0 to 15; row 20 of the next check lies in the weekday
        // names, rows 16 to 31.
        EXPECT_EQ(gui::GetMonthCalendarDateAt(layout, {lead + 5, 5}), Date());
        EXPECT_EQ(gui::GetMonthCalendarDateAt(layout, {lead + 5, 20}), Date());
        // Five pixels before the second block is the middle of the gap.
        EXPECT_EQ(gui::GetMonthCalendarDateAt(layout, {secondBlock - 5, 40}), Date());
        // Without week numbers -1 / 20 truncates to 0, the first column, so the sign of x has to
        // count and not just the quotient.
        EXPECT_EQ(gui::GetMonthCalendarDateAt(layout, {-1, 40}), Date());
        if (weekNumbers) {
            EXPECT_EQ(gui::GetMonthCalendarDateAt(layout, {5, 40}), Date());
        }
    }
}

// Two columns need 2 * 140 + 10 = 290 pixels, so 289 still shows one; two rows need 2 * 128 + 10 =
// 266. A window smaller than a block keeps one month. The huge one has room for 666 columns but
// stops at 24, in a single row.
TEST(MonthCalendarLayout, FitsMonthsToTheWindow) {
    MonthCalendarLayout layout = MarchAndApril2027(false);  // blocks 140 x 128, gap 10
    const struct {
        gui::Size size;
        uint16_t columns, rows;
    } cases[] = {
        {{140, 128}, 1, 1}, {{289, 128}, 1, 1}, {{290, 266}, 2, 2}, {{10, 10}, 1, 1}, {{100000, 100000}, 24, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height);
        // The same layout goes through the whole table, so fitting must replace the result of the
        // case before: after 2 x 2 it has to come back to 1 x 1.
        gui::FitMonthCalendarLayout(layout, c.size);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.rows, c.rows);
    }
}

// The four-day rule gives a week to the year holding at least four of its days: 1 January 2027 is
// a Friday, so its week from Monday has three days in 2027 and remains week 53. With weeks from
// Sunday, weekday 6, and the rule of 1 January, the same day is in week 1. The full-week rule
// starts counting on Monday 4 January, which leaves 3 January in week 52.
TEST(MonthCalendarLayout, WeekOfYearByRule) {
    const struct {
        uint32_t date;
        uint16_t firstWeekday, rule, week;
    } cases[] = {
        {20210103, 0, gui::kWeekFirstWithFourDays, 53},  // Sunday: the last week of 2020
        {20210104, 0, gui::kWeekFirstWithFourDays, 1},
        {20241230, 0, gui::kWeekFirstWithFourDays, 1},  // already the first week of 2025
        {20270101, 0, gui::kWeekFirstWithFourDays, 53},
        {20270101, 6, gui::kWeekHoldsFirstJanuary, 1},
        {20261231, 6, gui::kWeekHoldsFirstJanuary, 1},  // the week of 1 January 2027
        {20270103, 0, gui::kWeekFirstFull, 52},
        {20270104, 0, gui::kWeekFirstFull, 1},
        {20270315, 0, gui::kWeekFirstWithFourDays, 11},
    };
    // 15 March 2027 is the plain case: week 1 starts on 4 January, 70 days earlier, so ten weeks
    // have passed and this is the eleventh.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " first " << c.firstWeekday << " rule " << c.rule);
        EXPECT_EQ(gui::GetWeekOfYear(Date(c.date), c.firstWeekday, c.rule), c.week);
    }
}

// Gives a test a shown top window as parent for its calendars. These are locals of the test body,
// so they are gone before TearDown destroys the parent.
class MonthCalendarTest : public testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 600, 400);
        top_.Show();  // a hidden window hears of its size only when shown
    }
    void TearDown() override { top_.Destroy(); }

    gui::Window top_;
};

TEST_F(MonthCalendarTest, MonthsFillTheWindowFromTheCurrentDate) {
    // This style and the 0x42C040 at the end differ in the bit 0x020000 alone, and with that bit
    // the week numbers appear.
    MonthCalendar calendar(top_, 0x40C040);
    gui::International international = calendar.GetInternational();
    // The expected dates depend on the first weekday, so it is set to Monday instead of taken from
    // the initial settings.
    international.firstWeekday = 0;
    calendar.SetInternational(international);
    const MonthCalendarLayout& layout = calendar.GetLayout();
    const gui::Size block = layout.GetBlockSize();
    // Two blocks and a gap are the least width for two months; the height of one block leaves a
    // single row.
    gui::Window(calendar.GetWindow()).SetPosSize(0, 0, 2 * block.width + layout.GetGap(), block.height);
    EXPECT_EQ(calendar.GetLayout().GetMonthCount(), 2);

    int changes = 0;
    // Set after the resize, so that the count starts with the next call.
    calendar.SetRangeChangedHandler([&] { ++changes; });
    calendar.SetCurrentDate(Date(20270317));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(calendar.GetCurrentDate(), Date(20270317));
    EXPECT_EQ(calendar.GetFirstShownDate(), Date(20270301));
    EXPECT_EQ(calendar.GetShownDayCount(), 62);  // to Sunday 2 May
    calendar.SetCurrentDate(Date(20270301));  // the same months
    EXPECT_EQ(changes, 1);

    // A resize reports too when it changes the shown range: March alone ends with the week of the
    // 31st, on Sunday 4 April.
    gui::Window(calendar.GetWindow()).SetPosSize(0, 0, block.width, block.height);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(calendar.GetLastShownDate(), Date(20270404));

    // With weeks from Sunday, the row that holds Monday 1 March begins a day earlier. The range
    // has moved, so it is reported again.
    international.firstWeekday = 6;
    calendar.SetInternational(international);
    EXPECT_EQ(calendar.GetFirstShownDate(), Date(20270228));
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(calendar.GetLayout().weekNumbers);
    MonthCalendar numbered(top_, 0x42C040);
    EXPECT_TRUE(numbered.GetLayout().weekNumbers);
}

// 5 March comes twice but is kept once, so four calls leave three dates. Their order is by date
// and not by call: 5, 10 and 20 March at indexes 0 to 2.
TEST_F(MonthCalendarTest, SelectionStaysAscending) {
    MonthCalendar calendar(top_, 0);
    for (const uint32_t date : {20270310u, 20270305u, 20270320u, 20270305u}) calendar.SelectDate(Date(date));
    ASSERT_EQ(calendar.GetSelectedDateCount(), 3);
    EXPECT_EQ(calendar.GetSelectedDate(0), Date(20270305));
    EXPECT_EQ(calendar.GetSelectedDate(2), Date(20270320));
    // An index one past the end gives an empty Date.
    EXPECT_EQ(calendar.GetSelectedDate(3), Date());
    // With false as second argument the call takes the date out again.
    calendar.SelectDate(Date(20270310), false);
    EXPECT_FALSE(calendar.IsDateSelected(Date(20270310)));
    calendar.SelectNone();
    EXPECT_EQ(calendar.GetSelectedDateCount(), 0);
}

TEST_F(MonthCalendarTest, MarksShowAsTipsOverTheirDates) {
    MonthCalendar calendar(top_, 0);
    gui::Window(calendar.GetWindow()).SetPosSize(0, 0, 300, 200);
    calendar.SetCurrentDate(Date(20270301));
    calendar.AddDateInfo(Date(20270310), "first");
    // A second text for a date replaces the first, so the count is one of dates: two after three
    // calls.
    calendar.AddDateInfo(Date(20270310), "10.03.2027\nA\n");
    calendar.AddDateInfo(Date(20270311), "other");
    EXPECT_EQ(calendar.GetDateInfoCount(), 2u);
    EXPECT_EQ(calendar.GetDateInfo(Date(20270310)), "10.03.2027\nA\n");

    // The place of a date depends on the cell size and the first weekday, so the test asks the
    // layout instead of using fixed pixels.
    const Point marked = Centre(gui::GetMonthCalendarDateRect(calendar.GetLayout(), Date(20270310)));
    gui::test::SendMouse(calendar.GetWindow(), gui::EventKind::kMouseMove, marked, 0);
    EXPECT_EQ(calendar.GetWindow().GetHelpText(), "10.03.2027\nA\n");
    // 12 March has no mark, so the tip left from the 10th must go when the mouse arrives there.
    const Point plain = Centre(gui::GetMonthCalendarDateRect(calendar.GetLayout(), Date(20270312)));
    gui::test::SendMouse(calendar.GetWindow(), gui::EventKind::kMouseMove, plain, 0);
    EXPECT_EQ(calendar.GetWindow().GetHelpText(), "");

    calendar.RemoveDateInfo(Date(20270311));
    EXPECT_EQ(calendar.GetDateInfo(Date(20270311)), "");
    calendar.RemoveAllDateInfo();
    EXPECT_EQ(calendar.GetDateInfoCount(), 0u);
}

TEST_F(MonthCalendarTest, ClicksSelectAndArrowsAndWheelScroll) {
    MonthCalendar calendar(top_, 0);
    const gui::Size block = calendar.GetLayout().GetBlockSize();
    gui::Window(calendar.GetWindow()).SetPosSize(0, 0, block.width, block.height);
    calendar.SetCurrentDate(Date(20270301));
    int selects = 0;
    int changes = 0;
    // Both handlers are set after the jump to March, which therefore does not count.
    calendar.SetSelectHandler([&] { ++selects; });
    calendar.SetRangeChangedHandler([&] { ++changes; });
    // Presses and releases at the centre of a shown date. The rectangle is asked for at each
    // click, since scrolling moves the dates.
    const auto click = [&](uint32_t date, uint16_t modifiers) {
        const Point at = Centre(gui::GetMonthCalendarDateRect(calendar.GetLayout(), Date(date)));
        gui::test::SendMouse(calendar.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft | modifiers);
        gui::test::SendMouse(calendar.GetWindow(), gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft | modifiers);
    };
    // A plain click selects its date alone; one with Control switches its date and leaves the
    // others. The selection goes from {10} over {10, 12}, {15} and {15, 16} back to {15}.
    click(20270310, 0);
    click(20270312, gui::kModControl);
    click(20270315, 0);
    click(20270316, gui::kModControl);
    click(20270316, gui::kModControl);
    // One call for each click: the release adds none, and taking 16 March away counts like adding
    // it.
    EXPECT_EQ(selects, 5);
    ASSERT_EQ(calendar.GetSelectedDateCount(), 1);
    EXPECT_EQ(calendar.GetSelectedDate(0), Date(20270315));

    // The arrows sit in the first and last cell of the title row; half a cell in and half a cell
    // down hits the middle.
    const int32_t cell = calendar.GetLayout().cell.width;
    const int32_t title = calendar.GetLayout().cell.height / 2;
    gui::test::SendMouse(calendar.GetWindow(), gui::EventKind::kMouseButtonDown, {block.width - cell / 2, title},
                         gui::kMouseLeft);
    EXPECT_EQ(calendar.GetLayout().GetMonth(0), Date(20270401));
    gui::test::SendMouse(calendar.GetWindow(), gui::EventKind::kMouseButtonDown, {cell / 2, title}, gui::kMouseLeft);
    gui::test::SendMouse(calendar.GetWindow(), gui::EventKind::kMouseButtonDown, {cell / 2, title}, gui::kMouseLeft);
    EXPECT_EQ(calendar.GetLayout().GetMonth(0), Date(20270201));
    gui::test::SendWheel(calendar.GetWindow(), {20, 60}, -1);  // towards the user: later
    EXPECT_EQ(calendar.GetLayout().GetMonth(0), Date(20270301));
    // One step right, two left and one by wheel. The clicks before stayed within March and changed
    // no range.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(calendar.GetSelectedDateCount(), 1);  // scrolling keeps the selection
}

TEST_F(MonthCalendarTest, TheCursorMovesApartFromTheShownMonths) {
    MonthCalendar calendar(top_, 0);
    const gui::Size block = calendar.GetLayout().GetBlockSize();
    gui::Window(calendar.GetWindow()).SetPosSize(0, 0, block.width, block.height);
    EXPECT_EQ(calendar.GetCursorDate(), Date::Today());
    // One list for the three handlers also records their order, which separate counters would
    // lose.
    std::vector<std::string> heard;
    calendar.SetCursorHandler([&] { heard.push_back("cursor " + std::to_string(calendar.GetCursorDate().GetDate())); });
    calendar.SetSelectHandler([&] { heard.push_back("select"); });
    calendar.SetRangeChangedHandler([&] { heard.push_back("range"); });

    calendar.SetFirstShownDate(Date(20270301));
    calendar.SetCursorDate(Date(20270520));  // not shown: nothing scrolls
    EXPECT_EQ(calendar.GetCursorDate(), Date(20270520));
    EXPECT_EQ(calendar.GetLayout().GetMonth(0), Date(20270301));
    // A date within a month brings up that month from its start.
    calendar.SetFirstShownDate(Date(20270615));
    EXPECT_EQ(calendar.GetLayout().GetMonth(0), Date(20270601));
    // What the calendar tells as its first shown date brings back its months,
    // also when that date lies in the month before.
    for (const uint32_t month : {20270601u, 20270301u, 20270901u}) {
        SCOPED_TRACE(month);
        calendar.SetCurrentDate(Date(month));
        // With weeks from Monday, June 2027 begins with 31 May, as 1 June is a Tuesday. Handing
        // that date back must show June and not May.
        const Date first = calendar.GetFirstShownDate();
        // Jumps far away, so that the next call really has to bring the months back.
        calendar.SetCurrentDate(Date(20200101));
        calendar.SetFirstShownDate(first);
        EXPECT_EQ(calendar.GetLayout().GetMonth(0), Date(month));
        EXPECT_EQ(calendar.GetFirstShownDate(), first);
    }
    calendar.SetFirstShownDate(Date(20270615));
    EXPECT_EQ(calendar.GetCursorDate(), Date(20270520)) << "the first shown date leaves the cursor";
    // Ranges only: the cursor is told when the user moves it.
    for (const std::string& told : heard) EXPECT_EQ(told, "range");

    // Drops the ranges told so far; the comparison below is about the clicks.
    heard.clear();
    // Sends the press without a release, which is enough to move the cursor and select.
    const auto click = [&](uint32_t date, uint16_t modifiers) {
        const Point at = Centre(gui::GetMonthCalendarDateRect(calendar.GetLayout(), Date(date)));
        gui::test::SendMouse(calendar.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft | modifiers);
    };
    click(20270610, 0);
    click(20270612, gui::kModControl);
    click(20270612, gui::kModControl);  // the cursor stays: told once
    // The cursor is told before the selection, so a select handler already reads the new cursor
    // date.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"cursor 20270610", "select", "cursor 20270612", "select", "select"}));
    // The second Control click took 12 June out of the selection, yet the cursor rests on it.
    EXPECT_EQ(calendar.GetCursorDate(), Date(20270612));
    EXPECT_FALSE(calendar.IsDateSelected(Date(20270612)));
}

}  // namespace
