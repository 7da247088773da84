// The free/busy view's axis, layout and free-slot search over a state
// record: the columns of work days, x of a date-time and back, the row,
// bar, marker and label rectangles, the bottom bar, and the search tables.
#include "client/itemforms/TwBusyViewAxis.h"

#include <gtest/gtest.h>

#include "client/itemforms/TwBusyRangeIterator.h"
#include "client/views/common/TimeAndDateTexts.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;
using Direction = TwBusyViewAxis::Direction;

// Each test fills in an axis record by hand and compares the arithmetic of its methods with
// numbers that can be checked on paper, so no window, font or server is involved. MakeAxis gives
// the common setup, and the tests then change single fields such as the first visible slot or row,
// because the methods compute from the current fields on each call. The search tests add a sorted
// list of busy ranges and ask for the next free start. The last tests cover that list and its
// iterator alone. Positions are mostly content positions, from which a painter still has to
// subtract the scroll.
constexpr int32_t kW = 40;  // slot width
constexpr int32_t kH = 18;  // row height

DateTime At(Date date, int hour, int minute = 0) {
    return DateTime(date, Time(static_cast<uint32_t>(hour), static_cast<uint32_t>(minute)));
}

const Date kMon{2024, 1, 1};

// The window is 407 pixels wide, ten slots of 40 and 7 left over, so a rounding error in the
// visible slots or in a right edge shows up. The right edges expected below are 10 * kW + 6 = 406
// because a rectangle includes its last pixel. The argument is a mask with Monday in the lowest
// bit: 127 is the whole week, 31 is Monday to Friday.
TwBusyViewAxis MakeAxis(uint16_t weekDays = 127) {
    TwBusyViewAxis axis;
    axis.options.WeekDays = weekDays;
    axis.firstShownDate = kMon;
    axis.slotWidth = kW;
    axis.rowHeight = kH;
    axis.dayHeaderHeight = kH;
    axis.timeScaleHeight = kH;
    axis.windowWidth = 10 * kW + 7;
    axis.windowHeight = 300;
    axis.bottomBarHeight = 17;
    return axis;
}

// Search results are compared as text so that a failure prints a readable date and time. The date
// number is written as year, month and day, for example "20240101 09:30".
std::string Text(const DateTime& dt) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08u %02d:%02d", dt.GetDate().GetDate(), dt.GetTime().GetHour(),
                  dt.GetTime().GetMinute());
    return buffer;
}

// Five weeks of seven work days with four slots each make 140 slots on 35 days. The raster begins
// at 9:00 and four steps of three hours end it at 21:00. Day 35 counted from 1 January is 4
// February, and the query reaches one work day further.
TEST(TwBusyViewAxisTest, DefaultsGiveFiveWeeksOfFourSlots) {
    const TwBusyViewAxis axis = MakeAxis();
    EXPECT_EQ(axis.TotalSlots(), 140);
    EXPECT_EQ(axis.TotalSlots() / axis.options.DeltaTimeCount, 35);
    EXPECT_EQ(axis.RasterEndSeconds(), 21 * 3600);
    EXPECT_EQ(axis.VisibleSlots(), 10);
    EXPECT_EQ(axis.LastShownWorkDay(), Date(2024, 2, 4));
    EXPECT_EQ(axis.QueryEndDay(), Date(2024, 2, 5));
}

// A label gives the hour and drops the minutes. With half-hour steps slot 1 starts at 9:30 and
// still reads "9 am", and slot 2 is the first to read "10 am".
TEST(TwBusyViewAxisTest, SlotsAreLabelledWithTheirHour) {
    const gui::International us = gui::International::OfLocale("en_US");
    TwBusyViewAxis axis = MakeAxis();
    const char* expected[] = {"9 am", "12 pm", "3 pm", "6 pm"};
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(FormatHourLabel(axis.SlotStartTime(k), us), expected[k]);
    axis.options.DeltaTime = Time(0, 30);
    axis.options.DeltaTimeCount = 24;
    EXPECT_EQ(FormatHourLabel(axis.SlotStartTime(0), us), "9 am");
    EXPECT_EQ(FormatHourLabel(axis.SlotStartTime(1), us), "9 am");
    EXPECT_EQ(FormatHourLabel(axis.SlotStartTime(2), us), "10 am");
}

// With four slots a day and no weekend a work day is 160 pixels wide and a week 800. The nights
// and the weekend take no width, so a time that falls into them has to land on the border between
// two days.
TEST(TwBusyViewAxisTest, XOfDateTimesOverAFiveDayWeek) {
    const TwBusyViewAxis axis = MakeAxis(31);
    struct Case {
        DateTime at;
        bool asStart;
        int32_t x;
    };
    // 10:30 is half of the first three-hour slot, hence x = 20. Times before 9:00 are pulled to
    // the left edge of their day and times after 21:00 to its right edge, which is also the left
    // edge of the next day. Saturday 6 January has no column, so it gives 20 * kW, the same x as
    // the following Monday at 9:00.
    const Case cases[] = {
        {At(kMon, 9), true, 0},
        {At(kMon, 8), true, 0},
        {At(kMon, 10, 30), true, kW / 2},
        {At(kMon, 22), true, 4 * kW},
        {At(kMon, 21), true, 4 * kW},
        {At(kMon + 1, 8), false, 4 * kW},
        {At(kMon + 1, 22), false, 8 * kW},
        {At(Date(2024, 1, 6), 12), true, 20 * kW},
        {At(Date(2024, 1, 8), 9), true, 20 * kW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.at) + (c.asStart ? " start" : " end"));
        EXPECT_EQ(axis.XFromDateTime(c.at, c.asStart), c.x);
    }
    // On the border between two days the later day wins: 4 * kW reads as Tuesday 9:00, not Monday
    // 21:00. Inside a slot the flag decides. At 4 * kW + 20, true gives the start of the slot,
    // 9:00, and false the exact time, 10:30. Slot 19 is the fourth slot of the fifth day, Friday
    // 18:00.
    EXPECT_EQ(axis.DateTimeFromX(4 * kW, true), At(kMon + 1, 9));
    EXPECT_EQ(axis.DateTimeFromX(20 * kW, true), At(Date(2024, 1, 8), 9));
    EXPECT_EQ(axis.DateTimeFromX(4 * kW + kW / 2, true), At(kMon + 1, 9));
    EXPECT_EQ(axis.DateTimeFromX(4 * kW + kW / 2, false), At(kMon + 1, 10, 30));
    EXPECT_EQ(axis.DateTimeFromX(19 * kW, true), At(Date(2024, 1, 5), 18));
    // Days before the period lie left of it.
    EXPECT_EQ(MakeAxis().XFromDateTime(At(Date(2023, 12, 31), 12), true), -4 * kW);
}

// The period begins on a Saturday, which is no work day, so its first work day is two days later.
// Its 35 days end on Friday 2 February. Stepping is held inside these two days: the next day after
// the last is the last itself, and a date far outside gives the nearer end.
TEST(TwBusyViewAxisTest, ShownWorkDaysStepWithinThePeriod) {
    TwBusyViewAxis axis = MakeAxis(31);
    axis.firstShownDate = Date(2023, 12, 30);  // a Saturday
    EXPECT_EQ(axis.FirstShownWorkDay(), kMon);
    EXPECT_EQ(axis.LastShownWorkDay(), Date(2024, 2, 2));
    EXPECT_EQ(axis.NextShownWorkDay(Date(2023, 12, 1)), kMon);
    EXPECT_EQ(axis.NextShownWorkDay(Date(2024, 1, 5)), Date(2024, 1, 8));
    EXPECT_EQ(axis.NextShownWorkDay(Date(2024, 2, 2)), Date(2024, 2, 2));
    EXPECT_EQ(axis.PreviousShownWorkDay(Date(2024, 3, 1)), Date(2024, 2, 2));
    EXPECT_EQ(axis.PreviousShownWorkDay(Date(2024, 1, 8)), Date(2024, 1, 5));
    EXPECT_EQ(axis.PreviousShownWorkDay(kMon), kMon);
    // The end of the raster still counts as shown, one minute later does not. An item that ends at
    // 21:00 therefore stays in sight.
    EXPECT_TRUE(axis.IsShown(At(kMon, 21)));
    EXPECT_FALSE(axis.IsShown(At(kMon, 21, 1)));
    EXPECT_FALSE(axis.IsShown(At(Date(2024, 1, 6), 12)));
    // The query ends on the next work day after the last shown one: from Friday 2 February that
    // skips the weekend to Monday the 5th.
    EXPECT_EQ(axis.QueryEndDay(), Date(2024, 2, 5));
}

// Each case writes all three fields, so nothing carries over from the case before. The mask 0x80
// is not zero but has none of the seven day bits set. In the last case 2000 steps of a second fill
// about 33 minutes of a day, so it is the number of slots that is refused: 2000 on each of 35 days
// makes 70,000.
TEST(TwBusyViewAxisTest, UnusableOptionsAreRefused) {
    TwBusyWindowOptions options;
    EXPECT_TRUE(TwBusyViewAxis::AreUsable(options, 5));
    struct Case {
        const char* name;
        Time delta;
        uint16_t count;
        uint16_t weekDays;
    };
    const Case cases[] = {
        {"no step", Time(0, 0), 4, 127},
        {"no slots", Time(3, 0), 0, 127},
        {"no work day", Time(3, 0), 4, 0x80},
        {"too many slots", Time(0, 0, 1), 2000, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.DeltaTime = c.delta;
        options.DeltaTimeCount = c.count;
        options.WeekDays = c.weekDays;
        EXPECT_FALSE(TwBusyViewAxis::AreUsable(options, 5));
    }
}

// The summary row comes first below the two 18-pixel bands, so participant row 2 starts at 36 + 3
// * 18 = 90. The flag of RowRect decides whether the last pixel line belongs to the rectangle.
// Bars keep 6 pixels from the row's lines, and a marker reaches 2 pixels to either side of its
// time and ends just above the bottom bar.
TEST(TwBusyViewAxisTest, RowsBarsAndMarkers) {
    TwBusyViewAxis axis = MakeAxis();
    const int32_t header = 2 * kH;
    EXPECT_EQ(axis.RowTop(TwBusyViewAxis::kSummaryRow), header);
    EXPECT_EQ(axis.RowTop(2), header + 3 * kH);
    EXPECT_EQ(axis.RowRect(2, true), (gui::Rect{0, header + 3 * kH + 1, 10 * kW + 6, header + 4 * kH}));
    EXPECT_EQ(axis.RowRect(2, false).bottom, header + 4 * kH - 1);
    EXPECT_EQ(axis.RowBarRect(0), (gui::Rect{0, header + kH + 6, 10 * kW + 6, header + 2 * kH - 6}));
    TwBusyRange range;
    range.StartDate = At(kMon, 10, 30);
    range.EndDate = At(kMon + 1, 8);
    // The range runs overnight into Tuesday 8:00, before the raster opens. Its end is pulled to
    // the border of the two days, so the bar stops at 160 and does not enter Tuesday.
    EXPECT_EQ(axis.BusyRangeRect(range, 0), (gui::Rect{kW / 2, header + kH + 6, 4 * kW, header + 2 * kH - 6}));
    EXPECT_EQ(axis.MarkerRect(At(kMon, 12)), (gui::Rect{kW - 2, header, kW + 2, 300 - 17 - 1}));
    EXPECT_TRUE(axis.MarkerRect(At(kMon, 22)).IsEmpty());

    // Scrolled: the summary row and markers stay under the bands, the rows
    // and the visible width move.
    axis.firstVisibleRow = 3;
    // Row 2 keeps its content position of 90 while the summary row moves from 36 to 36 + 3 * 18 =
    // 90. Once the painter has subtracted the scrolled 54 pixels, the summary row stands where it
    // was and the participant rows have moved up beneath it.
    axis.firstVisibleSlot = 5;
    EXPECT_EQ(axis.RowTop(TwBusyViewAxis::kSummaryRow), 3 * kH + header);
    EXPECT_EQ(axis.RowTop(2), header + 3 * kH);
    EXPECT_EQ(axis.RowsTop(), header + 4 * kH + 1);
    EXPECT_EQ(axis.RowRect(0, true).left, 5 * kW);
    EXPECT_EQ(axis.MarkerRect(At(kMon, 12)).bottom, 3 * kH + 300 - 17 - 1);
}

// Unlike the row rectangles, a label is placed in window coordinates: with two slots scrolled out,
// 120 becomes 40. The text of 30 and margins of 2 on both sides make 34 pixels, centred from 23 to
// 56. The four scrolled rows do not matter.
TEST(TwBusyViewAxisTest, TimeLabelsSitInTheTimeScaleAndMoveApart) {
    TwBusyViewAxis axis = MakeAxis();
    axis.firstVisibleSlot = 2;
    axis.firstVisibleRow = 4;
    const TwBusyViewAxis::Margins margins{2, 1, 2, 1};
    gui::Rect start = axis.TimeLabelRect(3 * kW, 30, margins);
    EXPECT_EQ(start, (gui::Rect{kW - 17, kH + 2, kW + 16, 2 * kH - 2}));
    // Ten pixels apart, two labels of 34 overlap and have to be moved.
    gui::Rect end = axis.TimeLabelRect(3 * kW + 10, 30, margins);
    TwBusyViewAxis::PlaceTimeLabels(start, end);
    // A gap is left between the frames: "21:00" and "22:00" never run into
    // each other.
    EXPECT_GE(end.left - start.right - 1, TwBusyViewAxis::kTimeLabelGap);
    // One extra pixel is allowed because both labels move by the same whole number of pixels, so
    // an odd distance is rounded up.
    EXPECT_LE(end.left - start.right - 1, TwBusyViewAxis::kTimeLabelGap + 1);
    EXPECT_EQ(start.GetWidth(), 34);
    EXPECT_EQ(end.GetWidth(), 34);
    // Moved alike: the start by as many pixels left as the end right.
    EXPECT_EQ(kW - 17 - start.left, end.left - (kW + 10 - 17));

    // Labels 200 pixels apart do not touch, and then the placement must leave them where they are.
    gui::Rect apart = axis.TimeLabelRect(8 * kW, 30, margins);
    const gui::Rect before = apart;
    gui::Rect first = axis.TimeLabelRect(3 * kW, 30, margins);
    TwBusyViewAxis::PlaceTimeLabels(first, apart);
    EXPECT_EQ(apart, before);
}

// The date over a day is written in the part of its header in sight: a day
// scrolled partly out at the left still shows its date.
TEST(TwBusyViewAxisTest, TheDateOfADayIsWrittenInThePartOfItInSight) {
    // Ten slots are visible, which is two and a half days. Column 2 starts at 320 and is cut at
    // the window's last pixel, 406, and column 3 would start at 480. With four slots scrolled out
    // the first day ends one pixel left of the visible part. A label without any room is tested
    // with IsEmpty, as an empty rectangle has no particular corners to compare.
    TwBusyViewAxis axis = MakeAxis();
    const int32_t dayWidth = 4 * kW;
    struct Case {
        const char* what;
        int32_t firstVisibleSlot;
        int32_t column;
        gui::Rect want;
    };
    const Case cases[] = {
        {"all in sight", 0, 0, {0, 0, dayWidth - 1, kH - 1}},
        {"its start scrolled out", 2, 0, {2 * kW, 0, dayWidth - 1, kH - 1}},
        {"its last slot only", 3, 0, {3 * kW, 0, dayWidth - 1, kH - 1}},
        {"out at the left", 4, 0, {}},
        {"cut at the right", 0, 2, {2 * dayWidth, 0, 10 * kW + 6, kH - 1}},
        {"out at the right", 0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        axis.firstVisibleSlot = c.firstVisibleSlot;
        const gui::Rect label = axis.DayLabelRect(c.column * dayWidth, dayWidth);
        if (c.want.IsEmpty()) {
            EXPECT_TRUE(label.IsEmpty());
        } else {
            EXPECT_EQ(label, c.want);
        }
    }
}

// Each hour label lies in its own slot right of the slot's separator, so the
// first of a day is neither drawn under the separator nor in the day before.
TEST(TwBusyViewAxisTest, HourLabelsLieInTheirSlotRightOfItsSeparator) {
    // Three scrolled rows add 54 pixels to the 18 of the day headers, so the time scale begins at
    // 4 * kH. The label gives up pixels on the left side only: its other three edges are those of
    // its cell.
    TwBusyViewAxis axis = MakeAxis();
    axis.firstVisibleRow = 3;  // the time scale stays under the day headers
    const int32_t dayWidth = axis.options.DeltaTimeCount * kW;
    for (int32_t column = 0; column < 3; ++column) {
        const int32_t x = column * dayWidth;
        for (int32_t k = 0; k < axis.options.DeltaTimeCount; ++k) {
            SCOPED_TRACE("column " + std::to_string(column) + ", slot " + std::to_string(k));
            const gui::Rect cell = axis.TimeScaleCell(x, k);
            const gui::Rect label = axis.HourLabelRect(x, k);
            EXPECT_EQ(cell, (gui::Rect{x + k * kW, 4 * kH, x + (k + 1) * kW - 1, 5 * kH - 1}));
            EXPECT_GT(label.left, cell.left + TwBusyViewAxis::kSeparatorWidth - 1);
            EXPECT_GE(label.left, x);
            EXPECT_LE(label.right, x + dayWidth - 1);
            EXPECT_EQ(label.right, cell.right);
            EXPECT_EQ(label.top, cell.top);
            EXPECT_EQ(label.bottom, cell.bottom);
        }
    }
}

// The buttons are squares as wide as the bar is high, so button 1 covers 17 to 33 and the scroll
// bar begins at 51 and takes the rest of the window.
TEST(TwBusyViewAxisTest, BottomBarHoldsThreeButtonsThenTheScrollBar) {
    const TwBusyViewAxis axis = MakeAxis();
    const int32_t b = 17;
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(axis.ButtonRect(i), (gui::Rect{i * b, 300 - b, i * b + b - 1, 299}));
    }
    EXPECT_EQ(axis.ScrollBarRect(), (gui::Rect{3 * b, 300 - b, 10 * kW + 6, 299}));
}

// The argument and the result are distances, not positions. The last possible position is 140 - 10
// = 130, so from slot 128 a move by 5 is cut to 2. Tuesday 13:00 is slot 4 + 1, and slot 128 is
// the first of day 32. A window with room for 200 slots leaves nothing to scroll.
TEST(TwBusyViewAxisTest, SlotScrollStaysInsideThePeriod) {
    TwBusyViewAxis axis = MakeAxis();
    EXPECT_EQ(axis.ClampSlotScroll(-3), 0);
    EXPECT_EQ(axis.ClampSlotScroll(500), 130);
    axis.firstVisibleSlot = 128;
    EXPECT_EQ(axis.ClampSlotScroll(5), 2);
    EXPECT_EQ(axis.SlotOf(At(kMon + 1, 13)), 5);
    EXPECT_EQ(axis.SlotOf(At(Date(2023, 12, 1), 13)), 0);
    EXPECT_EQ(axis.EdgeDateTime(true), At(Date(2024, 1, 1) + 32, 9));
    axis.windowWidth = 200 * kW;
    axis.firstVisibleSlot = 0;
    EXPECT_EQ(axis.ClampSlotScroll(3), 0);
}

// ---- the search ----

struct Busy {
    int fromHour, toHour;
};

class TwBusyViewSearchTest : public ::testing::Test {
protected:
    // Adds to the list instead of replacing it, so a test can fill several days by several calls,
    // and a loop over cases has to clear the list itself. The list stores bare pointers, which is
    // why the ranges are kept alive in owned_.
    const TwBusyRangeList& List(const std::vector<Busy>& busy, Date day = kMon) {
        for (const Busy& b : busy) {
            auto range = std::make_unique<TwBusyRange>();
            range->StartDate = At(day, b.fromHour);
            range->EndDate = At(day, b.toHour);
            list_.InsertSorted(range.get());
            owned_.push_back(std::move(range));
        }
        return list_;
    }

    TwBusyViewAxis axis_ = MakeAxis();
    TwBusyRangeList list_;
    std::vector<std::unique_ptr<TwBusyRange>> owned_;
};

constexpr TwDuration kHour = 3600;
constexpr TwDuration kStep = 1800;

// The item lasts an hour and moves in half hours, and the raster ends at 21:00. From 20:00 to the
// right, 20:30 would end at 21:30, so the next morning is taken. From 9:00 over 10-11 and 11-12,
// 9:30 runs into the first range, the start jumps to 11:00, meets the second and ends at 12:00. To
// the left the item is put with its end at the start of the range it hit: from 13:00 it lands on
// 11:00.
TEST_F(TwBusyViewSearchTest, FindsTheNextFreeSlotEitherWay) {
    struct Case {
        const char* name;
        std::vector<Busy> busy;
        DateTime from;
        Direction way;
        DateTime result;
    };
    const Case cases[] = {
        {"a step right", {}, At(kMon, 9), Direction::kRight, At(kMon, 9, 30)},
        {"right past the raster", {}, At(kMon, 20), Direction::kRight, At(kMon + 1, 9)},
        {"a step left", {}, At(kMon, 10), Direction::kLeft, At(kMon, 9, 30)},
        {"left before the raster", {}, At(kMon + 1, 9), Direction::kLeft, At(kMon, 20)},
        {"touching ranges skipped together", {{10, 11}, {11, 12}}, At(kMon, 9), Direction::kRight, At(kMon, 12)},
        {"a gap as long as the item", {{10, 11}, {12, 13}}, At(kMon, 9), Direction::kRight, At(kMon, 11)},
        {"left into a gap", {{10, 11}, {12, 13}}, At(kMon, 13), Direction::kLeft, At(kMon, 11)},
        {"left before a chain", {{10, 11}, {11, 12}}, At(kMon, 12), Direction::kLeft, At(kMon, 9)},
        {"right over a range that ends the day", {{18, 21}}, At(kMon, 17), Direction::kRight, At(kMon + 1, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_.Clear();
        const TwBusyRangeList& ranges = List(c.busy);
        EXPECT_EQ(Text(axis_.FindFreeSlot(ranges, c.from, kHour, kStep, c.way)), Text(c.result));
    }
}

// With eight steps of three hours the raster has no night, and 30 hours from Monday 0:00 end on
// Tuesday at 6:00. From Friday the same length would reach into Saturday, which is no work day. In
// the default raster 20:00 plus 14 hours ends at 10:00, inside the next day's raster, but the
// night between rules it out.
TEST_F(TwBusyViewSearchTest, LongItemsSpanOnlyConsecutiveWorkDaysOfAWholeDayRaster) {
    axis_.options.WeekDays = 31;
    axis_.options.StartTime = Time(0, 0);
    axis_.options.DeltaTime = Time(3, 0);
    axis_.options.DeltaTimeCount = 8;
    const TwDuration thirtyHours = 30 * 3600;
    EXPECT_TRUE(axis_.IsCandidateInWorkTime(At(kMon, 0), thirtyHours));
    EXPECT_FALSE(axis_.IsCandidateInWorkTime(At(Date(2024, 1, 5), 0), thirtyHours));
    // With the default raster an item never spans a night.
    axis_.options = TwBusyWindowOptions();
    EXPECT_FALSE(axis_.IsCandidateInWorkTime(At(kMon, 20), 14 * 3600));
    EXPECT_TRUE(axis_.IsCandidateInWorkTime(At(kMon, 20), kHour));
}

// A start outside the shown days is the search's way to say that the period has no further free
// slot. The caller tells this by comparing the dates, so the result must lie strictly beyond the
// first or last work day even with an empty list.
TEST_F(TwBusyViewSearchTest, RightSearchLeavesThePeriodAfterItsLastFreeSlot) {
    const DateTime last = At(axis_.LastShownWorkDay(), 20);
    const DateTime found = axis_.FindFreeSlot(list_, last, kHour, kStep, Direction::kRight);
    EXPECT_GT(found.GetDate(), axis_.LastShownWorkDay());
    const DateTime back = axis_.FindFreeSlot(list_, At(kMon, 9), kHour, kStep, Direction::kLeft);
    EXPECT_LT(back.GetDate(), axis_.FirstShownWorkDay());
}

// A left search pushed before the first shown work day stops there: the
// ranges of the shown days before it (a Monday off work) are not weighed,
// the search goes on over the previous period's ranges once they are read.
TEST_F(TwBusyViewSearchTest, ALeftSearchStopsWhereItRunsIntoThePreviousPeriod) {
    axis_ = MakeAxis(0x7E);  // Tuesday to Sunday
    ASSERT_EQ(axis_.FirstShownWorkDay(), kMon + 1);
    const Date tuesday = kMon + 1;
    List({{9, 21}});           // Monday, shown but no work day
    List({{9, 21}}, tuesday);  // the first work day is busy
    // From 12:00 the search is pushed to the start of Tuesday's range at 9:00 and from there to
    // the last hour of Monday's raster. Monday is busy from 9:00 to 21:00, so a result of 20:00
    // proves that its range was not looked at.
    const DateTime found = axis_.FindFreeSlot(list_, At(tuesday, 12), kHour, kStep, Direction::kLeft);
    EXPECT_EQ(Text(found), Text(At(kMon, 20)));
    // The whole item has to end before the first work day, not just start before it.
    EXPECT_LT(AddDurationToDateTime(found, kHour).GetDate(), axis_.FirstShownWorkDay());
}

// Ranges are half open here: one that ends at 10:00 and one that starts at 10:00 do not collide.
// The same start or a part of the range does.
TEST_F(TwBusyViewSearchTest, RangeFreeTestIgnoresTouchingButNotSharedStarts) {
    const TwBusyRangeList& ranges = List({{10, 11}});
    EXPECT_TRUE(TwBusyViewAxis::IsRangeFree(ranges, At(kMon, 9), At(kMon, 10)));
    EXPECT_TRUE(TwBusyViewAxis::IsRangeFree(ranges, At(kMon, 11), At(kMon, 12)));
    EXPECT_FALSE(TwBusyViewAxis::IsRangeFree(ranges, At(kMon, 10), At(kMon, 11)));
    EXPECT_FALSE(TwBusyViewAxis::IsRangeFree(ranges, At(kMon, 10, 30), At(kMon, 10, 45)));
}

// The order is by start, then by end: the 9:00 range comes first although it ends last. The same
// range may be in the list twice, and each Remove takes one entry, so it succeeds twice for a and
// then reports false.
TEST(TwBusyRangeListTest, EqualStartsPutTheEarlierEndFirstAndRemoveTakesTheLast) {
    TwBusyRange a, b, c;
    a.StartDate = b.StartDate = At(kMon, 10);
    a.EndDate = At(kMon, 12);
    b.EndDate = At(kMon, 11);
    c.StartDate = At(kMon, 9);
    c.EndDate = At(kMon, 13);
    TwBusyRangeList list;
    list.InsertSorted(&a);
    list.InsertSorted(&b);
    list.InsertSorted(&c);
    list.InsertSorted(&a);
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(list[1], &b);
    EXPECT_EQ(list[2], &a);
    EXPECT_EQ(list[3], &a);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[2], &a);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_FALSE(list.Remove(&a));
    EXPECT_EQ(list.Count(), 2u);
}

// The ranges go in out of order and come out by start. At the end the index stays at the count,
// and a further Next neither moves it nor reads past the list. DeleteRange takes an index and a
// count and cuts the count to the entries there are. The iterator was made before the deletions
// and still sees the emptied list, so it reads the list itself and not a copy.
TEST(TwBusyRangeListTest, TheIteratorWalksToTheEndAndDeleteRangeTakesOutSlots) {
    TwBusyRange a, b, c;
    a.StartDate = At(kMon, 9);
    a.EndDate = At(kMon, 10);
    b.StartDate = At(kMon, 10);
    b.EndDate = At(kMon, 11);
    c.StartDate = At(kMon, 11);
    c.EndDate = At(kMon, 12);
    TwBusyRangeList list;
    for (const TwBusyRange* r : {&c, &a, &b}) list.InsertSorted(r);
    TwBusyRangeIterator it(list);
    EXPECT_EQ(it.First(), &a);
    EXPECT_EQ(it.Next(), &b);
    EXPECT_EQ(it.Next(), &c);
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.GetIndex(), 3u);
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.GetIndex(), 3u);

    list.DeleteRange(1, 0);  // nothing
    EXPECT_EQ(list.Count(), 3u);
    list.DeleteRange(1, 5);  // as far as there are entries
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(b.GetStart(), At(kMon, 10));  // the ranges themselves stay
    list.DeleteRange(0, 1);
    EXPECT_EQ(it.First(), nullptr);
}

}  // namespace
