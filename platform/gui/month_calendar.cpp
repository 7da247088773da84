/*
 * Lays out, draws and runs a grid of month blocks, each with a title row, a weekday row and six
 * week rows. The free functions turn a layout into dates and rectangles and back, and painting and
 * hit testing share them, so what is drawn and what is clicked agree. Changes to the months on
 * show follow one path: take GetShown, alter layout_, then call Relayout, which refits the grid,
 * repaints and reports a changed range. Selected dates stay sorted and without duplicates, since
 * lookups search them by halves. An empty Date() stands for no day.
 */
#include "platform/gui/month_calendar.h"

#include <algorithm>
#include <utility>

#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"

namespace gui {

namespace {

using tools::Date;

// Goes back to the nearest firstWeekday on or before date. Adding 7 before the subtraction keeps
// the unsigned value from wrapping: day of week 2 with weeks starting on 6 gives (2 + 7 - 6) % 7 =
// 3 days back.
Date WeekStart(Date date, uint16_t firstWeekday) {
    return date - static_cast<int32_t>((date.GetDayOfWeek() + 7u - firstWeekday % 7u) % 7u);
}

Date MonthEnd(Date first) {
    Date last = first;
    last.SetDay(first.GetDaysInMonth());
    return last;
}

// Counts months from year 0, so a step across a year's end needs no special case: January 2024
// less one is 24288 - 1 = 24287, which is year 2023, remainder 11, so December. The result is held
// between January of year 1 and December 9999, and is the first of its month.
Date AddMonths(Date first, int32_t months) {
    const int64_t index = int64_t{first.GetYear()} * 12 + first.GetMonth() - 1 + months;
    const int64_t clamped = std::clamp<int64_t>(index, 12, int64_t{9999} * 12 + 11);
    return Date(static_cast<uint16_t>(clamped / 12), static_cast<uint16_t>(clamped % 12 + 1), 1);
}

// The first code points of a UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t end = 0;
    for (size_t taken = 0; end < text.size() && taken < count; ++taken) {
        // Takes one lead byte and then the continuation bytes (10xxxxxx) after it, so the cut
        // never splits a character.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

// The first day of week 1 of year under rule.
Date FirstWeekStart(uint32_t year, uint16_t firstWeekday, uint16_t rule) {
    const Date january(static_cast<uint16_t>(year), 1, 1);
    const Date start = WeekStart(january, firstWeekday);
    switch (rule) {
        case kWeekHoldsFirstJanuary:
            return start;
        case kWeekFirstFull:
            return start == january ? start : start + 7;
        default:  // kWeekFirstWithFourDays
            // At most 3 days before 1 January leave at least 4 of the week in the new year. With 4
            // days before it only 3 remain, and week 1 starts 7 days later.
            return january - start <= 3 ? start : start + 7;
    }
}

}  // namespace

Size MonthCalendarLayout::GetBlockSize() const {
    const int32_t columnsOfCells = weekNumbers ? 8 : 7;
    return {cell.width * columnsOfCells, cell.height * kBlockRows};
}

// Works for a firstMonth on any day, since a copy is set to the first. Near December 9999
// AddMonths stops, so later blocks repeat that month.
Date MonthCalendarLayout::GetMonth(uint16_t index) const {
    Date first = firstMonth;
    first.SetDay(1);
    return AddMonths(first, index);
}

Date MonthCalendarLayout::GetFirstShownDate() const {
    return WeekStart(GetMonth(0), firstWeekday);
}

// Runs to the end of the week that holds the last month's last day, so it may fall in the month
// after.
Date MonthCalendarLayout::GetLastShownDate() const {
    return WeekStart(MonthEnd(GetMonth(static_cast<uint16_t>(GetMonthCount() - 1))), firstWeekday) + 6;
}

// Blocks fill row by row: with 3 columns, index 4 is column 1 of row 1. The max keeps a layout
// with no columns yet from dividing by zero.
Point MonthCalendarLayout::GetBlockPos(uint16_t index) const {
    const Size block = GetBlockSize();
    const int32_t column = index % std::max<uint16_t>(columns, 1);
    const int32_t row = index / std::max<uint16_t>(columns, 1);
    return {column * (block.width + GetGap()), row * (block.height + GetGap())};
}

// Needs cell and weekNumbers set beforehand, since the block size comes from them. At least one
// block is kept, even in a window too small for it.
void FitMonthCalendarLayout(MonthCalendarLayout& layout, Size size) {
    const Size block = layout.GetBlockSize();
    const int32_t gap = layout.GetGap();
    const auto fit = [gap](int32_t room, int32_t each) {
        // n blocks need only n - 1 gaps, so one gap is added to the room: 310 wide with blocks of
        // 100 and a gap of 5 gives 315 / 105 = 3.
        return std::clamp<int32_t>((room + gap) / std::max(each + gap, 1), 1, MonthCalendarLayout::kMaxMonths);
    };
    layout.columns = static_cast<uint16_t>(fit(size.width, block.width));
    // Dividing the limit by the columns keeps columns times rows within kMaxMonths; as columns
    // never exceeds that limit, at least one row remains.
    layout.rows = static_cast<uint16_t>(
        std::min<int32_t>(fit(size.height, block.height), MonthCalendarLayout::kMaxMonths / layout.columns));
}

// A cell of block index: its week row (0..5) and weekday column (0..6).
static Rect CellRect(const MonthCalendarLayout& layout, uint16_t index, int32_t week, int32_t column) {
    const Point block = layout.GetBlockPos(index);
    const int32_t lead = layout.weekNumbers ? 1 : 0;
    // The 2 skips the title and weekday rows, and lead skips the week number column.
    return Rect::FromPosSize({block.x + (lead + column) * layout.cell.width, block.y + (2 + week) * layout.cell.height},
                             layout.cell);
}

// Whether block index shows date: its own month's days, the first block the
// days of its first week too, the last block those of its last week.
static bool BlockShows(const MonthCalendarLayout& layout, uint16_t index, Date date) {
    const Date month = layout.GetMonth(index);
    if (date.GetYear() == month.GetYear() && date.GetMonth() == month.GetMonth()) return true;
    // Only the outer blocks show days of neighbouring months. Between two blocks such days are
    // left out, so a date is not shown twice.
    if (index == 0 && date < month) return date >= layout.GetFirstShownDate();
    if (index + 1 == layout.GetMonthCount() && date > month) return date <= layout.GetLastShownDate();
    return false;
}

Date GetMonthCalendarDateAt(const MonthCalendarLayout& layout, Point point) {
    const Size block = layout.GetBlockSize();
    for (uint16_t index = 0; index < layout.GetMonthCount(); ++index) {
        const Point pos = layout.GetBlockPos(index);
        if (!Rect::FromPosSize(pos, block).Contains(point)) continue;
        const int32_t lead = layout.weekNumbers ? 1 : 0;
        // The week number column comes out as -1 here, and the title and weekday rows as -2 and -1
        // below, so one range check turns them all away.
        const int32_t column = (point.x - pos.x) / layout.cell.width - lead;
        const int32_t week = (point.y - pos.y) / layout.cell.height - 2;
        if (column < 0 || column > 6 || week < 0 || week > 5) return Date();
        const Date date = WeekStart(layout.GetMonth(index), layout.firstWeekday) + week * 7 + column;
        // A cell left blank in this block gives no date, although the arithmetic finds one.
        return BlockShows(layout, index, date) ? date : Date();
    }
    return Date();
}

Rect GetMonthCalendarDateRect(const MonthCalendarLayout& layout, Date date) {
    for (uint16_t index = 0; index < layout.GetMonthCount(); ++index) {
        if (!BlockShows(layout, index, date)) continue;
        // Never negative, as BlockShows admits nothing before the block's first week. An offset of
        // 17 is week 2, column 3.
        const int32_t offset = date - WeekStart(layout.GetMonth(index), layout.firstWeekday);
        return CellRect(layout, index, offset / 7, offset % 7);
    }
    return Rect();
}

// Numbers the whole week rather than the day, so all seven days agree even across New Year. With
// weeks from Monday and the four-day rule, 30 December 2024 is in week 1 of 2025, while 1 January
// 2021 lies before that year's week 1 and counts on from 2020 as week 53.
uint16_t GetWeekOfYear(Date date, uint16_t firstWeekday, uint16_t rule) {
    const Date week = WeekStart(date, firstWeekday);
    uint32_t year = date.GetYear();
    if (week >= FirstWeekStart(year + 1, firstWeekday, rule)) return 1;
    Date first = FirstWeekStart(year, firstWeekday, rule);
    if (week < first && year > 0) first = FirstWeekStart(year - 1, firstWeekday, rule);
    return static_cast<uint16_t>((week - first) / 7 + 1);
}

MonthCalendar::MonthCalendar(const Window& parent, uint32_t style)
    : style_(style), international_(Settings::GetInternational()), current_(Date::Today()), cursor_(current_) {
    window_ = Window::Create(WindowKind::kChild, parent, 0);
    window_.SetHandler(&handler_);
    window_.SetDropTarget(true);
    layout_.firstMonth = Date(static_cast<uint16_t>(current_.GetYear()), current_.GetMonth(), 1);
    layout_.firstWeekday = international_.firstWeekday;
    layout_.weekNumbers = (style & kStyleWeekNumbers) != 0;
    OutputDevice device(window_);
    const Size digits = device.GetTextSize("00");
    // Room for two digits plus a margin. It must be set before the fit below, which divides the
    // window by blocks made of these cells.
    layout_.cell = {digits.width + 10, digits.height + 4};
    FitMonthCalendarLayout(layout_, window_.GetOutputSize());
    window_.Show();
}

MonthCalendar::~MonthCalendar() {
    // Detached first, so that nothing the window sends while it is destroyed reaches an object on
    // its way out.
    window_.SetHandler(nullptr);
    window_.Destroy();
}

void MonthCalendar::SetInternational(const International& international) {
    // Taken before the layout changes; afterwards Relayout would have nothing to compare with and
    // would miss the new range.
    const Shown shown = GetShown();
    international_ = international;
    layout_.firstWeekday = international.firstWeekday % 7u;
    Relayout(shown);
}

void MonthCalendar::SetCurrentDate(Date date) {
    const Shown shown = GetShown();
    current_ = date;
    layout_.firstMonth = Date(static_cast<uint16_t>(date.GetYear()), date.GetMonth(), 1);
    Relayout(shown);
}

// Neither scrolls to the date nor calls cursorMoved_; only a click reports the move.
void MonthCalendar::SetCursorDate(Date date) {
    cursor_ = date;
    window_.Invalidate();
}

// Picks the month whose first week begins on date. With weeks from Monday, 29 January 2024 begins
// the week of 1 February, so February is shown first; 15 January shows January.
void MonthCalendar::SetFirstShownDate(Date date) {
    const Date next = AddMonths(Date(static_cast<uint16_t>(date.GetYear()), date.GetMonth(), 1), 1);
    SetCurrentDate(WeekStart(next, layout_.firstWeekday) == date ? next : date);
}

uint16_t MonthCalendar::GetShownDayCount() const {
    return static_cast<uint16_t>(layout_.GetLastShownDate() - layout_.GetFirstShownDate());
}

Date MonthCalendar::GetSelectedDate(uint16_t index) const {
    return index < selected_.size() ? selected_[index] : Date();
}

bool MonthCalendar::IsDateSelected(Date date) const {
    return std::binary_search(selected_.begin(), selected_.end(), date);
}

// Inserting at the lower bound keeps the order IsDateSelected relies on. Selecting a selected
// date, or dropping one that is not, changes nothing, and selectChanged_ is not called from here.
void MonthCalendar::SelectDate(Date date, bool select) {
    const auto at = std::lower_bound(selected_.begin(), selected_.end(), date);
    const bool present = at != selected_.end() && *at == date;
    if (select && !present) selected_.insert(at, date);
    if (!select && present) selected_.erase(at);
    window_.Invalidate();
}

void MonthCalendar::SelectNone() {
    selected_.clear();
    window_.Invalidate();
}

// A date has one text, so a second call replaces the first. Paint marks the day, and the text
// becomes the help text under the mouse.
void MonthCalendar::AddDateInfo(Date date, std::string_view text) {
    marks_[date] = std::string(text);
    window_.Invalidate();
}

void MonthCalendar::RemoveDateInfo(Date date) {
    marks_.erase(date);
    window_.Invalidate();
}

void MonthCalendar::RemoveAllDateInfo() {
    marks_.clear();
    window_.Invalidate();
}

std::string MonthCalendar::GetDateInfo(Date date) const {
    const auto found = marks_.find(date);
    return found != marks_.end() ? found->second : std::string();
}

void MonthCalendar::MouseButtonDown(const MouseEvent& event) {
    if ((event.code & kMouseLeft) == 0) return;
    const Point point{event.x, event.y};
    const Size block = layout_.GetBlockSize();
    const int32_t arrow = kArrowCells * layout_.cell.width;
    // The arrows sit in the title rows of the first and of the top right month.
    const Point first = layout_.GetBlockPos(0);
    // The clickable strip is kArrowCells wide, though Paint draws the sign in a single cell.
    if (Rect::FromPosSize(first, {arrow, layout_.cell.height}).Contains(point)) {
        ScrollMonths(-1);
        return;
    }
    const Point last = layout_.GetBlockPos(static_cast<uint16_t>(layout_.columns - 1));
    if (Rect::FromPosSize({last.x + block.width - arrow, last.y}, {arrow, layout_.cell.height}).Contains(point)) {
        ScrollMonths(1);
        return;
    }
    const Date date = GetDateAt(point);
    if (date == Date()) return;
    // The cursor moves, and its handler runs, before the selection changes, so that handler still
    // finds the old selection.
    if (date != cursor_) {
        SetCursorDate(date);
        if (cursorMoved_) cursorMoved_();
    }
    // Control toggles the one day and keeps the others; a plain click leaves only the clicked day,
    // and is reported even if that day was already the sole selection.
    if ((event.code & kModControl) != 0) {
        SelectDate(date, !IsDateSelected(date));
    } else {
        selected_.assign(1, date);
        window_.Invalidate();
    }
    if (selectChanged_) selectChanged_();
}

void MonthCalendar::Resize() {
    Relayout(GetShown());
}

void MonthCalendar::Command(const CommandEvent& event) {
    // One month for each wheel event, whatever the size of delta; a positive delta goes back.
    if (event.code == kCommandWheel && event.mode == 1 && event.delta != 0) ScrollMonths(event.delta > 0 ? -1 : 1);
}

void MonthCalendar::RangeChanged() {
    if (rangeChanged_) rangeChanged_();
}

// Steps from the first month on show, not from the current date, which moves to the first of the
// new month. Cursor and selection stay as they are.
void MonthCalendar::ScrollMonths(int32_t months) {
    SetCurrentDate(AddMonths(layout_.GetMonth(0), months));
}

// The report comes last, so a handler that asks for the range finds the new layout. A resize that
// leaves the same range only repaints.
void MonthCalendar::Relayout(const Shown& before) {
    FitMonthCalendarLayout(layout_, window_.GetOutputSize());
    window_.Invalidate();
    if (GetShown() != before) RangeChanged();
}

bool MonthCalendar::HandleEvent(const Event& event) {
    switch (event.kind) {
        case EventKind::kMouseButtonDown:
            MouseButtonDown(event.mouse);
            return true;
        case EventKind::kMouseMove: {
            const std::string tip = GetDateInfo(GetDateAt({event.mouse.x, event.mouse.y}));
            // Set only when it differs, as moves within one day come in numbers. Off the dates the
            // lookup normally finds no text, which clears the old one.
            if (tip != window_.GetHelpText()) window_.SetHelpText(tip);
            return false;
        }
        case EventKind::kCommand:
            Command(event.command);
            return true;
        default:
            return false;
    }
}

void MonthCalendar::Paint(OutputDevice& device, const Rect& /*area*/) {
    const StyleSettings style = Settings::GetStyle();
    const Size size = window_.GetOutputSize();
    const Font font = device.GetFont();
    Font bold = font;
    bold.weight = 7;
    device.SetFillColor(style.field);
    device.SetLineColor(style.field);
    // The whole window is filled first, so gaps and blank cells need no drawing of their own.
    device.DrawRect(Rect::FromPosSize({0, 0}, size));
    const Size cell = layout_.cell;
    const Size block = layout_.GetBlockSize();
    const int32_t lead = layout_.weekNumbers ? cell.width : 0;
    const Date today = Date::Today();
    for (uint16_t index = 0; index < layout_.GetMonthCount(); ++index) {
        const Point pos = layout_.GetBlockPos(index);
        const Date month = layout_.GetMonth(index);

        // Title, with the scroll arrows on the first and the top right month.
        const Rect title = Rect::FromPosSize(pos, {block.width, cell.height});
        device.SetFillColor(style.face);
        device.SetLineColor(style.face);
        device.DrawRect(title);
        device.SetTextColor(style.faceText);
        device.SetFont(bold);
        device.DrawText(title,
                        international_.GetMonthName(month.GetMonth(), true) + " " + std::to_string(month.GetYear()),
                        kTextCenter | kTextVCenter | kTextEllipsis);
        device.SetFont(font);
        if (index == 0) device.DrawText(Rect::FromPosSize(pos, cell), "<", kTextCenter | kTextVCenter);
        if (index + 1 == layout_.columns) {
            device.DrawText(Rect::FromPosSize({pos.x + block.width - cell.width, pos.y}, cell), ">",
                            kTextCenter | kTextVCenter);
        }

        // Weekday names, then the weeks.
        device.SetTextColor(style.fieldText);
        for (int32_t column = 0; column < 7; ++column) {
            const uint16_t weekday = static_cast<uint16_t>((layout_.firstWeekday + column) % 7);
            device.DrawText(Rect::FromPosSize({pos.x + lead + column * cell.width, pos.y + cell.height}, cell),
                            FirstCharacters(international_.GetDayName(weekday, false), 2),
                            kTextCenter | kTextVCenter);
        }
        device.SetLineColor(style.shadow);
        // The last pixel row of the weekday names: with cells 17 high it is at 33, and the first
        // week starts at 34.
        device.DrawLine({pos.x, pos.y + 2 * cell.height - 1}, {pos.x + block.width - 1, pos.y + 2 * cell.height - 1});
        const Date start = WeekStart(month, layout_.firstWeekday);
        // Six rows are enough: a month of 31 days with 6 days before it takes 37 of the 42 cells.
        for (int32_t week = 0; week < 6; ++week) {
            bool rowShown = false;
            for (int32_t column = 0; column < 7; ++column) {
                const Date date = start + week * 7 + column;
                if (!BlockShows(layout_, index, date)) continue;
                rowShown = true;
                const Rect rect = CellRect(layout_, index, week, column);
                const bool own = date.GetMonth() == month.GetMonth();
                // The fill goes down before the outlines and the number, which it would otherwise
                // cover.
                if (IsDateSelected(date)) {
                    device.SetFillColor(style.highlight);
                    device.SetLineColor(style.highlight);
                    device.DrawRect(rect);
                    device.SetTextColor(style.highlightText);
                } else {
                    device.SetTextColor(own ? style.fieldText : style.shadow);
                }
                if (date == today) {
                    device.SetLineColor(style.dark);
                    device.OutlineRect(rect);
                }
                if (date == cursor_) {
                    // Inside today's outline, so both show on one day.
                    device.SetLineColor(style.highlight);
                    device.OutlineRect(Rect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1});
                }
                const bool marked = marks_.count(date) != 0;
                if (marked) device.SetFont(bold);
                device.DrawText(rect, std::to_string(date.GetDay()), kTextCenter | kTextVCenter);
                if (marked) {
                    // A bar under the number, so marks show without colour too.
                    device.SetLineColor(device.GetTextColor());
                    device.DrawLine({rect.left + 4, rect.bottom - 1}, {rect.right - 4, rect.bottom - 1});
                    device.SetFont(font);
                }
            }
            // Rows without a shown day get no number. The row's first day serves for the count
            // even if its own cell is blank.
            if (rowShown && layout_.weekNumbers) {
                device.SetTextColor(style.shadow);
                const Date weekDate = start + week * 7;
                device.DrawText(Rect::FromPosSize({pos.x, pos.y + (2 + week) * cell.height}, cell),
                                std::to_string(GetWeekOfYear(weekDate, layout_.firstWeekday,
                                                             international_.weekCountStart)),
                                kTextCenter | kTextVCenter);
            }
        }
    }
}

}  // namespace gui
