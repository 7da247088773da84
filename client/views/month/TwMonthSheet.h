// The month view's sheet: the grid in the view window with the rules of the
// two kinds (2 the weeks of one month, 4 a free list of weeks of chosen
// weekdays), the option sets it reads at its start and writes back at its
// end, the switch between the kinds, the row titles of the first cells, the
// rectangles entries take in the cells, hit tests, the title editor and the
// small calendar that follows the shown dates. It paints nothing itself
// (that is TwMonthPainter). GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/frame/CDateList.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/month/TwMonthEditSheet.h"
#include "platform/gui/event.h"
#include "platform/gui/output_device.h"
#include "platform/gui/window.h"
#include "platform/tools/date_time.h"

struct TwMonthViewOptions;

class TwMonthSheet final : public TwMonthEditSheet {
public:
    static constexpr const char16_t* kSingleMonthOptionsName = u"MonthViewOptionsSingleMonth";
    static constexpr const char16_t* kMultiWeekOptionsName = u"MonthViewOptionsMultiWeek";
    // "Week", put in front of the week numbers of the row titles.
    static constexpr uint16_t kWeekLabelText = 515;

    // compression: 2 vertical, 1 horizontal, else none; kind 2 or 4. With
    // align the dates of the kind are built around the first given date and
    // the cursor put on it.
    TwMonthSheet(TwMonthViewBase& owner, TwMonthLayout& layout, const gui::Window& viewWindow, const gui::Font& font,
                 const CDateList& dates, uint8_t compression, uint8_t displayStyle, uint8_t kind, bool align);
    // Writes the settings back.
    ~TwMonthSheet() override;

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

    // ---- entries ----
    // Shrunk by textMargin; (-10, -10, -10, -10) when nothing is left.
    gui::Rect GetInnerRect(const gui::Rect& rect) const;
    // An all-day piece's bar on its line, marking that line in its cells;
    // empty when hidden or below the cell's content.
    gui::Rect GetDayEntryRect(const TwEventPiece& piece) override;
    // A timed piece on the first free line of its cell, stored in Lane.
    gui::Rect GetTimedEntryRect(TwEventPiece& piece) override;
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
