#include "client/views/month/TwMonthLayout.h"

#include <algorithm>

#include "client/browsers/TwCalendarControl.h"
#include "client/frame/TwFrame.h"
#include "client/options/TwEventViewOptions.h"
#include "client/options/TwMonthViewOptions.h"
#include "client/views/month/MonthDates.h"
#include "client/views/month/TwMonthViewBase.h"
#include "core/values/TwResId.h"
#include "platform/binding/ustring.h"
#include "platform/gui/international.h"
#include "platform/gui/month_calendar.h"
#include "platform/gui/settings.h"

using tools::Date;
using tools::DateTime;

namespace {

constexpr uint16_t kBoldWeight = 7;

}  // namespace

TwMonthLayout::TwMonthLayout(TwMonthViewBase& owner, TwMonthPainter& painter, const gui::Window& viewWindow,
                             const gui::Font& font, const CDateList& dates, uint8_t compression, uint8_t displayStyle,
                             uint8_t kind, bool align)
    : TwMonthEditLayout(owner, painter, viewWindow, [this] { OnStartup(); }), ownerView(&owner) {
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
    gui::Font font = cellFont;
    const Date today = Date::Today();
    for (const auto& cell : dayCells)
        if (cell->isRowStart && cell->date == today) font.weight = kBoldWeight;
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
