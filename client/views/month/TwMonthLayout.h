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
#include "client/views/month/TwMonthEditLayout.h"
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

    // ---- the small calendar ----
    // Its selection becomes the shown dates; direction as the calendar's.
    void SyncCalendarControl(int16_t direction);
    void OnStartup();

    TwMonthViewBase* ownerView;
    TwMonthViewOptions* monthOptions = nullptr;
    std::string weekLabel;
    int32_t linePitch = kDefaultHeaderHeight + 2;
    int32_t titleIndent = 4;

protected:
    void OnCellsPlaced() override { FormatRowTitles(); }
};
