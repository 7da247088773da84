// How the month view paints: the weekday header, the title strips and
// bodies of the day cells in the shade of their month, and the entries of
// the events, all-day bars and timed lines with their times, in the plain,
// the selected or the highlighted look. It reads the sheet (grid, fonts,
// images, focus) and the pieces as the layout placed them, and changes
// neither. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/views/common/TwEventPiece.h"
#include "client/views/month/TwMonthDayCell.h"
#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"
#include "platform/tools/date_time.h"

class TwMonthSheet;

class TwMonthPainter {
public:
    explicit TwMonthPainter(const TwMonthSheet& sheet) : sheet_(sheet) {}
    TwMonthPainter(const TwMonthPainter&) = delete;
    TwMonthPainter& operator=(const TwMonthPainter&) = delete;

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


private:
    const TwMonthSheet& sheet_;
};
