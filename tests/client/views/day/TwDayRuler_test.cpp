// The time ruler's label texts, the second zone's offset, the wrap at the
// grid's bottom and the label rectangles, on the week grid's ruler (x 0 to
// 40).
#include "client/views/day/TwDayRuler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// On the 12-hour clock the am or pm mark takes the place of the minutes at 0 and 12 only, and both
// hours read 12. Other hours carry no mark, so 11 and 23 give the same three texts. On the 24-hour
// clock the minute part is "00" for 0, 12 and 23 alike.
TEST(TwDayRulerTest, HourTextsInBothClocks) {
    struct Case {
        int32_t hour;
        bool clock24;
        const char* full;
        const char* hour_;
        const char* minute;
    };
    const Case cases[] = {
        {0, true, "0:00", "0", "00"},     {12, true, "12:00", "12", "00"}, {23, true, "23:00", "23", "00"},
        {0, false, "12 am", "12", "am"},  {12, false, "12 pm", "12", "pm"}, {13, false, "1:00", "1", "00"},
        {11, false, "11:00", "11", "00"}, {23, false, "11:00", "11", "00"},
    };
    for (const Case& c : cases) {
        const TwDayRuler::Texts t = TwDayRuler::HourTexts(c.hour, c.clock24);
        EXPECT_EQ(t.full, c.full) << c.hour << " " << c.clock24;
        EXPECT_EQ(t.hour, c.hour_) << c.hour << " " << c.clock24;
        EXPECT_EQ(t.minute, c.minute) << c.hour << " " << c.clock24;
    }
}

// The result must lie from 0 to 1439, whatever sign or size goes in. -300 + 1440 = 1140, which is
// 19:00; a full day folds to 0; 1560 - 1440 = 120. Adding one day is not enough for -3000: it
// takes three, -3000 + 4320 = 1320.
TEST(TwDayRulerTest, OffsetStaysWithinOneDay) {
    struct Case {
        int32_t minutes;
        int32_t normalised;
    };
    // -300: the second zone 5 hours ahead; its 0:00 at the own 19:00.
    const Case cases[] = {{-300, 1140}, {0, 0}, {120, 120}, {1440, 0}, {1560, 120}, {-1440 - 300, 1140}, {-3000, 1320}};
    for (const Case& c : cases) EXPECT_EQ(TwDayRuler::NormaliseOffset(c.minutes), c.normalised) << c.minutes;
}

// A y equal to the height stays at the bottom edge instead of jumping to 0, and only a larger one
// wraps: 920 - 912 = 8. A height of zero or less gives 0, so a caller may ask before the grid has
// a size.
TEST(TwDayRulerTest, WrapKeepsTheBottomAndSurvivesAnEmptyGrid) {
    EXPECT_EQ(TwDayRuler::Wrap(100, 912), 100);
    EXPECT_EQ(TwDayRuler::Wrap(912, 912), 912);
    EXPECT_EQ(TwDayRuler::Wrap(920, 912), 8);
    EXPECT_EQ(TwDayRuler::Wrap(50, 0), 0);
    EXPECT_EQ(TwDayRuler::Wrap(50, -4), 0);
}

// With one zone the label rectangle takes the ruler from x 2 to 37. Once the second zone is shown,
// the own zone keeps only the right half, from x 21 to 36. A top below the bottom gives kNone, not
// a rectangle turned upside down.
TEST(TwDayRulerTest, LabelRectOfTheOwnZoneAndClipping) {
    TwDayGrid grid;
    grid.columnX = {0, 40, 131};
    EXPECT_EQ(TwDayRuler::LabelRect(grid, 100, 400), (gui::Rect{2, 100, 37, 400}));
    grid.secondZoneShown = 1;
    EXPECT_EQ(TwDayRuler::LabelRect(grid, 100, 400), (gui::Rect{21, 100, 36, 400}));
    EXPECT_EQ(TwDayRuler::LabelRect(grid, 400, 100), TwDayRuler::kNone);

    // Clipping goes by the whole ruler, not by one zone's half: x 5 is kept although the second
    // zone is still shown here. The right side is cut to 39, just before the column at 40. The
    // next two rectangles lie below 400 and right of the ruler, so nothing is left of them.
    EXPECT_EQ(TwDayRuler::ClipToLabels({5, 50, 90, 500}, grid, 100, 400), (gui::Rect{5, 100, 39, 400}));
    EXPECT_EQ(TwDayRuler::ClipToLabels({5, 450, 90, 500}, grid, 100, 400), TwDayRuler::kNone);
    EXPECT_EQ(TwDayRuler::ClipToLabels({50, 150, 90, 200}, grid, 100, 400), TwDayRuler::kNone);
}

// A week grid with the given raster; the ruler runs from x 0 to 40.
void LayOut(TwDayGrid& grid, tools::Time step, bool secondZone) {
    std::vector<tools::Date> dates;
    for (int i = 0; i < 7; ++i) dates.push_back(tools::Date{20270111} + i);
    grid.SetShownDates(std::move(dates));
    grid.SetRasterStep(step);
    grid.SetMetrics(14, 20);
    grid.secondZoneShown = secondZone ? 1 : 0;
    // Layout runs last, after the dates, the raster step, the metrics and the zone flag are in
    // place.
    grid.Layout(21, 18, {700, 500}, {0, 0, 16, 0});
}

TEST(TwDayRulerTest, HourlyLabelsAreFullTextsOnOneRightEdge) {
    TwDayGrid grid;
    LayOut(grid, tools::Time(1, 0), false);
    ASSERT_EQ(grid.slotsPerHour, 1);
    const std::vector<TwDayRuler::Label> labels = TwDayRuler::Labels(grid, 0, 0, true, 30);
    ASSERT_EQ(labels.size(), 24u);
    int32_t l = 0;
    int32_t rt = 0;
    TwDayRuler::HalfSpan(grid, 0, l, rt);
    // Labels come in hour order, so the index is the hour.
    for (size_t i = 0; i < labels.size(); ++i) {
        const TwDayRuler::Label& label = labels[i];
        EXPECT_EQ(label.text, std::to_string(i) + ":00");
        EXPECT_TRUE(label.rightAligned);
        EXPECT_FALSE(label.hourFont);
        EXPECT_EQ(label.x, labels[0].x);
        // Row 0 lies above the first hour, so label i stands in row i + 1: 0:00 starts at rowY[1],
        // and 23:00 runs from rowY[24] to rowY[25].
        const int32_t j = static_cast<int32_t>(i) + 1;
        EXPECT_EQ(label.rect, (gui::Rect{l + 1, grid.rowY[j] + 1, rt - 2, grid.rowY[j + 1] - 2})) << i;
        EXPECT_EQ(label.textTop, grid.rowY[j] + grid.cellTextOffset.y);
    }
    // The labels are right-aligned, so x is where their text ends; it must not pass the right side
    // of their rectangles.
    EXPECT_LE(labels[0].x, rt - 2);
    EXPECT_EQ(TwDayRuler::Labels(grid, 0, 0, false, 30)[12].text, "12 pm");
}

TEST(TwDayRulerTest, QuarterHourLabelsSplitHourAndMinutes) {
    TwDayGrid grid;
    LayOut(grid, tools::Time(0, 15), false);
    ASSERT_EQ(grid.slotsPerHour, 4);
    const std::vector<TwDayRuler::Label> labels = TwDayRuler::Labels(grid, 0, 0, false, 30);
    // Two labels for each of the 24 hours, the minute part before the hour part: hour h has the
    // labels 2h and 2h + 1.
    ASSERT_EQ(labels.size(), 48u);
    int32_t l = 0;
    int32_t rt = 0;
    TwDayRuler::HalfSpan(grid, 0, l, rt);
    const int32_t g = grid.rulerDigitsWidth;
    ASSERT_GT(g, 0);
    // 1:00: the minute part, then the hour part in the hour font.
    const TwDayRuler::Label& minute = labels[2];
    const TwDayRuler::Label& hour = labels[3];
    EXPECT_EQ(minute.text, "00");
    EXPECT_EQ(minute.x, l + g + 1);
    EXPECT_FALSE(minute.rightAligned);
    EXPECT_EQ(minute.rect, (gui::Rect{l + g, grid.rowY[5] + 1, rt - 2, grid.rowY[6] - 1}));
    EXPECT_EQ(hour.text, "1");
    EXPECT_TRUE(hour.hourFont);
    EXPECT_TRUE(hour.rightAligned);
    EXPECT_EQ(hour.x, l + g - 2);
    // Hour 1 starts at row 1 + 4 = 5. Its minute part fills only that quarter row, while the hour
    // part in the larger span reaches over all four rows, up to rowY[9].
    EXPECT_EQ(hour.rect, (gui::Rect{l, grid.rowY[5] + 1, l + g - 1, grid.rowY[9] - 2}));
    EXPECT_EQ(labels[0].text, "am");
    EXPECT_EQ(labels[1].text, "12");
}

TEST(TwDayRulerTest, SecondZoneLabelsStartAtTheOffsetAndWrapAtTheBottom) {
    TwDayGrid grid;
    LayOut(grid, tools::Time(1, 0), true);
    // The distance by which a label moves up when it wraps at the bottom, used for the text
    // positions below.
    const int32_t m = grid.gridSize.height - 1;
    // The second zone 5 hours ahead: its 0:00 beside the own 19:00.
    const int32_t shift = grid.TimeToY(tools::Time(TwDayRuler::NormaliseOffset(-300) / 60, 0));
    std::vector<TwDayRuler::Label> labels = TwDayRuler::Labels(grid, 0, shift, true, 30);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0].text, "0:00");
    EXPECT_EQ(labels[0].textTop, grid.TimeToY(tools::Time(19, 0)) + grid.cellTextOffset.y);

    // Moved by half a row one label straddles the bottom: cut there, then
    // continued at the top with its text a grid height higher.
    labels = TwDayRuler::Labels(grid, 0, shift + grid.rowHeight / 2, true, 30);
    // 24 hours plus one more label for the hour that is cut in two.
    EXPECT_EQ(labels.size(), 25u);
    int straddling = 0;
    // The 24-hour texts differ from hour to hour, so two neighbours with the same text are the
    // halves of one label. The second zone's 4:00 stands beside the own 19 + 4 = 23:00; half a row
    // lower it crosses the grid's bottom.
    for (size_t i = 0; i + 1 < labels.size(); ++i) {
        if (labels[i].text != labels[i + 1].text) continue;
        ++straddling;
        EXPECT_EQ(labels[i].text, "4:00");
        EXPECT_EQ(labels[i].rect.bottom, grid.rowY[static_cast<size_t>(grid.rowCount)]);
        EXPECT_EQ(labels[i + 1].rect.top, grid.rowY[0]);
        EXPECT_EQ(labels[i + 1].textTop, labels[i].textTop - m);
    }
    EXPECT_EQ(straddling, 1);

    // A grid of no height has no labels.
    grid.gridSize.height = 0;
    EXPECT_TRUE(TwDayRuler::Labels(grid, 0, shift, true, 30).empty());
}

}  // namespace
