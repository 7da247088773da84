/*
 * Keeps the taken entry lines of a cell as flags that grow on demand and are not shortened when a
 * line is freed.
 */
#include "client/views/month/TwMonthDayCell.h"

#include <algorithm>

uint16_t TwMonthDayCell::TakeFreeLine() {
    auto it = std::find(usedLines.begin(), usedLines.end(), false);
    // With no free line the search ends at size(), and MarkLineUsed then appends that line.
    const auto line = static_cast<uint16_t>(it - usedLines.begin());
    MarkLineUsed(line);
    return line;
}

uint16_t TwMonthDayCell::GetLastUsedLine() const {
    for (size_t i = usedLines.size(); i-- > 0;)
        if (usedLines[i]) return static_cast<uint16_t>(i);
    return 0xFFFF;
}

void TwMonthDayCell::MarkLineUsed(uint16_t line) {
    // 0xFFFF is GetLastUsedLine's answer for no line, so it can be passed on without harm.
    if (line == 0xFFFF) return;
    // Lines skipped by the growth start out free.
    if (usedLines.size() <= line) usedLines.resize(size_t{line} + 1, false);
    usedLines[line] = true;
}

void TwMonthDayCell::FreeLine(uint16_t line) {
    if (line < usedLines.size()) usedLines[line] = false;
}
