// A small month calendar: whole months side by side and below each other, as
// many as fill its window, starting with the month of its current date. The
// first month also shows the days of its first week before the 1st, the last
// month the days of its last week after its end; together they are the shown
// range. Weeks start on the international settings' first weekday; with
// kStyleWeekNumbers each week row leads with its number by the settings'
// week-count rule.
//
// It keeps a set of selected dates (ascending, each once) and a text per
// marked date, which shows as the tip over that date. A click selects a date
// (with Ctrl it toggles one) and moves the cursor date there, the arrows
// beside the first and last month's titles and the wheel scroll by months. Every change of the shown range is
// told through RangeChanged, whose base calls the range-changed handler. The
// window is a drop target; which drops it takes is the owner's choice.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/geometry.h"
#include "platform/gui/international.h"
#include "platform/gui/month_calendar_range.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"
#include "platform/tools/date_time.h"

namespace gui {

// Where a month calendar draws what: plain geometry, so hit tests need no
// window.
struct MonthCalendarLayout {
    // Months per calendar at most; keeps the day count well inside 16 bits.
    static constexpr uint16_t kMaxMonths = 24;
    // Rows of a month block: its title, the weekday names, six weeks.
    static constexpr int32_t kBlockRows = 8;

    tools::Date firstMonth = tools::Date(2000, 1, 1);  // the 1st of the first month
    uint16_t firstWeekday = 0;  // 0 Monday .. 6 Sunday
    bool weekNumbers = false;
    Size cell{24, 18};               // one day's cell, in pixels
    uint16_t columns = 1;            // months across
    uint16_t rows = 1;               // and down

    uint16_t GetMonthCount() const { return static_cast<uint16_t>(columns * rows); }
    // One month's block, and the gap between blocks.
    Size GetBlockSize() const;
    int32_t GetGap() const { return cell.width / 2; }
    // The 1st of the month shown in block index (months in reading order).
    tools::Date GetMonth(uint16_t index) const;
    tools::Date GetFirstShownDate() const;
    tools::Date GetLastShownDate() const;
    // The block's top left corner.
    Point GetBlockPos(uint16_t index) const;
};

// The months across and down that fill size, at least one each way, at most
// kMaxMonths together.
void FitMonthCalendarLayout(MonthCalendarLayout& layout, Size size);
// The shown date whose cell holds point; no date (0) elsewhere.
tools::Date GetMonthCalendarDateAt(const MonthCalendarLayout& layout, Point point);
// The cell of a shown date; empty for a date not shown.
Rect GetMonthCalendarDateRect(const MonthCalendarLayout& layout, tools::Date date);
// The week of the year of date, weeks starting on firstWeekday, the first
// week chosen by rule (kWeekHoldsFirstJanuary, kWeekFirstWithFourDays,
// kWeekFirstFull); days before the first week belong to the last week of the
// year before.
uint16_t GetWeekOfYear(tools::Date date, uint16_t firstWeekday, uint16_t rule);

class MonthCalendar : public MonthCalendarRange {
public:
    static constexpr uint32_t kStyleWeekNumbers = 0x20000;
    // Width of the scroll arrows beside the titles, in cells.
    static constexpr int32_t kArrowCells = 1;

    // Makes the calendar's window on parent; the current date is today, the
    // settings the application's.
    MonthCalendar(const Window& parent, uint32_t style);
    ~MonthCalendar() override;
    MonthCalendar(const MonthCalendar&) = delete;
    MonthCalendar& operator=(const MonthCalendar&) = delete;

    const Window& GetWindow() const { return window_; }
    uint32_t GetStyle() const { return style_; }

    void SetInternational(const International& international);
    const International& GetInternational() const { return international_; }

    // The month of date becomes the first shown.
    void SetCurrentDate(tools::Date date);
    tools::Date GetCurrentDate() const { return current_; }
    // The date with the cursor (outlined); today at first. Setting it
    // neither scrolls nor tells the cursor handler: only the user's moves do.
    void SetCursorDate(tools::Date date);
    tools::Date GetCursorDate() const { return cursor_; }
    // The month whose first week starts on date becomes the first shown (as
    // GetFirstShownDate tells it); for another date the month of date. The
    // cursor stays.
    void SetFirstShownDate(tools::Date date);
    const MonthCalendarLayout& GetLayout() const { return layout_; }

    tools::Date GetFirstShownDate() const override { return layout_.GetFirstShownDate(); }
    // Days after the first shown one up to the last.
    uint16_t GetShownDayCount() const override;
    tools::Date GetLastShownDate() const { return layout_.GetLastShownDate(); }

    uint16_t GetSelectedDateCount() const { return static_cast<uint16_t>(selected_.size()); }
    // Ascending; no date (0) past the last.
    tools::Date GetSelectedDate(uint16_t index) const;
    bool IsDateSelected(tools::Date date) const;
    void SelectDate(tools::Date date, bool select = true);
    void SelectNone();

    tools::Date GetDateAt(Point point) const { return GetMonthCalendarDateAt(layout_, point); }

    // Marks date with text (replacing its mark); the text is the tip over it.
    void AddDateInfo(tools::Date date, std::string_view text);
    void RemoveDateInfo(tools::Date date);
    void RemoveAllDateInfo();
    // Empty for a date without a mark.
    std::string GetDateInfo(tools::Date date) const;
    size_t GetDateInfoCount() const { return marks_.size(); }

    // Drops on a date, the event's position in the calendar's pixels. The
    // base takes none; an owner derived from the calendar decides.
    virtual bool AcceptDrop(DropEvent& /*event*/) { return false; }
    virtual bool ExecuteDrop(DropEvent& /*event*/) { return false; }

    void SetRangeChangedHandler(std::function<void()> handler) { rangeChanged_ = std::move(handler); }
    // The user changed the selection.
    void SetSelectHandler(std::function<void()> handler) { selectChanged_ = std::move(handler); }
    // The user moved the cursor date; told before the selection's handler.
    void SetCursorHandler(std::function<void()> handler) { cursorMoved_ = std::move(handler); }

protected:
    // The window's events. An owner derived from the calendar extends these
    // and calls the base for the calendar's own handling.
    virtual void MouseButtonDown(const MouseEvent& event);
    virtual void Resize();
    virtual void Command(const CommandEvent& event);
    // The shown range changed; the base calls the range-changed handler.
    virtual void RangeChanged();
    // A drop arrived on the window; the base executes it.
    virtual bool DropArrived(DropEvent& event) { return ExecuteDrop(event); }

private:
    class Handler final : public WindowHandler {
    public:
        explicit Handler(MonthCalendar& calendar) : calendar_(calendar) {}
        void OnResize() override { calendar_.Resize(); }
        void OnPaint(OutputDevice& device, const Rect& area) override { calendar_.Paint(device, area); }
        bool OnEvent(const Event& event) override { return calendar_.HandleEvent(event); }
        bool OnQueryDrop(DropEvent& event) override { return calendar_.AcceptDrop(event); }
        bool OnExecuteDrop(DropEvent& event) override { return calendar_.DropArrived(event); }

    private:
        MonthCalendar& calendar_;
    };

    bool HandleEvent(const Event& event);
    void Paint(OutputDevice& device, const Rect& area);
    // The shown range: its first day and further days.
    using Shown = std::pair<tools::Date, uint16_t>;
    Shown GetShown() const { return {GetFirstShownDate(), GetShownDayCount()}; }
    // Lays the months out again; tells RangeChanged when the range is not
    // the one shown before.
    void Relayout(const Shown& before);
    // Moves the first shown month by months.
    void ScrollMonths(int32_t months);

    Window window_;
    Handler handler_{*this};
    uint32_t style_;
    International international_;
    tools::Date current_;
    tools::Date cursor_;
    MonthCalendarLayout layout_;
    std::vector<tools::Date> selected_;         // ascending, each once
    std::map<tools::Date, std::string> marks_;  // date -> tip text
    std::function<void()> rangeChanged_;
    std::function<void()> selectChanged_;
    std::function<void()> cursorMoved_;
};

}  // namespace gui
