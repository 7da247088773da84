// The month view's painting in its view: the shade of each month, the
// title strips plain and selected, the weekday header, and the entries of
// the events with their icons, times, lines and open ends.
#include "client/views/month/TwMonthPainter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/international.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "tests/client/views/month/month_view_support.h"

namespace {

using month_view_test::DateList;
using month_view_test::MonthViewTest;
using tools::Date;

// Shared ground of the pixel tests: a month view is started and laid out, painted into an
// off-screen image, and single pixels are compared with the style colours. StartFebruary has to
// run first in a test, because it also fills colors_, which GetDateColor and the expected values
// read.
class MonthPaintTest : public MonthViewTest {
protected:
    // February 2026 from Monday, January 26, the weekend stacked.
    TwMonthView& StartFebruary(int32_t height = 400) {
        TwMonthView& view = Start(2, DateList({20260215}));
        view.GetWindow().SetPosSize(0, 0, 700, height);
        // The layout is recomputed by hand for the size just set, so that every rectangle a test
        // reads belongs to the 700 pixel wide window.
        view.OnResize();
        colors_ = TwMonthPainter::GetStyleColors();
        return view;
    }
    // Each call paints into a fresh image as large as the window, so nothing of an earlier paint
    // is left and two results can be compared. The area only tells the view what to repaint; it
    // does not shrink the image.
    gui::Image Paint(TwMonthView& view, const gui::Rect& area) {
        gui::Image image(view.GetWindow().GetOutputSize());
        gui::OutputDevice device(image);
        view.OnPaint(device, area);
        return image;
    }
    // Right and bottom belong to the rectangle, so 0 to 699 and 0 to 399 cover the default window
    // of 700 by 400 pixels.
    static gui::Rect Whole() { return {0, 0, 699, 399}; }
    const TwMonthDayCell& Cell(const TwMonthView& view, uint32_t date) {
        const TwMonthDayCell* cell = view.sheet.GetCellOfDate(Date(date));
        EXPECT_NE(cell, nullptr) << date;
        return *cell;
    }
    // The shade of the cell's month, which also shows in the title bar around a selection.
    gui::Color GetDateColor(const TwMonthDayCell& cell) const {
        return TwMonthPainter::GetDateColor(cell.date, colors_);
    }
    // Halves are cut off: edges 10 and 15 give 12. The result still lies inside the rectangle, as
    // both edges belong to it.
    static gui::Point Middle(const gui::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    TwMonthPainter::Colors colors_;
};

// The sheet runs from Monday, January 26 to Sunday, March 1. January 31 and February 1 share one
// stacked weekend, so the shade changes inside the first row, stays the same from February 1 to 2
// across the row break, and changes back in the last cell.
TEST_F(MonthPaintTest, MonthsAlternateTheirShadeAcrossTheRowBreak) {
    TwMonthView& view = StartFebruary();
    // With equal shades the comparisons below would pass without proving anything.
    ASSERT_NE(colors_.light, colors_.face);
    ASSERT_EQ(view.sheet.compressVertically, 1);
    // Cursor and selection would lay their own colours over the month shades, so both are off
    // before painting.
    view.sheet.cursorShown = 0;
    for (const auto& cell : view.sheet.dayCells) cell->isSelected = 0;
    const gui::Image image = Paint(view, Whole());
    struct Case {
        uint32_t date;
        gui::Color color;
    } const cases[] = {{20260126, colors_.light}, {20260131, colors_.light}, {20260201, colors_.face},
                       {20260202, colors_.face}, {20260301, colors_.light}};
    for (const Case& c : cases) {
        const TwMonthDayCell& cell = Cell(view, c.date);
        const gui::Rect body = view.sheet.GetBodyRect(cell.rect);
        EXPECT_EQ(image.GetPixel(Middle(body)), c.color) << c.date;
        // The title bar's left part, away from its texts.
        const gui::Rect title = view.sheet.GetTitleRect(cell.rect);
        // The first cell of a row carries month and week texts as well, which may reach the left
        // part of the bar. Here that leaves January 31, February 1 and March 1 to be checked.
        if (!cell.isRowStart) {
            EXPECT_EQ(image.GetPixel({title.left + 2, title.top + 2}), c.color) << c.date;
        }
        // Framed dark.
        EXPECT_EQ(image.GetPixel({body.left, Middle(body).y}), colors_.dark) << c.date;
    }
}

// The same single selected cell is painted twice, with only the sheet's focus flag changed in
// between, so a different fill can come from nothing but that flag.
TEST_F(MonthPaintTest, ASelectedTitleBarTakesTheFocusedOrUnfocusedHighlight) {
    TwMonthView& view = StartFebruary();
    ASSERT_NE(colors_.selection, colors_.inactiveSelection);
    TwMonthDayCell& cell = *view.sheet.GetCellOfDate(Date(20260211));
    ASSERT_FALSE(cell.isRowStart);
    view.sheet.cursorShown = 0;
    for (const auto& c : view.sheet.dayCells) c->isSelected = 0;
    cell.isSelected = 1;
    const gui::Rect title = view.sheet.GetTitleRect(cell.rect);
    // The flag is set on the sheet directly, so the test does not depend on the window really
    // getting the focus.
    for (uint8_t focus : {1, 0}) {
        view.sheet.hasFocus = focus;
        const gui::Image image = Paint(view, Whole());
        const gui::Color fill = focus ? colors_.selection : colors_.inactiveSelection;
        EXPECT_EQ(image.GetPixel({title.left + 2, title.top + 2}), fill);
        // Its frame: dark above and at the sides, the date colour inside.
        EXPECT_EQ(image.GetPixel({title.left + 2, title.top}), colors_.dark);
        // One pixel further in than the frame and one pixel before the fill: left + 1 still has
        // the month's shade, left + 2 already the highlight.
        EXPECT_EQ(image.GetPixel({title.left + 1, title.top + 2}), GetDateColor(cell));
    }
}

// Sums the differences of the three colour channels, from 0 for equal colours to 765 between black
// and white. For 0xFFFFFF and 0xC0C0C0 it is 3 * 63 = 189. The channels are made signed before
// subtracting, so the order of the two colours does not matter.
int32_t Distance(gui::Color a, gui::Color b) {
    int32_t sum = 0;
    for (int shift : {0, 8, 16})
        sum += std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF));
    return sum;
}

// The pixel of the title's text strip farthest from its fill: the core of a
// stroke of the day's number (smoothed edges lie nearer the fill).
gui::Color FarthestFrom(const gui::Image& image, const gui::Rect& strip, gui::Color fill) {
    // Starting from the fill means that a strip without any text returns the fill itself. Its
    // distance to the fill is then 0, and the caller's comparison fails as it should.
    gui::Color best = fill;
    for (int32_t y = strip.top; y <= strip.bottom; ++y)
        for (int32_t x = strip.left; x <= strip.right; ++x) {
            const gui::Color c = image.GetPixel({x, y});
            if (Distance(c, fill) > Distance(best, fill)) best = c;
        }
    return best;
}

// Font smoothing leaves few pixels in the pure text colour, so the test does not ask for an exact
// match but whether the strongest stroke pixel lies nearer to the text colour than to the fill.
TEST_F(MonthPaintTest, TitleTextsAreLightOnASelectedBarAndDarkOnAPlainOne) {
    TwMonthView& view = StartFebruary();
    TwMonthDayCell& cell = *view.sheet.GetCellOfDate(Date(20260211));
    ASSERT_FALSE(cell.isRowStart);
    ASSERT_FALSE(cell.dayText.empty());
    view.sheet.cursorShown = 0;
    const gui::Rect title = view.sheet.GetTitleRect(cell.rect);
    // The strip is drawn in from the bar's edges, because the dark frame and the month's shade
    // inside it would otherwise be taken for the farthest pixel.
    const gui::Rect strip{title.left + 3, title.top + 2, title.right - 3, title.bottom - 2};
    struct Case {
        uint8_t selected, focus;
        gui::Color fill, text;
    } const cases[] = {{1, 1, colors_.selection, colors_.light},
                       {1, 0, colors_.inactiveSelection, colors_.light},
                       {0, 1, GetDateColor(cell), colors_.dark}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.selected} << int{c.focus});
        // The tested cell is among these, so clearing has to come before its own flag is set.
        for (const auto& other : view.sheet.dayCells) other->isSelected = 0;
        cell.isSelected = c.selected;
        view.sheet.hasFocus = c.focus;
        const gui::Image image = Paint(view, Whole());
        EXPECT_EQ(image.GetPixel({title.left + 2, title.top + 2}), c.fill);
        const gui::Color stroke = FarthestFrom(image, strip, c.fill);
        EXPECT_LT(Distance(stroke, c.text), Distance(stroke, c.fill)) << std::hex << stroke;
    }
}

// Reminder and recurrence icons stand before the title, left to right, one
// icon wide each; none when they would fill the bar.
TEST_F(MonthPaintTest, DayEntryIconsStandBeforeTheTitle) {
    TwMonthView& view = StartFebruary();
    TwMonthSheet& sheet = view.sheet;
    ASSERT_FALSE(sheet.image263.IsEmpty());
    ASSERT_FALSE(sheet.image264.IsEmpty());
    // This width is also the step from the first icon to the second in the case with both.
    const int32_t w = sheet.image264.GetSize().width;
    sheet.ClearUsedLines();
    // The piece has no title. A text would move to make room for the icons and differ from the
    // bare bar, while here the icons are the only possible difference.
    TwEventPiece wide;
    wide.DayEvent = 1;
    wide.StartDate = Date(20260203);
    wide.EndDate = Date(20260204);
    wide.Rect = sheet.GetDayEntryRect(wide);
    ASSERT_FALSE(wide.Rect.IsEmpty());
    const gui::Rect inner = sheet.GetInnerRect(wide.Rect);
    ASSERT_GT(inner.GetWidth(), 2 * w);
    // Just wide enough inside for the two icons: too narrow for them.
    gui::Rect narrow = wide.Rect;
    // Both edges count, hence the - 1. If the inner rectangle is 4 pixels narrower than the bar
    // and w is 10, right becomes left + 23: a bar 24 wide with 20 inside, exactly two icons. That
    // is still too little, since the icons must leave something over.
    narrow.right = narrow.left + (wide.Rect.GetWidth() - inner.GetWidth()) + 2 * w - 1;
    ASSERT_EQ(sheet.GetInnerRect(narrow).GetWidth(), 2 * w);
    struct Case {
        const char* name;
        uint8_t reminders, recurring;
        gui::Rect rect;
        std::vector<std::pair<int32_t, const gui::Image*>> icons;  // x after the inner left
    } const cases[] = {
        {"reminder", 1, 0, wide.Rect, {{0, &sheet.image264}}},
        {"recurring", 0, 1, wide.Rect, {{0, &sheet.image263}}},
        {"both", 1, 1, wide.Rect, {{0, &sheet.image264}, {w, &sheet.image263}}},
        {"no room", 1, 1, narrow, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwEventPiece piece = wide;
        piece.Rect = c.rect;
        piece.HasReminders = c.reminders;
        piece.IsRecurring = c.recurring;
        gui::Image image(view.GetWindow().GetOutputSize());
        gui::OutputDevice device(image);
        view.painter.PaintDayEntry(piece, device, Whole(), false, false, colors_);
        // The bar alone, with the expected icons drawn on it by hand.
        piece.HasReminders = 0;
        piece.IsRecurring = 0;
        // The reference comes from the same painter with both flags cleared, so frame, fill and
        // clipping agree and only the icons' presence and position are tested.
        gui::Image expected(view.GetWindow().GetOutputSize());
        gui::OutputDevice reference(expected);
        view.painter.PaintDayEntry(piece, reference, Whole(), false, false, colors_);
        for (const auto& [x, icon] : c.icons) reference.DrawImage({inner.left + x, inner.top + 1}, *icon);
        // Counting first gives one failure with a number for each case instead of one for every
        // wrong pixel.
        int32_t differing = 0;
        for (int32_t y = c.rect.top; y <= c.rect.bottom; ++y)
            for (int32_t x = c.rect.left; x <= c.rect.right; ++x)
                if (image.GetPixel({x, y}) != expected.GetPixel({x, y})) ++differing;
        EXPECT_EQ(differing, 0);
    }
}

// Timed entries give their room to the times and the title: reminders and
// recurrence change none of their pixels.
TEST_F(MonthPaintTest, TimedEntriesShowNoIcons) {
    TwMonthView& view = StartFebruary();
    TwMonthSheet& sheet = view.sheet;
    sheet.ClearUsedLines();
    TwEventPiece piece;
    piece.StartDate = piece.EndDate = Date(20260203);
    piece.StartTime = tools::Time(9, 0);
    piece.EndTime = tools::Time(10, 0);
    piece.Title = binding::UString(u"Sync");
    // Asked for once, before both paints: each call takes a free line in the cell, so a second
    // call would move the entry and the images would differ for that reason alone.
    piece.Rect = sheet.GetTimedEntryRect(piece);
    ASSERT_FALSE(piece.Rect.IsEmpty());
    // Works on the captured piece itself, so both runs share rectangle, times and title and differ
    // only in the two flags.
    const auto paint = [&](uint8_t flags) {
        piece.HasReminders = flags;
        piece.IsRecurring = flags;
        gui::Image image(view.GetWindow().GetOutputSize());
        gui::OutputDevice device(image);
        view.painter.PaintTimedEntry(piece, device, Whole(), false, false, colors_);
        return image;
    };
    const gui::Image plain = paint(0);
    const gui::Image flagged = paint(1);
    int32_t differing = 0;
    for (int32_t y = piece.Rect.top; y <= piece.Rect.bottom; ++y)
        for (int32_t x = piece.Rect.left; x <= piece.Rect.right; ++x)
            if (plain.GetPixel({x, y}) != flagged.GetPixel({x, y})) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(MonthPaintTest, TheHeaderIsEngravedWithANotchBetweenColumns) {
    TwMonthView& view = StartFebruary();
    const TwMonthSheet& sheet = view.sheet;
    const int32_t h = sheet.headerHeight;
    const int32_t x0 = sheet.columnX[0];
    const int32_t x1 = sheet.columnX[1];
    // columnX holds one entry more than there are columns; the entry at columnCount is the right
    // border of the last one.
    const int32_t xn = sheet.columnX[static_cast<size_t>(sheet.columnCount)];
    const gui::Image image = Paint(view, Whole());
    // The points walk around the engraving: dark outer lines with a light line inside them at the
    // top, a shadow at the bottom and at the right. The notch is a shadow line at x1 with a light
    // line beside it. It covers 3 and h - 3, while at y = 2 the plain face still shows.
    struct Case {
        gui::Point at;
        gui::Color color;
    } const cases[] = {
        {{x0 + 5, 0}, colors_.dark},        {{x0 + 5, 1}, colors_.light},      {{x0 + 5, h - 1}, colors_.shadow},
        {{xn - 1, h / 2}, colors_.shadow},  {{x1, 3}, colors_.shadow},         {{x1 + 1, 3}, colors_.light},
        {{x1, h - 3}, colors_.shadow},      {{x1, 2}, colors_.face},           {{x0 + 1, h - 2}, colors_.light},
        {{x0, h / 2}, colors_.dark},        {{xn, h / 2}, colors_.dark},       {{x1 - 1, h - 2}, colors_.face},
    };
    for (const Case& c : cases) EXPECT_EQ(image.GetPixel(c.at), c.color) << c.at.x << "," << c.at.y;

    // A paint rectangle of one point paints no header, but still the cells.
    const gui::Image dot = Paint(view, {5, 5, 5, 5});
    // White is what the fresh image holds before anything is drawn, so this pixel was left alone.
    EXPECT_EQ(dot.GetPixel({x0 + 5, 0}), 0xFFFFFFu);
    const TwMonthDayCell& cell = Cell(view, 20260202);
    EXPECT_EQ(dot.GetPixel(Middle(view.sheet.GetBodyRect(cell.rect))), colors_.face);
}

// The flag passed to GetWeekdayName is both input and output: one name that does not fit turns it
// off, and it then holds for the calls that follow. This keeps a header from mixing long and short
// names.
TEST_F(MonthPaintTest, LongNamesGiveWayToShortOnesAndTheWeekendJoinsTwo) {
    TwMonthView& view = StartFebruary();
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    // The expected widths are measured on this device, so it needs the cell font before the first
    // measurement. The image behind it is tiny because nothing is drawn.
    device.SetFont(view.sheet.cellFont);
    const gui::International international = gui::Settings::GetInternational();
    const std::string longMonday = international.GetDayName(0, true);
    const std::string shortMonday = international.GetDayName(0, false);
    // The exact width of the long name is the border case: it still fits, while one pixel less
    // does not.
    const int32_t fits = device.GetTextSize(longMonday).width;
    bool keepLong = true;
    EXPECT_EQ(TwMonthPainter::GetWeekdayName(keepLong, 0, fits, device), longMonday);
    EXPECT_TRUE(keepLong);
    EXPECT_EQ(TwMonthPainter::GetWeekdayName(keepLong, 0, fits - 1, device), shortMonday);
    EXPECT_FALSE(keepLong);
    // Once short, every later column stays short.
    EXPECT_EQ(TwMonthPainter::GetWeekdayName(keepLong, 0, 1000, device), shortMonday);

    const std::string joined = international.GetDayName(5, true) + "/" + international.GetDayName(6, true);
    const std::string joinedShort = international.GetDayName(5, false) + "/" + international.GetDayName(6, false);
    EXPECT_EQ(view.painter.GetWeekendName(5, 1000, device, true), joined);
    // The joined name is measured as a whole, with its slash, and both halves turn short together.
    EXPECT_EQ(view.painter.GetWeekendName(5, device.GetTextSize(joined).width - 1, device, true), joinedShort);
}

// ---- entries ----

TEST_F(MonthPaintTest, DayEntriesTakeTheirLinesAndOpenAtHiddenEnds) {
    TwMonthView& view = StartFebruary();
    TwMonthSheet& sheet = view.sheet;
    sheet.ClearUsedLines();
    const TwMonthDayCell& first = Cell(view, 20260126);
    // The content starts one pixel below the cell's title strip, which is as high as the weekday
    // header.
    const int32_t contentTop = first.rect.top + sheet.headerHeight + 1;

    // The hidden beginning of an event is a piece of its own, never placed.
    TwEventPiece hidden;
    hidden.StartDate = Date(20260101);
    hidden.EndDate = Date(20260125);
    EXPECT_TRUE(sheet.GetDayEntryRect(hidden).IsEmpty());

    TwEventPiece visible;
    visible.StartDate = Date(20260126);
    visible.EndDate = Date(20260128);
    visible.Lane = 1;
    // The lane fixes the line. With a text height of 14, linePitch is 20 and lineHeight 18, so
    // lane 1 starts 21 pixels below the content top and ends 18 further down, leaving one free
    // pixel row before a bar in lane 2.
    const gui::Rect r = sheet.GetDayEntryRect(visible);
    EXPECT_EQ(r.left, first.rect.left + sheet.barInset);
    EXPECT_EQ(r.right, Cell(view, 20260128).rect.right - sheet.barInset);
    EXPECT_EQ(r.top, contentTop + sheet.linePitch + 1);
    EXPECT_EQ(r.bottom, r.top + sheet.lineHeight);
    for (uint32_t date : {20260126u, 20260127u, 20260128u}) EXPECT_EQ(Cell(view, date).GetLastUsedLine(), 1) << date;
    EXPECT_EQ(Cell(view, 20260129).GetLastUsedLine(), 0xFFFF);

    // One ending after the last shown date reaches to the last cell.
    TwEventPiece open;
    open.StartDate = Date(20260223);
    open.EndDate = Date(20260401);
    const gui::Rect last = sheet.GetDayEntryRect(open);
    EXPECT_EQ(last.right, sheet.GetCellOfDate(sheet.GetLastShownDate())->rect.right - sheet.barInset);

    // In a full cell, lines below the content get nothing.
    TwEventPiece low = visible;
    low.Lane = 200;
    EXPECT_TRUE(sheet.GetDayEntryRect(low).IsEmpty());
    TwEventPiece timed;
    timed.StartDate = Date(20260127);
    // Only the booking counts here, not the rectangles. Five rows share 400 pixels, so a cell is
    // lower than 80 pixels and runs out of lines long before 200 calls.
    for (int i = 0; i < 200; ++i) (void)sheet.GetTimedEntryRect(timed);
    EXPECT_TRUE(sheet.GetTimedEntryRect(timed).IsEmpty());
}

TEST_F(MonthPaintTest, TimedEntriesTakeTheFirstFreeLineOfTheirCell) {
    TwMonthView& view = StartFebruary();
    TwMonthSheet& sheet = view.sheet;
    sheet.ClearUsedLines();
    TwMonthDayCell& cell = *sheet.GetCellOfDate(Date(20260211));
    cell.MarkLineUsed(0);
    TwEventPiece piece;
    piece.StartDate = Date(20260211);
    const gui::Rect r = sheet.GetTimedEntryRect(piece);
    EXPECT_EQ(piece.Lane, 1);
    // The same height as a day entry in lane 1, as both kinds share the line grid, but this one
    // keeps a single pixel from the cell's sides instead of barInset.
    EXPECT_EQ(r, (gui::Rect{cell.rect.left + 1, cell.rect.top + sheet.headerHeight + 2 + sheet.linePitch,
                            cell.rect.right - 1,
                            cell.rect.top + sheet.headerHeight + 2 + sheet.linePitch + sheet.lineHeight}));
    piece.StartDate = Date(20260401);
    EXPECT_TRUE(sheet.GetTimedEntryRect(piece).IsEmpty());
    // Two pixels go off at every side. A square 4 pixels wide has nothing left and gives a
    // rectangle outside the sheet; one of 5 pixels keeps its middle pixel.
    EXPECT_EQ(sheet.GetInnerRect({0, 0, 3, 3}), (gui::Rect{-10, -10, -10, -10}));
    EXPECT_EQ(sheet.GetInnerRect({0, 0, 4, 4}), (gui::Rect{2, 2, 2, 2}));
}

TEST_F(MonthPaintTest, BarsOpenWhereTheyContinueAndStepAtTheStackedWeekend) {
    // Rows low enough for a bar to reach over Saturday's half.
    TwMonthView& view = StartFebruary(330);
    TwMonthSheet& sheet = view.sheet;
    ASSERT_EQ(sheet.compressVertically, 1);
    sheet.ClearUsedLines();
    gui::Image image(view.GetWindow().GetOutputSize());
    gui::OutputDevice device(image);
    // The sheet is painted into the same image first, because the entries go on top and some
    // points below check what must still show beside them.
    view.OnPaint(device, Whole());

    // Thursday to Sunday: the bar ends with Saturday's half.
    TwEventPiece weekend;
    weekend.DayEvent = 1;
    weekend.StartDate = Date(20260212);
    weekend.EndDate = Date(20260215);
    weekend.Title = binding::UString(u"x");
    weekend.Rect = sheet.GetDayEntryRect(weekend);
    // The last column holds the stacked weekend, and xr is the last pixel before it. Points beyond
    // xr lie in Saturday's or Sunday's half, points up to it in Friday's column.
    const int32_t xr = sheet.columnX[static_cast<size_t>(sheet.columnCount) - 1] - 1;
    // Row 2 is the week from February 9, and its middle is the line between Saturday and Sunday.
    // This y is where Saturday's content ends.
    const int32_t y = sheet.GetContentBottom(sheet.rowMiddles[2]);
    // The step only exists if the bar starts above this line and reaches below it, so a layout
    // that no longer does so stops the test here.
    ASSERT_LT(weekend.Rect.top, y);
    ASSERT_GT(weekend.Rect.bottom - 1, y);
    // A bar continued from a hidden piece before it.
    TwEventPiece before;
    TwEventPiece continued;
    continued.DayEvent = 1;
    continued.StartDate = Date(20260216);
    continued.EndDate = Date(20260217);
    // The link alone marks the piece as continued; the piece it points to stays empty, but must
    // live until the painting is done.
    continued.Previous = &before;
    continued.Rect = sheet.GetDayEntryRect(continued);
    // Under the weekend's dividing line, before the bar.
    const gui::Color divider = image.GetPixel({xr + 5, y + 1});
    // The divider pixel was read just before this, so it is the background from before any entry
    // was painted.
    view.painter.PaintDayEntry(weekend, device, Whole(), false, false, colors_);
    view.painter.PaintDayEntry(continued, device, Whole(), false, false, colors_);

    const TwMonthDayCell& sunday = Cell(view, 20260215);
    struct Case {
        gui::Point at;
        gui::Color color;
    } const cases[] = {
        {{weekend.Rect.left + 1, weekend.Rect.bottom - 1}, colors_.face},   // the bar
        {{weekend.Rect.left, weekend.Rect.bottom - 1}, colors_.dark},       // closed at the left
        {{xr + 5, y}, colors_.dark},                                        // the step line
        {{xr + 5, weekend.Rect.bottom - 1}, GetDateColor(sunday)},          // Sunday's half stays free
        {{xr + 5, y + 1}, divider},                                         // the clip ends above it
        {{xr, weekend.Rect.bottom - 1}, colors_.face},                      // below: up to xr
        {{weekend.Rect.right, weekend.Rect.top + 1}, colors_.dark},         // Saturday's part closed
        {{continued.Rect.left, continued.Rect.top + 3}, colors_.face},      // open at the left
        {{continued.Rect.right, continued.Rect.top + 3}, colors_.dark},
    };
    for (const Case& c : cases) EXPECT_EQ(image.GetPixel(c.at), c.color) << c.at.x << "," << c.at.y;
}

// The half width w / 2 + 1 has to exceed the start column's end t1 before a time is shown. For w =
// 58 it is 30, not more than 30, so no time; for 60 it is 31 and the start appears; for 200 it is
// 101, beyond t2 as well, and both fit. The title begins where the last shown column ends, or at
// the margin of 4 passed in.
TEST(TwMonthPainterTimed, NarrowEntriesDropTheirTimesFirstTheEndOne) {
    // w, t1, t2, end times -> start, end, title start
    struct Case {
        int32_t w, t1, t2;
        bool showEnd;
        bool start, end;
        int32_t title;
    } const cases[] = {
        {40, 30, 60, true, false, false, 4},    // narrow: no times, the title 4 pixels in
        {58, 30, 60, true, false, false, 4},    // w / 2 + 1 equal to t1 is not enough
        {60, 30, 60, true, true, false, 30},    // medium: the start time only
        {200, 30, 60, true, true, true, 60},    // wide: both
        {200, 30, 60, false, true, false, 30},  // end times off
    };
    for (const Case& c : cases) {
        const TwMonthPainter::TimedColumns plan = TwMonthPainter::PlanTimedColumns(c.w, c.t1, c.t2, c.showEnd, 4);
        EXPECT_EQ(plan.start, c.start) << c.w;
        EXPECT_EQ(plan.end, c.end) << c.w;
        EXPECT_EQ(plan.titleStart, c.title) << c.w;
    }
}

// The columns look only at whether a neighbouring piece is linked, so empty pieces will do as
// neighbours. With a link the arrow replaces the time, although the piece still has both times
// set.
TEST(TwMonthPainterTimed, ContinuedEntriesShowArrowsForTheirTimes) {
    TwEventPiece before;
    TwEventPiece piece;
    TwEventPiece after;
    piece.StartDate = piece.EndDate = Date(20260211);
    piece.StartTime = tools::Time(9, 0);
    piece.EndTime = tools::Time(10, 30);
    const std::string start = TwMonthPainter::GetStartColumnText(piece);
    EXPECT_NE(start, " << ");
    // The time's format depends on the locale, so only the hour's digit is looked for.
    EXPECT_NE(start.find('9'), std::string::npos);
    EXPECT_NE(TwMonthPainter::GetEndColumnText(piece), " >>  ");
    piece.Previous = &before;
    piece.Next = &after;
    EXPECT_EQ(TwMonthPainter::GetStartColumnText(piece), " << ");
    EXPECT_EQ(TwMonthPainter::GetEndColumnText(piece), " >>  ");
}

// Both passes ask for a selected entry in an active, focused view. The plain piece shows the
// selection colours, which proves that the setup would reveal them; the highlighted one must keep
// its shadow edge and face fill.
TEST_F(MonthPaintTest, AHighlightedEntryNeverLooksSelected) {
    TwMonthView& view = StartFebruary();
    TwMonthSheet& sheet = view.sheet;
    sheet.hasFocus = 1;
    view.SetActive(true, true);
    ASSERT_TRUE(view.IsActive());
    sheet.ClearUsedLines();
    struct Case {
        uint8_t highlighted;
        gui::Color edge, inside;
    } const cases[] = {{0, colors_.selection, colors_.light}, {1, colors_.shadow, colors_.face}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.highlighted});
        TwEventPiece piece;
        piece.DayEvent = 1;
        piece.StartDate = Date(20260203);
        piece.EndDate = Date(20260204);
        piece.Highlighted = c.highlighted;
        piece.Rect = sheet.GetDayEntryRect(piece);
        ASSERT_FALSE(piece.Rect.IsEmpty());
        gui::Image image(view.GetWindow().GetOutputSize());
        gui::OutputDevice device(image);
        // The first flag after the area asks for the selected look, and it is the same in both
        // passes.
        view.painter.PaintDayEntry(piece, device, Whole(), true, false, colors_);
        EXPECT_EQ(image.GetPixel({piece.Rect.left, piece.Rect.top}), c.edge);
        // Measured from the bottom left corner, inside the frame and the text margin, so that the
        // pixel shows the fill and not the edge.
        EXPECT_EQ(image.GetPixel({piece.Rect.left + sheet.textMargin + 1, piece.Rect.bottom - sheet.textMargin - 1}),
                  c.inside);
    }
    // Takes back the activation made above before the fixture is torn down.
    view.SetActive(false, true);
}

}  // namespace
