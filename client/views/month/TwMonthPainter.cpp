/*
 * Draws the month view onto an output device: the weekday header, each day cell's title strip and
 * body, and the event entries on top. All geometry comes from sheet_ and the pieces' own
 * rectangles; the drawing methods change neither, so what they show is only as current as the last
 * layout. Colours come in as a Colors value, which GetStyleColors fills from the system style.
 * Methods that set a clip, font or text colour hold a DeviceState, so each early return also gives
 * the device back as it was. Entries pass through the same stages: visibility tests, clip,
 * background, then texts.
 */
#include "client/views/month/TwMonthPainter.h"

#include <algorithm>
#include <vector>

#include "client/session/TwClientSession.h"
#include "client/views/common/DrawingTools.h"
#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/month/TwMonthSheet.h"
#include "client/views/month/TwMonthViewBase.h"
#include "platform/binding/ustring.h"
#include "platform/gui/image.h"
#include "platform/gui/international.h"
#include "platform/gui/region.h"
#include "platform/gui/settings.h"

using tools::Date;

namespace {

// A body rectangle equal to this one means the cell has no body to draw; PaintDayBody compares
// against it.
constexpr gui::Rect kOutside{-10, -10, -10, -10};

// Reads the device's colours, font and clip and sets them back at its end.
class DeviceState {
public:
    // The state is read once here, so the object has to be created before the first change to the
    // device. Objects may nest: PaintDayTitles holds one around the one each PaintDayTitle call
    // makes.
    explicit DeviceState(gui::OutputDevice& device)
        : device_(device),
          line_(device.GetLineColor()),
          fill_(device.GetFillColor()),
          text_(device.GetTextColor()),
          font_(device.GetFont()),
          clipped_(device.IsClipped()),
          clip_(device.GetClipRegion()) {}
    ~DeviceState() {
        device_.SetLineColor(line_);
        device_.SetFillColor(fill_);
        device_.SetTextColor(text_);
        device_.SetFont(font_);
        // A device that had no clip must get none back; setting the region read from it instead
        // could leave later drawing restricted.
        if (clipped_) device_.SetClipRegion(clip_);
        else device_.ClearClipRegion();
    }
    DeviceState(const DeviceState&) = delete;
    DeviceState& operator=(const DeviceState&) = delete;

private:
    gui::OutputDevice& device_;
    gui::Color line_;
    gui::Color fill_;
    gui::Color text_;
    gui::Font font_;
    bool clipped_;
    gui::Region clip_;
};

// Leaves the device's line colour changed, as FillFramed leaves line and fill colour; the callers,
// or the methods calling them, hold a DeviceState that undoes it.
void Line(gui::OutputDevice& device, gui::Color color, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    device.SetLineColor(color);
    device.DrawLine({x1, y1}, {x2, y2});
}

void FillFramed(gui::OutputDevice& device, const gui::Rect& rect, gui::Color fill, gui::Color frame) {
    device.SetFillColor(fill);
    device.SetLineColor(frame);
    device.DrawRect(rect);
}

int32_t TextWidth(const gui::OutputDevice& device, std::string_view text) { return device.GetTextSize(text).width; }

// The clip of a bar cut at the shared weekend cell, inside r (its edges
// included): the whole width down to the weekend's dividing y, below that
// only up to xr. Points are pixel corners.
std::vector<gui::Point> WeekendCut(const gui::Rect& r, int32_t y, int32_t xr) {
    // The +1 turns the last included pixel into the corner behind it. For r = {0, 0, 100, 20}, y =
    // 9 and xr = 49 the steps are 10 and 50: rows 0 to 9 keep the full width to 100, rows 10 to 20
    // end at column 49. The min keeps the step inside r when r ends before the divide.
    const int32_t stepY = std::min(y, r.bottom) + 1;
    const int32_t stepX = std::min(xr, r.right) + 1;
    return {{r.left, r.top}, {r.right + 1, r.top}, {r.right + 1, stepY},
            {stepX, stepY},  {stepX, r.bottom + 1}, {r.left, r.bottom + 1}};
}

}  // namespace

// ---- the grid ----

TwMonthPainter::Colors TwMonthPainter::GetStyleColors() {
    const gui::StyleSettings style = gui::Settings::GetStyle();
    // The colours are matched to the fields of Colors by position, so a change of the field order
    // there has to be repeated here.
    return {style.face, style.light, style.shadow, style.dark, style.highlight, style.inactiveSelection};
}

gui::Color TwMonthPainter::GetDateColor(Date date, const Colors& colors) {
    // Odd months are light and even ones have the face colour, so neighbouring months always
    // differ, also from December (12) to January (1).
    return date.GetMonth() % 2 == 1 ? colors.light : colors.face;
}

gui::Color TwMonthPainter::GetSelectionColor(const Colors& colors) const {
    // While the view is not active its selected entry keeps the selected
    // look in the inactive colour instead of losing it: the menus' commands
    // still act on that entry, so it stays in sight.
    return sheet_.hasFocus ? colors.selection : colors.inactiveSelection;
}

// keepLong is both input and result: the first long name wider than width sets it to false, and
// from then on calls with the same flag return short names. A short name is returned without being
// measured, so the caller has to clip it.
std::string TwMonthPainter::GetWeekdayName(bool& keepLong, uint16_t weekday, int32_t width,
                                           const gui::OutputDevice& device) {
    const gui::International international = gui::Settings::GetInternational();
    if (keepLong) {
        std::string name = international.GetDayName(weekday, true);
        if (TextWidth(device, name) <= width) return name;
    }
    keepLong = false;
    return international.GetDayName(weekday, false);
}

std::string TwMonthPainter::GetWeekendName(uint16_t weekday, int32_t width, const gui::OutputDevice& device,
                                           bool join) const {
    const gui::International international = gui::Settings::GetInternational();
    const char* glue = join ? "/" : "";
    // Both names are long or both are short, decided by the width of the joined text. The short
    // form is not measured; PaintWeekdayHeader's clip cuts it if it is still too wide.
    std::string name = international.GetDayName(weekday, true) + glue +
                       international.GetDayName(sheet_.weekendSecondPos, true);
    if (TextWidth(device, name) <= width) return name;
    return international.GetDayName(weekday, false) + glue + international.GetDayName(sheet_.weekendSecondPos, false);
}

// The font comes by value, so the caller's own font stays as it is until the result is set on the
// device.
gui::Font TwMonthPainter::EmphasisedFont(gui::Font font) {
    font.underline = true;
    font.weight = 8;
    return font;
}

void TwMonthPainter::PaintWeekdayHeader(gui::OutputDevice& device, const gui::Rect& paint,
                                        const Colors& colors) const {
    const std::vector<int32_t>& columnX = sheet_.columnX;
    const int32_t columnCount = sheet_.columnCount;
    const auto& dayCells = sheet_.dayCells;
    if (paint.left == paint.right && paint.top == paint.bottom) return;
    // n columns need n + 1 edges, and the first columnCount cells, the top row, supply the
    // weekdays. Without this test a sheet not yet laid out would be indexed past its end.
    if (columnX.size() < static_cast<size_t>(columnCount) + 1 || dayCells.size() < static_cast<size_t>(columnCount))
        return;
    const DeviceState keep(device);
    const int32_t h = sheet_.headerHeight;
    const int32_t x0 = columnX[0];
    const int32_t xn = columnX[static_cast<size_t>(columnCount)];
    // The background goes first and the edge lines follow, later ones covering earlier ones where
    // they cross; the dark outer sides come last and so stay unbroken.
    FillFramed(device, {0, 0, xn - 1, h - 1}, colors.face, colors.face);
    Line(device, colors.shadow, x0 + 1, h - 1, xn - 1, h - 1);
    Line(device, colors.light, x0 + 1, 1, xn - 1, 1);
    Line(device, colors.dark, x0 + 1, 0, xn - 1, 0);
    Line(device, colors.shadow, xn - 1, 2, xn - 1, h - 1);
    for (int32_t i = 1; i < columnCount; ++i) {
        const int32_t x = columnX[static_cast<size_t>(i)];
        Line(device, colors.shadow, x, 3, x, h - 3);
    }
    // A light line directly right of each shadow line makes the column divider look engraved.
    for (int32_t i = 1; i < columnCount; ++i) {
        const int32_t x = columnX[static_cast<size_t>(i)] + 1;
        Line(device, colors.light, x, 3, x, h - 3);
    }
    Line(device, colors.light, x0 + 1, 1, x0 + 1, h - 2);
    Line(device, colors.dark, x0, 0, x0, h - 1);
    Line(device, colors.dark, xn, 0, xn, h - 1);

    auto width = [&](int32_t i) {
        return TwMonthGrid::GetHeaderNameWidth(columnX[static_cast<size_t>(i) + 1] - columnX[static_cast<size_t>(i)]);
    };
    auto weekday = [&](int32_t i) { return dayCells[static_cast<size_t>(i)]->date.GetDayOfWeek(); };
    // One long name that does not fit makes every column short.
    bool keepLong = true;
    int32_t m = xn - x0;
    for (int32_t i = 1; i < columnCount; ++i) m = std::min(m, width(i));
    // Called only for its effect on keepLong: each name is tried against the narrowest width m
    // before anything is drawn. Column 0 is not tried here, but the loop below draws it first, so
    // a long name failing there still turns all the later columns short.
    for (int32_t i = 1; i < columnCount && keepLong; ++i) (void)GetWeekdayName(keepLong, weekday(i), m, device);

    device.SetTextColor(colors.dark);
    for (int32_t i = 0; i < columnCount; ++i) {
        const gui::Rect text{columnX[static_cast<size_t>(i)] + 2, 2, columnX[static_cast<size_t>(i) + 1] - 2, h - 2};
        // With compressVertically the last column holds two weekend days and is headed by both
        // names. It chooses long or short by itself, apart from keepLong.
        const bool shared = sheet_.compressVertically && i == columnCount - 1;
        const std::string name = shared ? GetWeekendName(weekday(i), width(i), device, true)
                                        : GetWeekdayName(keepLong, weekday(i), width(i), device);
        device.SetClipRegion(gui::Region(text));
        const int32_t tw = TextWidth(device, name);
        // The name is centred on three quarters of the width that GetHeaderNameWidth gives. With
        // 80 and a text 40 wide it starts 60 - 20 - 1 = 39 right of text.left; a text 140 wide
        // would give -11, and the max starts it at text.left.
        device.DrawText(gui::Point{std::max(text.left, text.left + (3 * width(i)) / 4 - tw / 2 - 1), 2}, name);
    }
}

void TwMonthPainter::PaintDayTitles(gui::OutputDevice& device, const gui::Rect& /*paint*/,
                                    const Colors& colors) const {
    const DeviceState keep(device);
    device.SetLineColor(colors.dark);
    // Runs from the last cell to the first, so where two frames overlap the earlier cell's is on
    // top. PaintDayBodies keeps the same order.
    for (size_t k = sheet_.dayCells.size(); k-- > 0;) PaintDayTitle(*sheet_.dayCells[k], device, colors);
}

void TwMonthPainter::PaintDayTitle(const TwMonthDayCell& cell, gui::OutputDevice& device, const Colors& colors) const {
    // Each cell needs its own saved state: the text clip and today's font set below would
    // otherwise carry over to the next cell drawn.
    const DeviceState keep(device);
    const gui::Rect title = sheet_.GetTitleRect(cell.rect);
    const int32_t l = title.left, t = title.top, r = title.right, tb = title.bottom;
    const gui::Color c = GetDateColor(cell.date, colors);
    if (cell.isSelected) {
        // In both branches the bottom edge takes the date's colour, not the frame's, so the title
        // strip runs into the body below without a line.
        Line(device, c, l + 1, tb, r - 1, tb);
        Line(device, colors.dark, l, t, r, t);
        Line(device, colors.dark, l, t, l, tb);
        Line(device, colors.dark, r, t, r, tb);
        FillFramed(device, {l + 1, t + 1, r - 1, tb - 1}, GetSelectionColor(colors), c);
        device.SetTextColor(colors.light);
    } else {
        FillFramed(device, title, c, colors.dark);
        Line(device, c, l + 1, tb, r - 1, tb);
        device.SetTextColor(colors.dark);
    }
    gui::Rect text{l, t + 2, r, tb - 2};
    if (text.IsEmpty()) return;
    device.SetClipRegion(gui::Region(text));
    // The side margin is given only when something remains: 7 pixels shrink to 1, while 6 or fewer
    // are used whole.
    if (text.right - text.left > 6) {
        text.left += 3;
        text.right -= 3;
    }
    if (!cell.weekText.empty()) device.DrawText(text, cell.weekText, gui::kTextLeft | gui::kTextTop);
    // The font changes after the week text is drawn, so only today's day text is emphasised.
    if (cell.date == TwClientSession::GetShownToday()) device.SetFont(EmphasisedFont(device.GetFont()));
    device.DrawText(text, cell.dayText, gui::kTextRight | gui::kTextTop);
}

void TwMonthPainter::PaintDayBodies(gui::OutputDevice& device, const gui::Rect& /*paint*/,
                                    const Colors& colors) const {
    const std::vector<int32_t>& columnX = sheet_.columnX;
    const int32_t columnCount = sheet_.columnCount;
    const std::vector<int32_t>& rowY = sheet_.rowY;
    const int32_t rowCount = sheet_.rowCount;
    const DeviceState keep(device);
    device.SetLineColor(colors.dark);
    for (size_t k = sheet_.dayCells.size(); k-- > 0;) PaintDayBody(*sheet_.dayCells[k], device, colors);
    // The light line right of the last column runs down to the last row's lower edge, so both edge
    // lists must have one entry more than their counts.
    if (columnX.size() > static_cast<size_t>(columnCount) && rowY.size() > static_cast<size_t>(rowCount)) {
        const int32_t x = columnX[static_cast<size_t>(columnCount)] + 1;
        Line(device, colors.light, x, 0, x, rowY[static_cast<size_t>(rowCount)]);
    }
}

// Saves no device state of its own; PaintDayBodies restores the colours after the last cell.
void TwMonthPainter::PaintDayBody(const TwMonthDayCell& cell, gui::OutputDevice& device, const Colors& colors) const {
    const gui::Rect body = sheet_.GetBodyRect(cell.rect);
    if (body == kOutside) return;
    const gui::Color c = GetDateColor(cell.date, colors);
    FillFramed(device, body, c, colors.dark);
    // Paints over the top edge of the frame, the counterpart of the open bottom edge in
    // PaintDayTitle.
    Line(device, c, body.left + 1, body.top, body.right - 1, body.top);
}

// ---- entries ----

TwMonthPainter::TimedColumns TwMonthPainter::PlanTimedColumns(int32_t w, int32_t t1, int32_t t2, bool showEndTimes,
                                                              int32_t titleIndent) {
    TimedColumns plan;
    plan.titleStart = titleIndent;
    // A time column appears only while it takes no more than about half of the width w. With t1 =
    // 36 and t2 = 66, w = 70 gives 36 and shows no time, w = 100 gives 51 and shows the start
    // alone, w = 140 gives 71 and shows both. The title begins after the columns shown, or at
    // titleIndent without any.
    if (w / 2 + 1 <= t1) return plan;
    plan.start = true;
    plan.titleStart = t1;
    if (showEndTimes && w / 2 + 1 > t2) {
        plan.end = true;
        plan.titleStart = t2;
    }
    return plan;
}

std::string TwMonthPainter::GetStartColumnText(const TwEventPiece& piece) {
    // A piece with a Previous continues an event begun earlier, so an arrow stands in for the
    // start time; GetEndColumnText does the same for a piece with a Next.
    return piece.Previous != nullptr ? " << " : binding::Narrow(FormatTimeText(piece.StartTime, true));
}

std::string TwMonthPainter::GetEndColumnText(const TwEventPiece& piece) {
    return piece.Next != nullptr ? " >>  " : binding::Narrow(FormatTimeText(piece.GetEnd().GetTime(), true));
}

int32_t TwMonthPainter::GetTimeColumnWidth(const gui::OutputDevice& device, bool both) {
    std::string sample = "12:00";
    if (!gui::Settings::GetInternational().clock24) sample += "pm";
    if (both) {
        sample += " ";
        // Appending the sample to itself doubles the space too, giving "12:00 12:00 " on a 24-hour
        // clock. The 6 added below is the gap before the title, which PaintTimedEntry takes off
        // again for the right edge of the times. The width holds only for the font now set on the
        // device.
        sample += sample;
    }
    return TextWidth(device, sample) + 6;
}

void TwMonthPainter::PaintDayEntry(const TwEventPiece& piece, gui::OutputDevice& device, const gui::Rect& clip,
                                   bool selected, bool frameOnly, const Colors& colors) const {
    const std::vector<int32_t>& columnX = sheet_.columnX;
    const int32_t columnCount = sheet_.columnCount;
    const TwMonthDayCell* cell = sheet_.IsDateShown(piece.StartDate) ? sheet_.GetCellOfDate(piece.StartDate) : nullptr;
    if (cell == nullptr || piece.Rect.IsEmpty()) return;
    gui::Rect r = piece.Rect;
    if (r.Intersect(clip).IsEmpty()) return;
    // Only a selected entry can be drawn as a bare frame; for others the flag is dropped and the
    // entry is painted in full.
    if (!selected) frameOnly = false;
    const bool openLeft = piece.Previous != nullptr;
    // An open side is drawn without its edge to show that the event goes on. The right side is
    // open too when the end date is not among the shown ones, though no further piece follows.
    bool openRight = piece.Next != nullptr || !sheet_.IsDateShown(piece.EndDate);
    const int32_t contentBottom = sheet_.GetContentBottom(cell->rect.bottom);
    // r is the part that may be painted, painted the bar's shape. Limiting r to the cell's content
    // keeps a bar placed too low from running into the row below; one lying wholly beneath is
    // skipped.
    r.bottom = std::min(r.bottom, contentBottom);
    if (r.top > r.bottom) return;
    const DeviceState keep(device);
    device.SetClipRegion(gui::Region(r));

    // In the shared weekend column a bar may reach into Saturday's upper
    // half but never into Sunday's lower one.
    gui::Rect painted = piece.Rect;
    bool stepLine = false;
    int32_t y = 0;
    int32_t xr = 0;
    if (sheet_.compressVertically && columnCount >= 1 && columnX.size() > static_cast<size_t>(columnCount)) {
        xr = columnX[static_cast<size_t>(columnCount) - 1] - 1;
        const uint16_t row = sheet_.GetRowOfDate(piece.StartDate);
        if (row < sheet_.rowMiddles.size()) {
            y = sheet_.GetContentBottom(sheet_.rowMiddles[row]);
            // Only a bar that crosses into the last column and reaches below the dividing y needs
            // cutting. With that column starting at 600 and y = 80, a bar from 300 to 700 with top
            // 85 ends at 600 with an open side; with top 70 and bottom 90 it keeps its full width
            // down to 80 and stops at the column below that.
            if (piece.Rect.left < xr && piece.Rect.right > xr && piece.Rect.bottom > y) {
                if (piece.Rect.top >= y) {
                    painted.right = columnX[static_cast<size_t>(columnCount) - 1];
                    r.right = std::min(r.right, painted.right);
                    openRight = true;
                    device.SetClipRegion(gui::Region(r));
                } else {
                    device.SetClipPolygon(WeekendCut(r, y, xr));
                    stepLine = true;
                }
                // The title's clip replaces the polygon further down, so r itself has to end at
                // the shared column or the text would run into the lower weekend half.
                r.right = std::min(r.right, xr + 1);
            }
        }
    }

    // A highlighted piece gets the plain look in shadow colour even while it is selected.
    const bool selectedLook = selected && !piece.Highlighted;
    if (selectedLook) {
        const gui::Color sel = GetSelectionColor(colors);
        device.SetFillColor(sel);
        device.SetLineColor(sel);
        const int32_t m = sheet_.textMargin - 1;
        device.FillRect({painted.left, painted.top, painted.right, painted.top + m});
        device.FillRect({painted.left, painted.bottom - m, painted.right, painted.bottom});
        if (!openLeft) device.FillRect({painted.left, painted.top, painted.left + m, painted.bottom});
        if (!openRight) device.FillRect({painted.right - m, painted.top, painted.right, painted.bottom});
        // With frameOnly the inside is left untouched, so whatever is shown there stays; the
        // return below then leaves out icons and title as well.
        if (!frameOnly) {
            const gui::Rect inner = sheet_.GetInnerRect(painted);
            if (!inner.IsEmpty()) FillFramed(device, inner, colors.light, colors.light);
        }
        device.SetTextColor(colors.dark);
    } else {
        const gui::Color frame = piece.Highlighted ? colors.shadow : colors.dark;
        FillFramed(device, painted, colors.face, frame);
        device.SetTextColor(frame);
        // The polygon clip cuts off the real bottom edge in the shared column, so this line closes
        // the upper part at the divide.
        if (stepLine) Line(device, frame, piece.Rect.right, y, xr + 1, y);
        if (openLeft) Line(device, colors.face, painted.left, painted.bottom, painted.left, painted.top);
        if (openRight) Line(device, colors.face, painted.right, painted.bottom, painted.right, painted.top);
    }
    if (frameOnly) return;

    // Reminder and recurrence icons before the title when they leave room.
    gui::Rect inner = sheet_.GetInnerRect(painted);
    if (inner.IsEmpty()) return;
    const int32_t icons = (piece.HasReminders ? 1 : 0) + (piece.IsRecurring ? 1 : 0);
    const int32_t iconWidth = sheet_.image264.GetSize().width;
    // Both icons are shown or neither, and some width must remain for the title. Each slot is as
    // wide as image264: at 12 pixels the reminder stands at 0, the recurrence icon at 12 and the
    // title at 24; a recurrence icon alone takes slot 0.
    if (icons > 0 && icons * iconWidth < inner.GetWidth()) {
        if (piece.HasReminders) device.DrawImage({inner.left, inner.top + 1}, sheet_.image264);
        if (piece.IsRecurring) device.DrawImage({inner.left + (icons - 1) * iconWidth, inner.top + 1}, sheet_.image263);
        inner.left += icons * iconWidth;
    }
    gui::Rect text = inner;
    if (text.Intersect(r).IsEmpty()) return;
    device.SetClipRegion(gui::Region(text));
    device.DrawText(gui::Point{inner.left, inner.top}, binding::Narrow(piece.Title));
}

void TwMonthPainter::PaintTimedEntry(const TwEventPiece& piece, gui::OutputDevice& device, const gui::Rect& clip,
                                     bool selected, bool frameOnly, const Colors& colors) const {
    const TwMonthDayCell* cell = sheet_.IsDateShown(piece.StartDate) ? sheet_.GetCellOfDate(piece.StartDate) : nullptr;
    if (cell == nullptr || piece.Rect.IsEmpty()) return;
    gui::Rect r = piece.Rect;
    if (r.Intersect(clip).IsEmpty()) return;
    if (!selected) frameOnly = false;
    r.bottom = std::min(r.bottom, sheet_.GetContentBottom(cell->rect.bottom));
    if (r.top > r.bottom) return;
    const DeviceState keep(device);
    device.SetClipRegion(gui::Region(r));
    if (selected && !piece.Highlighted) {
        const gui::Color sel = GetSelectionColor(colors);
        FillFramed(device, piece.Rect, sel, sel);
        device.SetTextColor(colors.light);
    } else {
        // The same colour as PaintDayBody uses for this date, so an unselected entry blends into
        // its cell.
        const gui::Color c = GetDateColor(piece.StartDate, colors);
        FillFramed(device, piece.Rect, c, c);
        // Readable on the cell whatever the style's dark is.
        device.SetTextColor(GetReadableTextColor(c, piece.Highlighted ? colors.shadow : colors.dark));
    }
    // Unlike in PaintDayEntry the background is already filled here; only the times and the title
    // are left out.
    if (frameOnly) return;

    const gui::Rect inner = sheet_.GetInnerRect(piece.Rect);
    if (inner.IsEmpty()) return;
    const int32_t w = inner.GetWidth();
    // The entry shows a single line of text: a taller rectangle is clipped to the text height, a
    // lower one to its own.
    const int32_t h = std::min(inner.GetHeight(), sheet_.GetTextHeight());
    gui::Rect area{inner.left, inner.top, inner.right, inner.top + h};
    if (area.Intersect(clip).IsEmpty()) return;
    device.SetClipRegion(gui::Region(area));
    const int32_t t1 = GetTimeColumnWidth(device, false);
    const int32_t t2 = GetTimeColumnWidth(device, true);
    const TimedColumns plan = PlanTimedColumns(w, t1, t2, sheet_.showEndTimes != 0, sheet_.titleIndent);
    if (plan.start)
        device.DrawText({inner.left, inner.top, inner.left + t1 - 6, inner.bottom}, GetStartColumnText(piece),
                        gui::kTextRight | gui::kTextTop);
    // Both time rectangles begin at inner.left; the right alignment alone puts the end time beside
    // the start time, which is why t2 has to measure both together.
    if (plan.end)
        device.DrawText({inner.left, inner.top, inner.left + t2 - 6, inner.bottom}, GetEndColumnText(piece),
                        gui::kTextRight | gui::kTextTop);
    const int32_t titleStart = inner.left + plan.titleStart;
    // Without time columns the title starts at titleIndent, which may lie beyond a very narrow
    // entry; then no title is drawn.
    if (titleStart < inner.right) device.DrawText(gui::Point{titleStart, inner.top}, binding::Narrow(piece.Title));
}
