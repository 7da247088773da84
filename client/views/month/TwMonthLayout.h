// The month view's layout: the grid with the rules of the two kinds (2 the
// weeks of one month, 4 a free list of weeks of chosen weekdays), the
// option sets it reads at its start and writes back at its end, the switch
// between the kinds, the row titles of the first cells and the small
// calendar that follows the shown dates. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/frame/CDateList.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/month/TwMonthEditLayout.h"
#include "platform/gui/event.h"
#include "platform/gui/output_device.h"
#include "platform/gui/window.h"
#include "platform/tools/date_time.h"

struct TwMonthViewOptions;

class TwMonthLayout final : public TwMonthEditLayout {
public:
    static constexpr const char16_t* kSingleMonthOptionsName = u"MonthViewOptionsSingleMonth";
    static constexpr const char16_t* kMultiWeekOptionsName = u"MonthViewOptionsMultiWeek";
    // "Week", put in front of the week numbers of the row titles.
    static constexpr uint16_t kWeekLabelText = 515;

    // compression: 2 vertical, 1 horizontal, else none; kind 2 or 4. With
    // align the dates of the kind are built around the first given date and
    // the cursor put on it.
    TwMonthLayout(TwMonthViewBase& owner, TwMonthPainter& painter, const gui::Window& viewWindow, const gui::Font& font,
                  const CDateList& dates, uint8_t compression, uint8_t displayStyle, uint8_t kind, bool align);
    // Writes the settings back.
    ~TwMonthLayout() override;

    // ---- the kinds ----
    // To kind around date (force: also when already of that kind); the
    // view lays out anew and the cursor stays on the nearest shown dates.
    void SetKind(uint8_t kind, tools::Date date, bool force);
    // Kind 2: the month of date; kind 4: the weeks moved to date's week.
    void BuildDatesAround(CDateList& list, tools::Date date);
    void BuildMonthDates(CDateList& list, tools::Date date);
    // The weeks moved to date's week; with both option sets the weekdays
    // of the view options.
    void BuildWeekDates(CDateList& list, tools::Date date);
    void RestoreCursor(tools::Date first, tools::Date last, bool show);

    // ---- options ----
    void FindMonthOptions();
    void LoadMonthDates(CDateList& list) const;
    void StoreMonthDates() const;
    bool ReadOptionValues();
    // Takes the options again; the view lays out anew when they changed it.
    void ReadOptions();
    void WriteOptions() const;

    // ---- texts ----
    void SetTextHeight(int32_t height);
    // The titles of the rows' first cells, all of one form that fits.
    void FormatRowTitles();
    // Texts of a row title from level (3 long month name, 2 short, 1 no
    // week, 0 the day alone) down until they fit width; the level reached.
    uint16_t FormatRowTitle(const TwMonthDayCell& cell, uint16_t level, const gui::Font& font, int32_t width,
                            std::string& weekText, std::string& dayText) const;
    void ClearUsedLines() override;

    // ---- painting ----
    // The style's colours, read at every paint.
    struct Colors {
        gui::Color face = 0xC0C0C0;
        gui::Color light = 0xFFFFFF;
        gui::Color shadow = 0x808080;
        gui::Color dark = 0x000000;
        gui::Color selection = 0x000080;
        gui::Color inactiveSelection = 0x808080;
    };
    static Colors GetStyleColors();
    // Odd months light, even ones the face colour: the grid's shade
    // changes from month to month.
    static gui::Color GetDateColor(tools::Date date, const Colors& colors);
    gui::Color GetSelectionColor(const Colors& colors) const;
    // The long name while keepLong is set and it fits width; else the short
    // one, and keepLong is cleared.
    static std::string GetWeekdayName(bool& keepLong, uint16_t weekday, int32_t width,
                                      const gui::OutputDevice& device);
    // Two names joined by "/" (weekday and the second weekend day), the
    // long ones when they fit width.
    std::string GetWeekendName(uint16_t weekday, int32_t width, const gui::OutputDevice& device, bool join) const;
    void PaintWeekdayHeader(gui::OutputDevice& device, const gui::Rect& paint, const Colors& colors) const;
    void PaintDayTitles(gui::OutputDevice& device, const gui::Rect& paint, const Colors& colors) const;
    void PaintDayTitle(const TwMonthDayCell& cell, gui::OutputDevice& device, const Colors& colors) const;
    void PaintDayBodies(gui::OutputDevice& device, const gui::Rect& paint, const Colors& colors) const;
    void PaintDayBody(const TwMonthDayCell& cell, gui::OutputDevice& device, const Colors& colors) const;
    // The current font, bold and underlined: today's date.
    static gui::Font EmphasisedFont(gui::Font font);

    // ---- entries ----
    // Shrunk by textMargin; (-10, -10, -10, -10) when nothing is left.
    gui::Rect GetInnerRect(const gui::Rect& rect) const;
    // An all-day piece's bar on its line, marking that line in its cells;
    // empty when hidden or below the cell's content.
    gui::Rect GetDayEntryRect(const TwEventPiece& piece) override;
    // A timed piece on the first free line of its cell, stored in Lane.
    gui::Rect GetTimedEntryRect(TwEventPiece& piece) override;
    // "12:00" ("12:00pm" on a 12-hour clock) plus 6; with both the sample
    // written twice, each with a blank.
    static int32_t GetTimeColumnWidth(const gui::OutputDevice& device, bool both);
    // Which time columns a timed entry w pixels wide shows (t1 the start
    // column's width, t2 both columns') and where its title starts,
    // relative to the inner left.
    struct TimedColumns {
        bool start = false;
        bool end = false;
        int32_t titleStart = 0;
    };
    static TimedColumns PlanTimedColumns(int32_t w, int32_t t1, int32_t t2, bool showEndTimes, int32_t titleIndent);
    // " << " for a piece continued from the day before, else its start
    // time; " >>  " for one continuing, else the event's end time.
    static std::string GetStartColumnText(const TwEventPiece& piece);
    static std::string GetEndColumnText(const TwEventPiece& piece);
    void PaintDayEntry(const TwEventPiece& piece, gui::OutputDevice& device, const gui::Rect& clip, bool selected,
                       bool frameOnly, const Colors& colors) const;
    void PaintTimedEntry(const TwEventPiece& piece, gui::OutputDevice& device, const gui::Rect& clip, bool selected,
                         bool frameOnly, const Colors& colors) const;

    // ---- title editing ----
    // The editor over the piece's entry with its title; a key that started
    // the edit goes into it. Nothing opens when the user may not modify the
    // piece or the editor does not fit.
    void BeginTitleEdit(TwEventPiece& piece, const gui::KeyEvent* key);
    void StartTitleEdit(TwEventPiece& piece) { BeginTitleEdit(piece, nullptr); }
    // The text into the selected piece, the editor gone; with commit the
    // piece stored.
    void EndTitleEdit(bool commit, bool deselect, bool selectCells);
    void EndTitleEditing() override { EndTitleEdit(false, false, true); }
    void HideTitleEditor() override;
    // The editor's lines, joined by "\n", as the piece's title.
    void TakeEditedTitle(TwEventPiece& piece);
    // An open editor closed and stored, else the piece committed.
    void FinishPiece(TwEventPiece& piece);
    // The editor over the first shown piece of the chain; false (and the
    // piece finished) when it does not fit there.
    bool PlaceTitleEditor(TwEventPiece& piece);
    // After a resize, while editing.
    void ReplaceTitleEditor();
    // Return stores, Escape cancels, Tab stores and goes on to the view.
    bool TitleEditKey(const gui::KeyEvent& key) override;

    // ---- the small calendar ----
    // Its selection becomes the shown dates; direction as the calendar's.
    void SyncCalendarControl(int16_t direction);
    void OnStartup();

    TwMonthViewBase* ownerView;
    TwMonthViewOptions* monthOptions = nullptr;
    std::string weekLabel;
    int32_t linePitch = kDefaultHeaderHeight + 2;
    int32_t titleIndent = 4;

    // ---- hit tests (the last cell or piece holding the point wins) ----
    TwMonthDayCell* CellAt(gui::Point point) const;
    tools::Date DateAt(gui::Point point) const;
    uint16_t IndexOfCell(const TwMonthDayCell* cell) const;
    bool IsInTitle(const TwMonthDayCell& cell, gui::Point point) const;
    // Over the day number at the right end of the cell's title strip.
    bool IsOverDayNumber(const TwMonthDayCell& cell, gui::Point point) const;
    bool IsOverEntryText(gui::Point point, const TwEventPiece& piece) const;
    // Between the outer column and row edges, edges included.
    bool IsPointInGrid(gui::Point point) const;
    // A day entry's own first or last day, within a quarter line of its end.
    bool IsOverStartEdge(gui::Point point, const TwEventPiece& piece) const;
    bool IsOverEndEdge(gui::Point point, const TwEventPiece& piece) const;
    // A timed entry's start-time column; its end as for a day entry.
    bool IsOverStartTime(gui::Point point, const TwEventPiece& piece) const;
    bool IsOverEndEdgeOfTimed(gui::Point point, const TwEventPiece& piece) const { return IsOverEndEdge(point, piece); }
    // The day under the point lies in the shown cell selection.
    bool IsInCellSelection(gui::Point point) const;
    // The selection marks in the selected cells' title strips.
    void SelectSingleCell(const TwMonthDayCell* cell);

protected:
    void OnCellsPlaced() override { FormatRowTitles(); }
    void OnCellMarked(uint16_t index) override;
    void OnCursorChanged() override;

private:
    gui::Window viewWindow_;
};
