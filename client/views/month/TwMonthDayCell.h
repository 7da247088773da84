// One day cell of the month grid: its date, the texts of its title bar,
// where it lies and which entry lines of its body are taken.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/geometry.h"
#include "platform/tools/date_time.h"

class TwMonthDayCell {
public:
    TwMonthDayCell() = default;
    virtual ~TwMonthDayCell() = default;

    // The lowest free entry line, taken; a new line at the end when all are.
    uint16_t TakeFreeLine();
    // 0xFFFF without a taken line.
    uint16_t GetLastUsedLine() const;
    void MarkLineUsed(uint16_t line);
    void FreeLine(uint16_t line);

    tools::Date date = tools::Date::Today();
    std::string dayText;
    std::string weekText;
    uint8_t isRowStart = 0;
    uint8_t isSelected = 0;
    gui::Rect rect;
    std::vector<bool> usedLines;
};
