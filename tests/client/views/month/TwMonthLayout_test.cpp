// The month view's layout in its view (Monday first): switching between the
// single month and the weeks of the multi-week kind, the options written
// back on the way, the title editor's parts and the row titles of the
// first cells at every width.
#include "client/views/month/TwMonthLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include "client/options/TwMonthViewOptions.h"
#include "platform/gui/international.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "tests/client/views/month/month_view_support.h"

namespace {

using month_view_test::DateList;
using month_view_test::MonthViewTest;
using month_view_test::RowStarts;
using tools::Date;

std::vector<uint32_t> StoredWeeks(const TwMonthViewOptions& options) {
    std::vector<uint32_t> out;
    for (uint16_t i = 0; i < options.DateList.Count(); ++i) out.push_back(options.DateList.At(i)->Date);
    return out;
}

TEST_F(MonthViewTest, TheModeTurnsTheLayoutBetweenMonthAndWeeks) {
    UseOptions({20210104}).WeekDays = 0x1F;  // Monday to Friday
    TwMonthView& view = Start(2, DateList({20210210}));
    ASSERT_EQ(view.layout.cellsPerRow, 7);
    component_->SetViewMode(4, true);
    EXPECT_EQ(store_, 4);
    EXPECT_EQ(view.layout.viewKind, 4);
    EXPECT_EQ(view.layout.cellsPerRow, 5);  // the work week of the options
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210201, 20210208, 20210215, 20210222}));
    EXPECT_EQ(view.layout.GetLastShownDate(), Date(20210226));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));

    view.GotoDate(Date(20210505));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210503, 20210510, 20210517, 20210524}));
    // Back to the month: the weeks are kept for the next multi-week view.
    component_->SetViewMode(2, true);
    EXPECT_EQ(view.layout.viewKind, 2);
    EXPECT_EQ(view.layout.cellsPerRow, 7);
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210426));
    EXPECT_EQ(view.layout.rowCount, 6);
    EXPECT_EQ(StoredWeeks(style_.MonthViewOptionsMultiWeek),
              (std::vector<uint32_t>{20210503, 20210510, 20210517, 20210524}));
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210505));
}

TEST_F(MonthViewTest, WithoutOptionsTheWeeksStillGoToTheDate) {
    TwMonthView& view = Start(4, DateList({20210104}), false);
    ASSERT_EQ(view.viewOptions, nullptr);
    view.GotoDate(Date(20210317));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210315}));
}

TEST_F(MonthViewTest, TheTitleEditorWaitsHiddenInTheViewWindow) {
    TwMonthView& view = Start(2, DateList({20210210}));
    const gui::Window editor = view.layout.titleEditWindow.GetWindow();
    EXPECT_EQ(editor.GetParent(), view.GetWindow());
    EXPECT_EQ(editor.GetStyle(), TwMonthTitleEditWindow::kStyle);
    EXPECT_FALSE(editor.IsVisible());
    EXPECT_EQ(view.layout.titleEditWindow.titleEditView, view.layout.titleEditView.get());
    EXPECT_EQ(view.layout.titleEditEngine->GetDefaultFont(), view.GetWindow().GetFont());
    EXPECT_EQ(view.layout.textMeasureEngine->GetDefaultFont(), view.GetWindow().GetFont());
    EXPECT_EQ(view.layout.clickTimer.GetTimeout(), TwMonthEditLayout::kDoubleClickTime + 1);
    // Header and lines follow one line of the cell font.
    const int32_t line = view.layout.GetTextHeight();
    ASSERT_GT(line, 0);
    EXPECT_EQ(view.layout.headerHeight, line + 4);
    EXPECT_EQ(view.layout.lineHeight, line + 4);
    EXPECT_EQ(view.layout.quarterLine, (line + 4) / 4);
    EXPECT_EQ(view.layout.linePitch, line + 6);
    EXPECT_EQ(view.layout.weekLabel, "Week ");
}

// The form of each row title at a view width: 3 long month name and week,
// 2 short name and week, 1 short name alone, 0 the day alone.
std::vector<int> RowTitleForms(TwMonthView& view, int32_t width) {
    const gui::International international = gui::Settings::GetInternational();
    view.GetWindow().SetPosSize(0, 0, width, 400);
    view.OnResize();
    std::vector<int> forms;
    for (const auto& cell : view.layout.dayCells) {
        if (!cell->isRowStart) continue;
        const std::string day = std::to_string(cell->date.GetDay());
        const std::string month = international.GetMonthName(cell->date.GetMonth(), true);
        const std::string shortMonth = international.GetMonthName(cell->date.GetMonth(), false);
        int form = 0;
        if (cell->dayText == month + " " + day) form = 3;
        else if (cell->dayText == shortMonth + " " + day) form = cell->weekText.empty() ? 1 : 2;
        else EXPECT_EQ(cell->dayText, day);
        if (form >= 2) {
            EXPECT_EQ(cell->weekText.rfind("Week ", 0), 0u);
        } else {
            EXPECT_EQ(cell->weekText, "");
        }
        forms.push_back(form);
    }
    return forms;
}

class FixedClock final : public tools::Clock {
public:
    explicit FixedClock(uint32_t date) : now_(Date(date), tools::Time(10, 0)) {}
    tools::DateTime Now() const override { return now_; }
    tools::DateTime NowUtc() const override { return now_; }

private:
    tools::DateTime now_;
};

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

TEST_F(MonthViewTest, ARowStartingTodayMeasuresEveryTitleBold) {
    TwMonthView& view = Start(2, DateList({20210210}));
    std::vector<int> plain;
    for (int32_t width = 1600; width >= 120; width -= 8) plain.push_back(RowTitleForms(view, width).front());
    const FixedClock today(20210215);
    tools::SetClock(&today);
    std::vector<int> bold;
    for (int32_t width = 1600; width >= 120; width -= 8) bold.push_back(RowTitleForms(view, width).front());
    tools::ResetClock();
    ASSERT_EQ(bold.size(), plain.size());
    bool narrower = false;
    for (size_t i = 0; i < bold.size(); ++i) {
        EXPECT_LE(bold[i], plain[i]);
        narrower = narrower || bold[i] < plain[i];
    }
    EXPECT_TRUE(narrower);
}

TEST_F(MonthViewTest, MarkStripsAndFreedLines) {
    TwMonthView& view = Start(2, DateList({20210210}));
    TwMonthLayout& layout = view.layout;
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
        EXPECT_EQ(layout.GetMarkRect(c.rect), c.strip);
    }
    EXPECT_TRUE(layout.IsInHeader({5, layout.headerHeight - 1}));
    EXPECT_FALSE(layout.IsInHeader({5, layout.headerHeight}));

    for (const auto& cell : layout.dayCells) cell->MarkLineUsed(2);
    layout.FreeLineInRange(2, Date(20210203), Date(20210205));
    for (const auto& cell : layout.dayCells) {
        const bool freed = !(cell->date < Date(20210203)) && !(Date(20210205) < cell->date);
        EXPECT_EQ(cell->usedLines[2], !freed) << cell->date.GetDate();
    }
    layout.ClearUsedLines();
    for (const auto& cell : layout.dayCells) EXPECT_TRUE(cell->usedLines.empty());
}

TEST_F(MonthViewTest, ChangedOptionsLayTheViewOutAnew) {
    TwEventViewOptions& options = UseOptions();
    options.CompressWeekendVertically = 1;
    TwMonthView& view = Start(2, DateList({20210210}));
    ASSERT_EQ(view.layout.columnCount, 6);
    options.CompressWeekendVertically = 0;
    options.CompressWeekendHorizontally = 1;
    options.ShowEndTimes = 0;
    view.layout.ReadOptions();
    EXPECT_EQ(view.layout.compressHorizontally, 1);
    EXPECT_EQ(view.layout.columnCount, 7);
    EXPECT_EQ(view.layout.showEndTimes, 0);
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));
    // Its end writes the flags back.
    options.CompressWeekendHorizontally = 0;
    component_->SetViewModeValue(0);
    component_->BuildView(DateList({20210210}), true);
    Drain();
    EXPECT_EQ(options.CompressWeekendHorizontally, 1);
    EXPECT_EQ(options.ShowEndTimes, 0);
}

TEST_F(MonthViewTest, RowTitlesCountWeeksByTheViewsRule) {
    TwMonthView& view = Start(2, DateList({20210110}));  // January 2021 from December 28
    view.GetWindow().SetPosSize(0, 0, 1600, 400);
    view.OnResize();
    const TwMonthDayCell& second = *view.layout.dayCells[static_cast<size_t>(view.layout.cellsPerRow)];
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
        view.RefreshRowTitles();
        EXPECT_EQ(second.weekText, c.weekText);
    }
}

// ---- painting ----

class MonthPaintTest : public MonthViewTest {
protected:
    // February 2026 from Monday, January 26, the weekend stacked.
    TwMonthView& StartFebruary(int32_t height = 400) {
        TwMonthView& view = Start(2, DateList({20260215}));
        view.GetWindow().SetPosSize(0, 0, 700, height);
        view.OnResize();
        colors_ = TwMonthLayout::GetStyleColors();
        return view;
    }
    gui::Image Paint(TwMonthView& view, const gui::Rect& area) {
        gui::Image image(view.GetWindow().GetOutputSize());
        gui::OutputDevice device(image);
        view.OnPaint(device, area);
        return image;
    }
    static gui::Rect Whole() { return {0, 0, 699, 399}; }
    const TwMonthDayCell& Cell(const TwMonthView& view, uint32_t date) {
        const TwMonthDayCell* cell = view.layout.GetCellOfDate(Date(date));
        EXPECT_NE(cell, nullptr) << date;
        return *cell;
    }
    gui::Color GetDateColor(const TwMonthDayCell& cell) const {
        return TwMonthLayout::GetDateColor(cell.date, colors_);
    }
    static gui::Point Middle(const gui::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    TwMonthLayout::Colors colors_;
};

TEST_F(MonthPaintTest, MonthsAlternateTheirShadeAcrossTheRowBreak) {
    TwMonthView& view = StartFebruary();
    ASSERT_NE(colors_.light, colors_.face);
    ASSERT_EQ(view.layout.compressVertically, 1);
    view.layout.cursorShown = 0;
    for (const auto& cell : view.layout.dayCells) cell->isSelected = 0;
    const gui::Image image = Paint(view, Whole());
    struct Case {
        uint32_t date;
        gui::Color color;
    } const cases[] = {{20260126, colors_.light}, {20260131, colors_.light}, {20260201, colors_.face},
                       {20260202, colors_.face}, {20260301, colors_.light}};
    for (const Case& c : cases) {
        const TwMonthDayCell& cell = Cell(view, c.date);
        const gui::Rect body = view.layout.GetBodyRect(cell.rect);
        EXPECT_EQ(image.GetPixel(Middle(body)), c.color) << c.date;
        // The title bar's left part, away from its texts.
        const gui::Rect title = view.layout.GetTitleRect(cell.rect);
        if (!cell.isRowStart) {
            EXPECT_EQ(image.GetPixel({title.left + 2, title.top + 2}), c.color) << c.date;
        }
        // Framed dark.
        EXPECT_EQ(image.GetPixel({body.left, Middle(body).y}), colors_.dark) << c.date;
    }
}

TEST_F(MonthPaintTest, ASelectedTitleBarTakesTheFocusedOrUnfocusedHighlight) {
    TwMonthView& view = StartFebruary();
    ASSERT_NE(colors_.selection, colors_.inactiveSelection);
    TwMonthDayCell& cell = *view.layout.GetCellOfDate(Date(20260211));
    ASSERT_FALSE(cell.isRowStart);
    view.layout.cursorShown = 0;
    for (const auto& c : view.layout.dayCells) c->isSelected = 0;
    cell.isSelected = 1;
    const gui::Rect title = view.layout.GetTitleRect(cell.rect);
    for (uint8_t focus : {1, 0}) {
        view.layout.hasFocus = focus;
        const gui::Image image = Paint(view, Whole());
        const gui::Color fill = focus ? colors_.selection : colors_.inactiveSelection;
        EXPECT_EQ(image.GetPixel({title.left + 2, title.top + 2}), fill);
        // Its frame: dark above and at the sides, the date colour inside.
        EXPECT_EQ(image.GetPixel({title.left + 2, title.top}), colors_.dark);
        EXPECT_EQ(image.GetPixel({title.left + 1, title.top + 2}), GetDateColor(cell));
    }
}

int32_t Distance(gui::Color a, gui::Color b) {
    int32_t sum = 0;
    for (int shift : {0, 8, 16})
        sum += std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF));
    return sum;
}

// The pixel of the title's text strip farthest from its fill: the core of a
// stroke of the day's number (smoothed edges lie nearer the fill).
gui::Color FarthestFrom(const gui::Image& image, const gui::Rect& strip, gui::Color fill) {
    gui::Color best = fill;
    for (int32_t y = strip.top; y <= strip.bottom; ++y)
        for (int32_t x = strip.left; x <= strip.right; ++x) {
            const gui::Color c = image.GetPixel({x, y});
            if (Distance(c, fill) > Distance(best, fill)) best = c;
        }
    return best;
}

TEST_F(MonthPaintTest, TitleTextsAreLightOnASelectedBarAndDarkOnAPlainOne) {
    TwMonthView& view = StartFebruary();
    TwMonthDayCell& cell = *view.layout.GetCellOfDate(Date(20260211));
    ASSERT_FALSE(cell.isRowStart);
    ASSERT_FALSE(cell.dayText.empty());
    view.layout.cursorShown = 0;
    const gui::Rect title = view.layout.GetTitleRect(cell.rect);
    const gui::Rect strip{title.left + 3, title.top + 2, title.right - 3, title.bottom - 2};
    struct Case {
        uint8_t selected, focus;
        gui::Color fill, text;
    } const cases[] = {{1, 1, colors_.selection, colors_.light},
                       {1, 0, colors_.inactiveSelection, colors_.light},
                       {0, 1, GetDateColor(cell), colors_.dark}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.selected} << int{c.focus});
        for (const auto& other : view.layout.dayCells) other->isSelected = 0;
        cell.isSelected = c.selected;
        view.layout.hasFocus = c.focus;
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
    TwMonthLayout& layout = view.layout;
    ASSERT_FALSE(layout.image263.IsEmpty());
    ASSERT_FALSE(layout.image264.IsEmpty());
    const int32_t w = layout.image264.GetSize().width;
    layout.ClearUsedLines();
    TwEventPiece wide;
    wide.DayEvent = 1;
    wide.StartDate = Date(20260203);
    wide.EndDate = Date(20260204);
    wide.Rect = layout.GetDayEntryRect(wide);
    ASSERT_FALSE(wide.Rect.IsEmpty());
    const gui::Rect inner = layout.GetInnerRect(wide.Rect);
    ASSERT_GT(inner.GetWidth(), 2 * w);
    // Just wide enough inside for the two icons: too narrow for them.
    gui::Rect narrow = wide.Rect;
    narrow.right = narrow.left + (wide.Rect.GetWidth() - inner.GetWidth()) + 2 * w - 1;
    ASSERT_EQ(layout.GetInnerRect(narrow).GetWidth(), 2 * w);
    struct Case {
        const char* name;
        uint8_t reminders, recurring;
        gui::Rect rect;
        std::vector<std::pair<int32_t, const gui::Image*>> icons;  // x after the inner left
    } const cases[] = {
        {"reminder", 1, 0, wide.Rect, {{0, &layout.image264}}},
        {"recurring", 0, 1, wide.Rect, {{0, &layout.image263}}},
        {"both", 1, 1, wide.Rect, {{0, &layout.image264}, {w, &layout.image263}}},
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
        layout.PaintDayEntry(piece, device, Whole(), false, false, colors_);
        // The bar alone, with the expected icons drawn on it by hand.
        piece.HasReminders = 0;
        piece.IsRecurring = 0;
        gui::Image expected(view.GetWindow().GetOutputSize());
        gui::OutputDevice reference(expected);
        layout.PaintDayEntry(piece, reference, Whole(), false, false, colors_);
        for (const auto& [x, icon] : c.icons) reference.DrawImage({inner.left + x, inner.top + 1}, *icon);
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
    TwMonthLayout& layout = view.layout;
    layout.ClearUsedLines();
    TwEventPiece piece;
    piece.StartDate = piece.EndDate = Date(20260203);
    piece.StartTime = tools::Time(9, 0);
    piece.EndTime = tools::Time(10, 0);
    piece.Title = binding::UString(u"Sync");
    piece.Rect = layout.GetTimedEntryRect(piece);
    ASSERT_FALSE(piece.Rect.IsEmpty());
    const auto paint = [&](uint8_t flags) {
        piece.HasReminders = flags;
        piece.IsRecurring = flags;
        gui::Image image(view.GetWindow().GetOutputSize());
        gui::OutputDevice device(image);
        layout.PaintTimedEntry(piece, device, Whole(), false, false, colors_);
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
    const TwMonthLayout& layout = view.layout;
    const int32_t h = layout.headerHeight;
    const int32_t x0 = layout.columnX[0];
    const int32_t x1 = layout.columnX[1];
    const int32_t xn = layout.columnX[static_cast<size_t>(layout.columnCount)];
    const gui::Image image = Paint(view, Whole());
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
    EXPECT_EQ(dot.GetPixel({x0 + 5, 0}), 0xFFFFFFu);
    const TwMonthDayCell& cell = Cell(view, 20260202);
    EXPECT_EQ(dot.GetPixel(Middle(view.layout.GetBodyRect(cell.rect))), colors_.face);
}

TEST_F(MonthPaintTest, LongNamesGiveWayToShortOnesAndTheWeekendJoinsTwo) {
    TwMonthView& view = StartFebruary();
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    device.SetFont(view.layout.cellFont);
    const gui::International international = gui::Settings::GetInternational();
    const std::string longMonday = international.GetDayName(0, true);
    const std::string shortMonday = international.GetDayName(0, false);
    const int32_t fits = device.GetTextSize(longMonday).width;
    bool keepLong = true;
    EXPECT_EQ(TwMonthLayout::GetWeekdayName(keepLong, 0, fits, device), longMonday);
    EXPECT_TRUE(keepLong);
    EXPECT_EQ(TwMonthLayout::GetWeekdayName(keepLong, 0, fits - 1, device), shortMonday);
    EXPECT_FALSE(keepLong);
    // Once short, every later column stays short.
    EXPECT_EQ(TwMonthLayout::GetWeekdayName(keepLong, 0, 1000, device), shortMonday);

    const std::string joined = international.GetDayName(5, true) + "/" + international.GetDayName(6, true);
    const std::string joinedShort = international.GetDayName(5, false) + "/" + international.GetDayName(6, false);
    EXPECT_EQ(view.layout.GetWeekendName(5, 1000, device, true), joined);
    EXPECT_EQ(view.layout.GetWeekendName(5, device.GetTextSize(joined).width - 1, device, true), joinedShort);
}

// ---- entries ----

TEST_F(MonthPaintTest, DayEntriesTakeTheirLinesAndOpenAtHiddenEnds) {
    TwMonthView& view = StartFebruary();
    TwMonthLayout& layout = view.layout;
    layout.ClearUsedLines();
    const TwMonthDayCell& first = Cell(view, 20260126);
    const int32_t contentTop = first.rect.top + layout.headerHeight + 1;

    // The hidden beginning of an event is a piece of its own, never placed.
    TwEventPiece hidden;
    hidden.StartDate = Date(20260101);
    hidden.EndDate = Date(20260125);
    EXPECT_TRUE(layout.GetDayEntryRect(hidden).IsEmpty());

    TwEventPiece visible;
    visible.StartDate = Date(20260126);
    visible.EndDate = Date(20260128);
    visible.Lane = 1;
    const gui::Rect r = layout.GetDayEntryRect(visible);
    EXPECT_EQ(r.left, first.rect.left + layout.barInset);
    EXPECT_EQ(r.right, Cell(view, 20260128).rect.right - layout.barInset);
    EXPECT_EQ(r.top, contentTop + layout.linePitch + 1);
    EXPECT_EQ(r.bottom, r.top + layout.lineHeight);
    for (uint32_t date : {20260126u, 20260127u, 20260128u}) EXPECT_EQ(Cell(view, date).GetLastUsedLine(), 1) << date;
    EXPECT_EQ(Cell(view, 20260129).GetLastUsedLine(), 0xFFFF);

    // One ending after the last shown date reaches to the last cell.
    TwEventPiece open;
    open.StartDate = Date(20260223);
    open.EndDate = Date(20260401);
    const gui::Rect last = layout.GetDayEntryRect(open);
    EXPECT_EQ(last.right, layout.GetCellOfDate(layout.GetLastShownDate())->rect.right - layout.barInset);

    // In a full cell, lines below the content get nothing.
    TwEventPiece low = visible;
    low.Lane = 200;
    EXPECT_TRUE(layout.GetDayEntryRect(low).IsEmpty());
    TwEventPiece timed;
    timed.StartDate = Date(20260127);
    for (int i = 0; i < 200; ++i) (void)layout.GetTimedEntryRect(timed);
    EXPECT_TRUE(layout.GetTimedEntryRect(timed).IsEmpty());
}

TEST_F(MonthPaintTest, TimedEntriesTakeTheFirstFreeLineOfTheirCell) {
    TwMonthView& view = StartFebruary();
    TwMonthLayout& layout = view.layout;
    layout.ClearUsedLines();
    TwMonthDayCell& cell = *layout.GetCellOfDate(Date(20260211));
    cell.MarkLineUsed(0);
    TwEventPiece piece;
    piece.StartDate = Date(20260211);
    const gui::Rect r = layout.GetTimedEntryRect(piece);
    EXPECT_EQ(piece.Lane, 1);
    EXPECT_EQ(r, (gui::Rect{cell.rect.left + 1, cell.rect.top + layout.headerHeight + 2 + layout.linePitch,
                            cell.rect.right - 1,
                            cell.rect.top + layout.headerHeight + 2 + layout.linePitch + layout.lineHeight}));
    piece.StartDate = Date(20260401);
    EXPECT_TRUE(layout.GetTimedEntryRect(piece).IsEmpty());
    EXPECT_EQ(layout.GetInnerRect({0, 0, 3, 3}), (gui::Rect{-10, -10, -10, -10}));
    EXPECT_EQ(layout.GetInnerRect({0, 0, 4, 4}), (gui::Rect{2, 2, 2, 2}));
}

TEST_F(MonthPaintTest, BarsOpenWhereTheyContinueAndStepAtTheStackedWeekend) {
    // Rows low enough for a bar to reach over Saturday's half.
    TwMonthView& view = StartFebruary(330);
    TwMonthLayout& layout = view.layout;
    ASSERT_EQ(layout.compressVertically, 1);
    layout.ClearUsedLines();
    gui::Image image(view.GetWindow().GetOutputSize());
    gui::OutputDevice device(image);
    view.OnPaint(device, Whole());

    // Thursday to Sunday: the bar ends with Saturday's half.
    TwEventPiece weekend;
    weekend.DayEvent = 1;
    weekend.StartDate = Date(20260212);
    weekend.EndDate = Date(20260215);
    weekend.Title = binding::UString(u"x");
    weekend.Rect = layout.GetDayEntryRect(weekend);
    const int32_t xr = layout.columnX[static_cast<size_t>(layout.columnCount) - 1] - 1;
    const int32_t y = layout.GetContentBottom(layout.rowMiddles[2]);
    ASSERT_LT(weekend.Rect.top, y);
    ASSERT_GT(weekend.Rect.bottom - 1, y);
    // A bar continued from a hidden piece before it.
    TwEventPiece before;
    TwEventPiece continued;
    continued.DayEvent = 1;
    continued.StartDate = Date(20260216);
    continued.EndDate = Date(20260217);
    continued.Previous = &before;
    continued.Rect = layout.GetDayEntryRect(continued);
    // Under the weekend's dividing line, before the bar.
    const gui::Color divider = image.GetPixel({xr + 5, y + 1});
    layout.PaintDayEntry(weekend, device, Whole(), false, false, colors_);
    layout.PaintDayEntry(continued, device, Whole(), false, false, colors_);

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

TEST(TwMonthLayoutTimed, NarrowEntriesDropTheirTimesFirstTheEndOne) {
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
        const TwMonthLayout::TimedColumns plan = TwMonthLayout::PlanTimedColumns(c.w, c.t1, c.t2, c.showEnd, 4);
        EXPECT_EQ(plan.start, c.start) << c.w;
        EXPECT_EQ(plan.end, c.end) << c.w;
        EXPECT_EQ(plan.titleStart, c.title) << c.w;
    }
}

TEST(TwMonthLayoutTimed, ContinuedEntriesShowArrowsForTheirTimes) {
    TwEventPiece before;
    TwEventPiece piece;
    TwEventPiece after;
    piece.StartDate = piece.EndDate = Date(20260211);
    piece.StartTime = tools::Time(9, 0);
    piece.EndTime = tools::Time(10, 30);
    const std::string start = TwMonthLayout::GetStartColumnText(piece);
    EXPECT_NE(start, " << ");
    EXPECT_NE(start.find('9'), std::string::npos);
    EXPECT_NE(TwMonthLayout::GetEndColumnText(piece), " >>  ");
    piece.Previous = &before;
    piece.Next = &after;
    EXPECT_EQ(TwMonthLayout::GetStartColumnText(piece), " << ");
    EXPECT_EQ(TwMonthLayout::GetEndColumnText(piece), " >>  ");
}

TEST_F(MonthPaintTest, AHighlightedEntryNeverLooksSelected) {
    TwMonthView& view = StartFebruary();
    TwMonthLayout& layout = view.layout;
    layout.hasFocus = 1;
    view.SetActive(true, true);
    ASSERT_TRUE(view.IsActive());
    layout.ClearUsedLines();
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
        piece.Rect = layout.GetDayEntryRect(piece);
        ASSERT_FALSE(piece.Rect.IsEmpty());
        gui::Image image(view.GetWindow().GetOutputSize());
        gui::OutputDevice device(image);
        layout.PaintDayEntry(piece, device, Whole(), true, false, colors_);
        EXPECT_EQ(image.GetPixel({piece.Rect.left, piece.Rect.top}), c.edge);
        EXPECT_EQ(image.GetPixel({piece.Rect.left + layout.textMargin + 1, piece.Rect.bottom - layout.textMargin - 1}),
                  c.inside);
    }
    view.SetActive(false, true);
}

}  // namespace
