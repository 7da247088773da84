#include "client/views/month/TwMonthLayout.h"

#include <algorithm>
#include <vector>

#include "client/browsers/TwCalendarControl.h"
#include "client/frame/TwFrame.h"
#include "client/options/TwEventViewOptions.h"
#include "client/options/TwMonthViewOptions.h"
#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/month/MonthDates.h"
#include "client/views/month/TwMonthPainter.h"
#include "client/views/month/TwMonthViewBase.h"
#include "core/values/TwResId.h"
#include "platform/binding/ustring.h"
#include "platform/gui/image.h"
#include "platform/gui/international.h"
#include "platform/gui/region.h"
#include "platform/gui/month_calendar.h"
#include "platform/gui/settings.h"

using tools::Date;
using tools::DateTime;

namespace {

constexpr gui::Rect kOutside{-10, -10, -10, -10};

// Reads the device's colours, font and clip and sets them back at its end.
class DeviceState {
public:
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
    const int32_t stepY = std::min(y, r.bottom) + 1;
    const int32_t stepX = std::min(xr, r.right) + 1;
    return {{r.left, r.top}, {r.right + 1, r.top}, {r.right + 1, stepY},
            {stepX, stepY},  {stepX, r.bottom + 1}, {r.left, r.bottom + 1}};
}

}  // namespace

TwMonthLayout::TwMonthLayout(TwMonthViewBase& owner, TwMonthPainter& painter, const gui::Window& viewWindow,
                             const gui::Font& font, const CDateList& dates, uint8_t compression, uint8_t displayStyle,
                             uint8_t kind, bool align)
    : TwMonthEditLayout(owner, painter, viewWindow, [this] { OnStartup(); }), ownerView(&owner),
      viewWindow_(viewWindow) {
    weekLabel = binding::Narrow(TwResId(kWeekLabelText).LoadUString()) + " ";
    viewKind = kind == 4 ? 4 : 2;
    SetFirstWeekday(owner.GetFirstWeekday());
    (void)SetCompression(compression == 1, compression == 2, true);
    SetDisplayStyle(displayStyle);
    FindMonthOptions();
    (void)TwMonthGrid::ReadOptionValues(owner.viewOptions);

    const Date first = dates.Count() > 0 ? dates.At(0) : Date::Today();
    CDateList working(0, 5);
    (void)working.InsertMany(dates.Dates().data(), dates.Count(), 0);
    if (viewKind == 4) {
        LoadMonthDates(working);
        Date week = first;
        if (working.Count() > 0) working.MoveToWeekOf(week, GetFirstWeekday());
    }
    if (viewKind == 2 && (align || working.Count() == 0)) {
        ShowMonthOf(first);
    } else {
        if (working.Count() == 0) (void)working.Insert(first, 0);
        SetShownDates(working);
    }
    const Date cursor = align ? first : GetFirstShownDate();
    SelectDateRange(cursor, cursor);

    cellFont = font;
    SetCellFont(font);
    SetTextHeight(GetTextHeight());
    linePitch = lineHeight + 2;
    titleIndent = 4;
    SyncCalendarControl(0);
}

TwMonthLayout::~TwMonthLayout() { WriteOptions(); }

// ---- the kinds ----

void TwMonthLayout::SetKind(uint8_t kind, Date date, bool force) {
    kind = kind == 4 ? 4 : 2;
    if (!force && viewKind == kind) return;
    DateTime first;
    (void)GetCursorStartDate(first);
    const DateTime last = GetCursorDateTime();
    const bool wasShown = cursorShown != 0;
    if (wasShown) ClearCellSelection();
    if (kind == viewKind) {
        BuildDatesAround(shownDates, date);
    } else {
        WriteOptions();
        viewKind = kind;
        BuildDatesAround(shownDates, date);
        FindMonthOptions();
        (void)ReadOptionValues();
    }
    ownerView->Relayout();
    RestoreCursor(first.GetDate(), last.GetDate(), wasShown);
    SyncCalendarControl(0);
}

void TwMonthLayout::BuildDatesAround(CDateList& list, Date date) {
    if (viewKind == 2) BuildMonthDates(list, date);
    else BuildWeekDates(list, date);
}

void TwMonthLayout::BuildMonthDates(CDateList& list, Date date) {
    // A single month shows every weekday.
    (void)SetWeekdayMask(kAllWeekdays);
    monthdates::BuildMonthDates(list, date, GetFirstWeekday());
}

void TwMonthLayout::BuildWeekDates(CDateList& list, Date date) {
    // A mask without weekdays would leave no column; it is ignored.
    const TwEventViewOptions* options = ownerView->viewOptions;
    if (monthOptions != nullptr && options != nullptr) (void)SetWeekdayMask(options->WeekDays);
    // Without option sets the weeks still go to the date.
    if (list.Count() > 0) list.MoveToWeekOf(date, GetFirstWeekday());
}

void TwMonthLayout::RestoreCursor(Date first, Date last, bool show) {
    SelectDateRange(first, last);
    if (show) MarkCellsSelected(cursorStart, cursorEnd);
}

// ---- options ----

void TwMonthLayout::FindMonthOptions() {
    const binding::UString name(viewKind == 4 ? kMultiWeekOptionsName : kSingleMonthOptionsName);
    monthOptions = dynamic_cast<TwMonthViewOptions*>(ownerView->GetFrame().FindOptions(name, TwFrame::OptionSlot::kHolder));
}

void TwMonthLayout::LoadMonthDates(CDateList& list) const {
    (void)monthdates::LoadMonthDates(monthOptions, list, GetFirstWeekday(),
                                     static_cast<uint16_t>(std::max(CountShownWeekdays(), uint16_t{1})));
}

void TwMonthLayout::StoreMonthDates() const {
    monthdates::StoreMonthDates(monthOptions, shownDates, static_cast<uint16_t>(std::max(cellsPerRow, 1)));
}

bool TwMonthLayout::ReadOptionValues() { return TwMonthGrid::ReadOptionValues(ownerView->viewOptions); }

void TwMonthLayout::ReadOptions() {
    DateTime first;
    (void)GetCursorStartDate(first);
    const DateTime last = GetCursorDateTime();
    const bool wasShown = cursorShown != 0;
    if (wasShown) ClearCellSelection();
    if (ReadOptionValues()) ownerView->Relayout();
    RestoreCursor(first.GetDate(), last.GetDate(), wasShown);
}

void TwMonthLayout::WriteOptions() const {
    TwMonthGrid::WriteOptions(ownerView->viewOptions);
    if (viewKind == 4) StoreMonthDates();
}

// ---- texts ----

void TwMonthLayout::SetTextHeight(int32_t height) {
    const int32_t a = height + 2 * textMargin;
    headerHeight = lineHeight = a;
    quarterLine = a / 4;
}

uint16_t TwMonthLayout::FormatRowTitle(const TwMonthDayCell& cell, uint16_t level, const gui::Font& font,
                                       int32_t width, std::string& weekText, std::string& dayText) const {
    const gui::International international = gui::Settings::GetInternational();
    const uint16_t week = gui::GetWeekOfYear(cell.date, GetFirstWeekday(), ownerView->weekCountStart);
    const std::string day = std::to_string(cell.date.GetDay());
    const auto month = static_cast<uint16_t>(cell.date.GetMonth());
    weekText = weekLabel + std::to_string(week) + " ";
    for (level = std::min<uint16_t>(level, 3);; --level) {
        bool fits = true;
        switch (level) {
            case 3:
            case 2:
                dayText = international.GetMonthName(month, level == 3) + " " + day;
                fits = MeasureText(font, weekText) + MeasureText(font, dayText) <= width;
                break;
            case 1:
                weekText.clear();
                dayText = international.GetMonthName(month, false) + " " + day;
                fits = MeasureText(font, dayText) <= width;
                break;
            default:
                weekText.clear();
                dayText = day;
                break;
        }
        if (fits || level == 0) return level;
    }
}

void TwMonthLayout::FormatRowTitles() {
    if (columnX.size() < 2) return;
    const int32_t width = columnX[1] - columnX[0] - 6;
    if (width <= 0) return;
    // Measured as painted: today's date in the emphasised font.
    gui::Font font = cellFont;
    const Date today = Date::Today();
    for (const auto& cell : dayCells)
        if (cell->isRowStart && cell->date == today) font = EmphasisedFont(cellFont);
    uint16_t level = 3;
    std::string weekText;
    std::string dayText;
    for (size_t k = dayCells.size(); k-- > 0 && level > 0;)
        if (dayCells[k]->isRowStart) level = FormatRowTitle(*dayCells[k], level, font, width, weekText, dayText);
    for (const auto& cell : dayCells)
        if (cell->isRowStart) (void)FormatRowTitle(*cell, level, font, width, cell->weekText, cell->dayText);
}

void TwMonthLayout::ClearUsedLines() {
    for (const auto& cell : dayCells) cell->usedLines.clear();
}

// ---- painting ----

TwMonthLayout::Colors TwMonthLayout::GetStyleColors() {
    const gui::StyleSettings style = gui::Settings::GetStyle();
    return {style.face, style.light, style.shadow, style.dark, style.highlight, style.inactiveSelection};
}

gui::Color TwMonthLayout::GetDateColor(Date date, const Colors& colors) {
    return date.GetMonth() % 2 == 1 ? colors.light : colors.face;
}

gui::Color TwMonthLayout::GetSelectionColor(const Colors& colors) const {
    return hasFocus ? colors.selection : colors.inactiveSelection;
}

std::string TwMonthLayout::GetWeekdayName(bool& keepLong, uint16_t weekday, int32_t width,
                                          const gui::OutputDevice& device) {
    const gui::International international = gui::Settings::GetInternational();
    if (keepLong) {
        std::string name = international.GetDayName(weekday, true);
        if (TextWidth(device, name) <= width) return name;
    }
    keepLong = false;
    return international.GetDayName(weekday, false);
}

std::string TwMonthLayout::GetWeekendName(uint16_t weekday, int32_t width, const gui::OutputDevice& device,
                                          bool join) const {
    const gui::International international = gui::Settings::GetInternational();
    const char* glue = join ? "/" : "";
    std::string name = international.GetDayName(weekday, true) + glue +
                       international.GetDayName(weekendSecondPos, true);
    if (TextWidth(device, name) <= width) return name;
    return international.GetDayName(weekday, false) + glue + international.GetDayName(weekendSecondPos, false);
}

gui::Font TwMonthLayout::EmphasisedFont(gui::Font font) {
    font.underline = true;
    font.weight = 8;
    return font;
}

void TwMonthLayout::PaintWeekdayHeader(gui::OutputDevice& device, const gui::Rect& paint,
                                       const Colors& colors) const {
    if (paint.left == paint.right && paint.top == paint.bottom) return;
    if (columnX.size() < static_cast<size_t>(columnCount) + 1 || dayCells.size() < static_cast<size_t>(columnCount))
        return;
    const DeviceState keep(device);
    const int32_t h = headerHeight;
    const int32_t x0 = columnX[0];
    const int32_t xn = columnX[static_cast<size_t>(columnCount)];
    FillFramed(device, {0, 0, xn - 1, h - 1}, colors.face, colors.face);
    Line(device, colors.shadow, x0 + 1, h - 1, xn - 1, h - 1);
    Line(device, colors.light, x0 + 1, 1, xn - 1, 1);
    Line(device, colors.dark, x0 + 1, 0, xn - 1, 0);
    Line(device, colors.shadow, xn - 1, 2, xn - 1, h - 1);
    for (int32_t i = 1; i < columnCount; ++i) {
        const int32_t x = columnX[static_cast<size_t>(i)];
        Line(device, colors.shadow, x, 3, x, h - 3);
    }
    for (int32_t i = 1; i < columnCount; ++i) {
        const int32_t x = columnX[static_cast<size_t>(i)] + 1;
        Line(device, colors.light, x, 3, x, h - 3);
    }
    Line(device, colors.light, x0 + 1, 1, x0 + 1, h - 2);
    Line(device, colors.dark, x0, 0, x0, h - 1);
    Line(device, colors.dark, xn, 0, xn, h - 1);

    auto width = [&](int32_t i) {
        return GetHeaderNameWidth(columnX[static_cast<size_t>(i) + 1] - columnX[static_cast<size_t>(i)]);
    };
    auto weekday = [&](int32_t i) { return dayCells[static_cast<size_t>(i)]->date.GetDayOfWeek(); };
    // One long name that does not fit makes every column short.
    bool keepLong = true;
    int32_t m = xn - x0;
    for (int32_t i = 1; i < columnCount; ++i) m = std::min(m, width(i));
    for (int32_t i = 1; i < columnCount && keepLong; ++i) (void)GetWeekdayName(keepLong, weekday(i), m, device);

    device.SetTextColor(colors.dark);
    for (int32_t i = 0; i < columnCount; ++i) {
        const gui::Rect text{columnX[static_cast<size_t>(i)] + 2, 2, columnX[static_cast<size_t>(i) + 1] - 2, h - 2};
        const bool shared = compressVertically && i == columnCount - 1;
        const std::string name = shared ? GetWeekendName(weekday(i), width(i), device, true)
                                        : GetWeekdayName(keepLong, weekday(i), width(i), device);
        device.SetClipRegion(gui::Region(text));
        const int32_t tw = TextWidth(device, name);
        device.DrawText(gui::Point{std::max(text.left, text.left + (3 * width(i)) / 4 - tw / 2 - 1), 2}, name);
    }
}

void TwMonthLayout::PaintDayTitles(gui::OutputDevice& device, const gui::Rect& /*paint*/,
                                   const Colors& colors) const {
    const DeviceState keep(device);
    device.SetLineColor(colors.dark);
    for (size_t k = dayCells.size(); k-- > 0;) PaintDayTitle(*dayCells[k], device, colors);
}

void TwMonthLayout::PaintDayTitle(const TwMonthDayCell& cell, gui::OutputDevice& device, const Colors& colors) const {
    const DeviceState keep(device);
    const gui::Rect title = GetTitleRect(cell.rect);
    const int32_t l = title.left, t = title.top, r = title.right, tb = title.bottom;
    const gui::Color c = GetDateColor(cell.date, colors);
    if (cell.isSelected) {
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
    if (text.right - text.left > 6) {
        text.left += 3;
        text.right -= 3;
    }
    if (!cell.weekText.empty()) device.DrawText(text, cell.weekText, gui::kTextLeft | gui::kTextTop);
    if (cell.date == Date::Today()) device.SetFont(EmphasisedFont(device.GetFont()));
    device.DrawText(text, cell.dayText, gui::kTextRight | gui::kTextTop);
}

void TwMonthLayout::PaintDayBodies(gui::OutputDevice& device, const gui::Rect& /*paint*/,
                                   const Colors& colors) const {
    const DeviceState keep(device);
    device.SetLineColor(colors.dark);
    for (size_t k = dayCells.size(); k-- > 0;) PaintDayBody(*dayCells[k], device, colors);
    if (columnX.size() > static_cast<size_t>(columnCount) && rowY.size() > static_cast<size_t>(rowCount)) {
        const int32_t x = columnX[static_cast<size_t>(columnCount)] + 1;
        Line(device, colors.light, x, 0, x, rowY[static_cast<size_t>(rowCount)]);
    }
}

void TwMonthLayout::PaintDayBody(const TwMonthDayCell& cell, gui::OutputDevice& device, const Colors& colors) const {
    const gui::Rect body = GetBodyRect(cell.rect);
    if (body == kOutside) return;
    const gui::Color c = GetDateColor(cell.date, colors);
    FillFramed(device, body, c, colors.dark);
    Line(device, c, body.left + 1, body.top, body.right - 1, body.top);
}

// ---- entries ----

gui::Rect TwMonthLayout::GetInnerRect(const gui::Rect& rect) const {
    if (rect.IsEmpty()) return kOutside;
    const gui::Rect inner{rect.left + textMargin, rect.top + textMargin, rect.right - textMargin,
                          rect.bottom - textMargin};
    return inner.IsEmpty() ? kOutside : inner;
}

gui::Rect TwMonthLayout::GetDayEntryRect(const TwEventPiece& piece) {
    gui::Rect empty;
    Date s = piece.StartDate;
    if (!IsDateShown(s)) s = FirstShownOnOrAfter(s);
    if (!IsDateShown(s) || s > piece.EndDate) return empty;
    const TwMonthDayCell* cell = GetCellOfDate(s);
    if (cell == nullptr) return empty;
    const int32_t limit = GetContentBottom(cell->rect.bottom);
    const int32_t top = piece.Lane * linePitch + cell->rect.top + headerHeight + 1 + 1;
    if (top > limit) return empty;
    int32_t bottom = top + lineHeight;
    if (bottom >= limit) bottom = limit - 1;
    for (const auto& c : dayCells)
        if (c->date >= piece.StartDate && c->date <= piece.EndDate) c->MarkLineUsed(piece.Lane);
    Date e = piece.EndDate;
    if (!IsDateShown(e)) e = LastShownOnOrBefore(e);
    const TwMonthDayCell* last = GetCellOfDate(e);
    if (last == nullptr) return empty;
    return {cell->rect.left + barInset, top, last->rect.right - barInset, bottom};
}

gui::Rect TwMonthLayout::GetTimedEntryRect(TwEventPiece& piece) {
    TwMonthDayCell* cell = IsDateShown(piece.StartDate) ? GetCellOfDate(piece.StartDate) : nullptr;
    if (cell == nullptr) return {};
    piece.Lane = cell->TakeFreeLine();
    const int32_t limit = GetContentBottom(cell->rect.bottom);
    const int32_t top = piece.Lane * linePitch + cell->rect.top + headerHeight + 1 + 1;
    if (top > limit) return {};
    return {cell->rect.left + 1, top, cell->rect.right - 1, std::min(top + lineHeight, limit)};
}

TwMonthLayout::TimedColumns TwMonthLayout::PlanTimedColumns(int32_t w, int32_t t1, int32_t t2, bool showEndTimes,
                                                            int32_t titleIndent) {
    TimedColumns plan;
    plan.titleStart = titleIndent;
    if (w / 2 + 1 <= t1) return plan;
    plan.start = true;
    plan.titleStart = t1;
    if (showEndTimes && w / 2 + 1 > t2) {
        plan.end = true;
        plan.titleStart = t2;
    }
    return plan;
}

std::string TwMonthLayout::GetStartColumnText(const TwEventPiece& piece) {
    return piece.Previous != nullptr ? " << " : binding::Narrow(FormatTimeText(piece.StartTime, true));
}

std::string TwMonthLayout::GetEndColumnText(const TwEventPiece& piece) {
    return piece.Next != nullptr ? " >>  " : binding::Narrow(FormatTimeText(piece.GetEnd().GetTime(), true));
}

int32_t TwMonthLayout::GetTimeColumnWidth(const gui::OutputDevice& device, bool both) {
    std::string sample = "12:00";
    if (!gui::Settings::GetInternational().clock24) sample += "pm";
    if (both) {
        sample += " ";
        sample += sample;
    }
    return TextWidth(device, sample) + 6;
}

void TwMonthLayout::PaintDayEntry(const TwEventPiece& piece, gui::OutputDevice& device, const gui::Rect& clip,
                                  bool selected, bool frameOnly, const Colors& colors) const {
    const TwMonthDayCell* cell = IsDateShown(piece.StartDate) ? GetCellOfDate(piece.StartDate) : nullptr;
    if (cell == nullptr || piece.Rect.IsEmpty()) return;
    gui::Rect r = piece.Rect;
    if (r.Intersect(clip).IsEmpty()) return;
    if (!view->IsActive()) selected = false;
    if (!selected) frameOnly = false;
    const bool openLeft = piece.Previous != nullptr;
    bool openRight = piece.Next != nullptr || !IsDateShown(piece.EndDate);
    const int32_t contentBottom = GetContentBottom(cell->rect.bottom);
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
    if (compressVertically && columnCount >= 1 && columnX.size() > static_cast<size_t>(columnCount)) {
        xr = columnX[static_cast<size_t>(columnCount) - 1] - 1;
        const uint16_t row = GetRowOfDate(piece.StartDate);
        if (row < rowMiddles.size()) {
            y = GetContentBottom(rowMiddles[row]);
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
                r.right = std::min(r.right, xr + 1);
            }
        }
    }

    const bool selectedLook = selected && !piece.Highlighted;
    if (selectedLook) {
        const gui::Color sel = GetSelectionColor(colors);
        device.SetFillColor(sel);
        device.SetLineColor(sel);
        const int32_t m = textMargin - 1;
        device.FillRect({painted.left, painted.top, painted.right, painted.top + m});
        device.FillRect({painted.left, painted.bottom - m, painted.right, painted.bottom});
        if (!openLeft) device.FillRect({painted.left, painted.top, painted.left + m, painted.bottom});
        if (!openRight) device.FillRect({painted.right - m, painted.top, painted.right, painted.bottom});
        if (!frameOnly) {
            const gui::Rect inner = GetInnerRect(painted);
            if (!inner.IsEmpty()) FillFramed(device, inner, colors.light, colors.light);
        }
        device.SetTextColor(colors.dark);
    } else {
        const gui::Color frame = piece.Highlighted ? colors.shadow : colors.dark;
        FillFramed(device, painted, colors.face, frame);
        device.SetTextColor(frame);
        if (stepLine) Line(device, frame, piece.Rect.right, y, xr + 1, y);
        if (openLeft) Line(device, colors.face, painted.left, painted.bottom, painted.left, painted.top);
        if (openRight) Line(device, colors.face, painted.right, painted.bottom, painted.right, painted.top);
    }
    if (frameOnly) return;

    // Reminder and recurrence icons before the title when they leave room.
    gui::Rect inner = GetInnerRect(painted);
    if (inner.IsEmpty()) return;
    const int32_t icons = (piece.HasReminders ? 1 : 0) + (piece.IsRecurring ? 1 : 0);
    const int32_t iconWidth = image264.GetSize().width;
    if (icons > 0 && icons * iconWidth < inner.GetWidth()) {
        if (piece.HasReminders) device.DrawImage({inner.left, inner.top + 1}, image264);
        if (piece.IsRecurring) device.DrawImage({inner.left + (icons - 1) * iconWidth, inner.top + 1}, image263);
        inner.left += icons * iconWidth;
    }
    gui::Rect text = inner;
    if (text.Intersect(r).IsEmpty()) return;
    device.SetClipRegion(gui::Region(text));
    device.DrawText(gui::Point{inner.left, inner.top}, binding::Narrow(piece.Title));
}

void TwMonthLayout::PaintTimedEntry(const TwEventPiece& piece, gui::OutputDevice& device, const gui::Rect& clip,
                                    bool selected, bool frameOnly, const Colors& colors) const {
    const TwMonthDayCell* cell = IsDateShown(piece.StartDate) ? GetCellOfDate(piece.StartDate) : nullptr;
    if (cell == nullptr || piece.Rect.IsEmpty()) return;
    gui::Rect r = piece.Rect;
    if (r.Intersect(clip).IsEmpty()) return;
    if (!view->IsActive()) selected = false;
    if (!selected) frameOnly = false;
    r.bottom = std::min(r.bottom, GetContentBottom(cell->rect.bottom));
    if (r.top > r.bottom) return;
    const DeviceState keep(device);
    device.SetClipRegion(gui::Region(r));
    if (selected && !piece.Highlighted) {
        const gui::Color sel = GetSelectionColor(colors);
        FillFramed(device, piece.Rect, sel, sel);
        device.SetTextColor(colors.light);
    } else {
        const gui::Color c = GetDateColor(piece.StartDate, colors);
        FillFramed(device, piece.Rect, c, c);
        device.SetTextColor(piece.Highlighted ? colors.shadow : colors.dark);
    }
    if (frameOnly) return;

    const gui::Rect inner = GetInnerRect(piece.Rect);
    if (inner.IsEmpty()) return;
    const int32_t w = inner.GetWidth();
    const int32_t h = std::min(inner.GetHeight(), GetTextHeight());
    gui::Rect area{inner.left, inner.top, inner.right, inner.top + h};
    if (area.Intersect(clip).IsEmpty()) return;
    device.SetClipRegion(gui::Region(area));
    const int32_t t1 = GetTimeColumnWidth(device, false);
    const int32_t t2 = GetTimeColumnWidth(device, true);
    const TimedColumns plan = PlanTimedColumns(w, t1, t2, showEndTimes != 0, titleIndent);
    if (plan.start)
        device.DrawText({inner.left, inner.top, inner.left + t1 - 6, inner.bottom}, GetStartColumnText(piece),
                        gui::kTextRight | gui::kTextTop);
    if (plan.end)
        device.DrawText({inner.left, inner.top, inner.left + t2 - 6, inner.bottom}, GetEndColumnText(piece),
                        gui::kTextRight | gui::kTextTop);
    const int32_t titleStart = inner.left + plan.titleStart;
    if (titleStart < inner.right) device.DrawText(gui::Point{titleStart, inner.top}, binding::Narrow(piece.Title));
}

// ---- the small calendar ----

void TwMonthLayout::SyncCalendarControl(int16_t direction) {
    if (TwCalendarControl* calendar = ownerView->GetCalendarControl()) calendar->SetSelectedDates(shownDates, direction);
}

void TwMonthLayout::OnStartup() {
    TwCalendarControl* calendar = ownerView->GetCalendarControl();
    if (calendar == nullptr) return;
    calendar->SetSelectedDates(shownDates, -1);
    (void)calendar->ShowSelection(-1);
}

// ---- hit tests ----

TwMonthDayCell* TwMonthLayout::CellAt(gui::Point point) const {
    for (size_t k = dayCells.size(); k-- > 0;)
        if (dayCells[k]->rect.Contains(point)) return dayCells[k].get();
    return nullptr;
}

Date TwMonthLayout::DateAt(gui::Point point) const {
    const TwMonthDayCell* cell = CellAt(point);
    return cell != nullptr ? cell->date : Date();
}

uint16_t TwMonthLayout::IndexOfCell(const TwMonthDayCell* cell) const {
    for (size_t k = 0; k < dayCells.size() && k < 0xFFFF; ++k)
        if (dayCells[k].get() == cell) return static_cast<uint16_t>(k);
    return 0xFFFF;
}

bool TwMonthLayout::IsInTitle(const TwMonthDayCell& cell, gui::Point point) const {
    return GetTitleRect(cell.rect).Contains(point);
}

bool TwMonthLayout::IsOverDayNumber(const TwMonthDayCell& cell, gui::Point point) const {
    gui::Rect title = GetTitleRect(cell.rect);
    title.left = std::max(title.left, title.right - MeasureText(cellFont, "31"));
    return title.Contains(point);
}

bool TwMonthLayout::IsOverEntryText(gui::Point point, const TwEventPiece& piece) const {
    return GetInnerRect(piece.Rect).Contains(point);
}

bool TwMonthLayout::IsPointInGrid(gui::Point point) const {
    if (columnX.empty() || rowY.empty()) return false;
    const size_t columns = std::min(static_cast<size_t>(std::max(columnCount, 0)), columnX.size() - 1);
    const size_t rows = std::min(static_cast<size_t>(std::max(rowCount, 0)), rowY.size() - 1);
    return point.x >= columnX[0] && point.x <= columnX[columns] && point.y >= rowY[0] && point.y <= rowY[rows];
}

bool TwMonthLayout::IsOverStartEdge(gui::Point point, const TwEventPiece& piece) const {
    return piece.Previous == nullptr && piece.Rect.Contains(point) && point.x < piece.Rect.left + quarterLine;
}

bool TwMonthLayout::IsOverEndEdge(gui::Point point, const TwEventPiece& piece) const {
    return piece.Next == nullptr && piece.Rect.Contains(point) && point.x > piece.Rect.right - quarterLine;
}

bool TwMonthLayout::IsOverStartTime(gui::Point point, const TwEventPiece& piece) const {
    if (piece.Previous != nullptr || !piece.Rect.Contains(point)) return false;
    const gui::Rect inner = GetInnerRect(piece.Rect);
    const int32_t w = inner.GetWidth();
    gui::OutputDevice device(viewWindow_);
    device.SetFont(cellFont);
    const int32_t t = GetTimeColumnWidth(device, showEndTimes != 0);
    int32_t limit = inner.left + w / 2;
    if (t < w / 2 + 1) {
        limit = inner.left + t - 1;
    } else if (showEndTimes != 0) {
        const int32_t t1 = GetTimeColumnWidth(device, false);
        if (t1 < w / 2 + 1) limit = inner.left + t1 - 1;
    }
    return point.x <= limit;
}

void TwMonthLayout::SelectSingleCell(const TwMonthDayCell* cell) {
    const uint16_t i = IndexOfCell(cell);
    MarkCellsSelected(i, i);
    cursorCell = i;
}

void TwMonthLayout::OnCellMarked(uint16_t index) {
    if (index < dayCells.size()) viewWindow_.Invalidate(GetTitleRect(dayCells[index]->rect));
}

void TwMonthLayout::OnCursorChanged() {
    if (ownerView != nullptr) ownerView->Invalidate(binding::UString(u".rox:Paste"));
}

// ---- title editing ----

void TwMonthLayout::BeginTitleEdit(TwEventPiece& piece, const gui::KeyEvent* key) {
    ownerView->PaintEventPieces(piece, true, false);
    if (!ownerView->MayModify(&piece) || !PlaceTitleEditor(piece)) return;
    titleEditEngine->SetText(binding::Narrow(piece.Title));
    const gui::Color light = GetStyleColors().light;
    gui::Window editor = titleEditWindow.GetWindow();
    editor.SetBackground(light);
    titleEditView->SetBackground(light);
    painterRef->editingTitle = 1;
    titleEditView->Refresh();
    editor.Show();
    editor.GrabFocus();
    if (key != nullptr) (void)titleEditView->KeyInput(*key);
}

void TwMonthLayout::EndTitleEdit(bool commit, bool deselect, bool selectCells) {
    TwMonthPainter& painter = *painterRef;
    TwEventPiece* piece = painter.selectedPiece;
    if (painter.editingTitle == 0 || piece == nullptr || !ownerView->MayModify(piece)) return;
    TakeEditedTitle(*piece);
    // Closed before the focus moves, so a focus change finds no edit to end.
    painter.editingTitle = 0;
    gui::Window editor = titleEditWindow.GetWindow();
    if (viewWindow_.ContainsFocus()) viewWindow_.GrabFocus();
    editor.Show(false);
    TwEventPiece& first = *piece->GetFirstPiece();
    if (selectCells) SelectEventCells(first.GetStart().GetDate(), first.GetEnd().GetDate());
    if (deselect) ownerView->PaintEventPieces(first, false, false);
    if (commit) painter.CommitSelected(&first);
}

void TwMonthLayout::HideTitleEditor() {
    painterRef->editingTitle = 0;
    gui::Window editor = titleEditWindow.GetWindow();
    if (editor.HasFocus()) viewWindow_.GrabFocus();
    editor.Show(false);
}

void TwMonthLayout::TakeEditedTitle(TwEventPiece& piece) {
    if (!ownerView->MayModify(&piece)) return;
    const binding::UString title = binding::Wide(titleEditEngine->GetText());
    if (title != piece.Title) painterRef->SetTitle(title, piece);
}

void TwMonthLayout::FinishPiece(TwEventPiece& piece) {
    if (painterRef->editingTitle != 0) {
        EndTitleEdit(true, false, true);
        return;
    }
    TwEventPiece& first = *piece.GetFirstPiece();
    SelectEventCells(first.GetStart().GetDate(), first.GetEnd().GetDate());
    painterRef->CommitSelected(&first);
}

bool TwMonthLayout::PlaceTitleEditor(TwEventPiece& piece) {
    // An unsaved event that cannot take its editor stays selected for the
    // user to see; finishing it would drop it at once.
    const auto giveUp = [&] {
        const bool newAndClosed = painterRef->editingTitle == 0 && painterRef->isNewPiece != 0 &&
                                  piece.GetFirstPiece() == painterRef->selectedPiece;
        if (!newAndClosed) FinishPiece(piece);
        return false;
    };
    TwEventPiece* shown = &piece;
    while (shown != nullptr && !IsDateShown(shown->StartDate)) shown = shown->Next;
    const TwMonthDayCell* cell = shown != nullptr ? GetCellOfDate(shown->StartDate) : nullptr;
    gui::Rect inner = shown != nullptr ? GetInnerRect(shown->Rect) : kOutside;
    if (inner == kOutside) inner = gui::Rect{};  // nothing left inside the entry
    const int32_t h = std::max(inner.bottom - inner.top + 1, titleEditEngine->GetTotalHeight());
    if (cell == nullptr || inner.IsEmpty() || inner.top + h - 1 > GetContentBottom(cell->rect.bottom))
        return giveUp();
    inner.bottom = inner.top + h - 1;
    int32_t w = inner.right - inner.left + 1;
    if (shown->DayEvent == 0) {
        const gui::OutputDevice device(viewWindow_);
        const int32_t withEnd = GetTimeColumnWidth(device, showEndTimes != 0);
        const int32_t startOnly = GetTimeColumnWidth(device, false);
        int32_t indent = titleIndent;
        if (w / 2 + 1 > withEnd) indent = withEnd;
        else if (showEndTimes != 0 && w / 2 + 1 > startOnly) indent = startOnly;
        inner.left += indent;
        w -= indent;
    }
    if (w <= 0) return giveUp();
    titleEditEngine->SetPaperSize({w, h});
    const gui::Rect area{0, 0, inner.right - inner.left, inner.bottom - inner.top};
    titleEditView->SetWindowArea(area);
    titleEditView->SetDocArea(area);
    // The editor window has no border of its own.
    titleEditWindow.GetWindow().SetPosSize(inner.left, inner.top, w, h, gui::kPosSizeAll);
    return true;
}

void TwMonthLayout::ReplaceTitleEditor() {
    if (painterRef->editingTitle != 0 && painterRef->selectedPiece != nullptr)
        (void)PlaceTitleEditor(*painterRef->selectedPiece);
}

bool TwMonthLayout::TitleEditKey(const gui::KeyEvent& key) {
    TwMonthPainter& painter = *painterRef;
    if (painter.editingTitle == 0) return ownerView->KeyInput(key);
    switch (key.code & 0x0FFF) {
        case gui::kKeyReturn: EndTitleEdit(true, false, true); return true;
        case gui::kKeyTab:
            EndTitleEdit(true, false, false);
            return ownerView->KeyInput(key);
        case gui::kKeyEscape:
            if (painter.isNewPiece != 0 && painter.selectedPiece != nullptr) {
                TwEventPiece& first = *painter.selectedPiece->GetFirstPiece();
                SelectEventCells(first.GetStart().GetDate(), first.GetEnd().GetDate());
                SelectCursorCell();
                painter.RemovePiece(&first);
            } else {
                HideTitleEditor();
                if (painter.selectedPiece != nullptr) painter.CommitSelected(painter.selectedPiece);
            }
            return true;
        default: return titleEditView->KeyInput(key);
    }
}

bool TwMonthLayout::IsInCellSelection(gui::Point point) const {
    if (cursorShown == 0) return false;
    const TwMonthDayCell* cell = CellAt(point);
    if (cell == nullptr || cursorStart >= dayCells.size() || cursorEnd >= dayCells.size()) return false;
    return dayCells[cursorStart]->date <= cell->date && cell->date <= dayCells[cursorEnd]->date;
}
