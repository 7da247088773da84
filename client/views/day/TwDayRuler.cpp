/*
 * Turns the day grid's row and column positions into the placed texts of the hour ruler, without
 * drawing or keeping state. Labels takes the x span of one ruler half from HalfSpan and the texts
 * from HourTexts, then walks the rows hour by hour and wraps each part at the grid's height.
 * LabelRect and ClipToLabels bound the area that labels may cover and answer kNone when nothing is
 * left.
 */
#include "client/views/day/TwDayRuler.h"

#include <algorithm>

// On the 12-hour clock only midnight and noon carry am or pm: 9 stays "9:00" and 15 becomes
// "3:00".
TwDayRuler::Texts TwDayRuler::HourTexts(int32_t hour, bool clock24) {
    Texts t{std::to_string(hour) + ":00", std::to_string(hour), "00"};
    if (clock24) return t;
    if (hour == 0) return {"12 am", "12", "am"};
    if (hour == 12) return {"12 pm", "12", "pm"};
    if (hour > 12) {
        t.hour = std::to_string(hour - 12);
        t.full = t.hour + ":00";
    }
    return t;
}

int32_t TwDayRuler::NormaliseOffset(int32_t minutes) {
    constexpr int32_t kDay = 24 * 60;
    // The remainder keeps the sign of minutes, so a day is added before the second one: -90 stays
    // -90, then becomes 1350.
    return (minutes % kDay + kDay) % kDay;
}

int32_t TwDayRuler::Wrap(int32_t y, int32_t gridHeight) {
    if (gridHeight <= 0) return 0;
    return y == gridHeight ? y : y % gridHeight;
}

gui::Rect TwDayRuler::LabelRect(const TwDayGrid& grid, int32_t visibleTop, int32_t visibleBottom) {
    if (grid.columnX.size() < 2) return kNone;
    const int32_t n = grid.secondZoneShown ? 2 : 1;
    const int32_t x0 = grid.columnX[0];
    // The last of the n halves is the own zone's. With columnX 0 and 61 and two zones, h is 30 and
    // the labels take x 32 to 58.
    const int32_t h = (grid.columnX[1] - x0 - 1) / n;
    const gui::Rect r{x0 + 1 + (n - 1) * h + 1, visibleTop, x0 + 1 + n * h - 3, visibleBottom};
    if (visibleBottom < visibleTop || r.right < r.left) return kNone;
    return r;
}

gui::Rect TwDayRuler::ClipToLabels(gui::Rect rect, const TwDayGrid& grid, int32_t visibleTop,
                                   int32_t visibleBottom) {
    if (grid.columnX.size() < 2) return kNone;
    rect.top = std::max(rect.top, visibleTop);
    rect.bottom = std::min(rect.bottom, visibleBottom);
    rect.right = std::min(rect.right, grid.columnX[1] - 1);
    if (rect.bottom < rect.top || rect.right < rect.left) return kNone;
    return rect;
}

void TwDayRuler::HalfSpan(const TwDayGrid& grid, int32_t half, int32_t& left, int32_t& right) {
    const int32_t n = grid.secondZoneShown ? 2 : 1;
    const int32_t x0 = grid.columnX.empty() ? 0 : grid.columnX[0];
    const int32_t x1 = grid.columnX.size() > 1 ? grid.columnX[1] : x0;
    const int32_t h = (x1 - x0 - 1) / n;
    left = x0 + 1 + half * h;
    right = x0 + 1 + (half + 1) * h;
}

std::vector<TwDayRuler::Label> TwDayRuler::Labels(const TwDayGrid& grid, int32_t half, int32_t shift, bool clock24,
                                                  int32_t fullWidth) {
    std::vector<Label> out;
    const int32_t m = grid.gridSize.height - 1;
    const int32_t rows = grid.rowCount;
    const int32_t sph = std::max(grid.slotsPerHour, 1);
    if (m <= 0 || rows < 1 || grid.rowY.size() <= static_cast<size_t>(rows)) return out;
    int32_t l = 0;
    int32_t rt = 0;
    HalfSpan(grid, half, l, rt);
    const int32_t g = grid.rulerDigitsWidth;
    // The last hour may have fewer slots than sph; clamping ends its label at the grid's bottom
    // instead of reading past rowY.
    const auto y = [&grid, rows](int32_t j) { return grid.rowY[static_cast<size_t>(std::min(j, rows))]; };
    const auto mod = [m](int32_t v) { return v % m; };
    const int32_t yBottom = y(rows);
    const int32_t yTop = grid.rowY[0];
    const auto add = [&](gui::Rect rect, int32_t textTop, Label label) {
        // A bottom above its top means that the part wrapped. With m 400, top 390, bottom 10 and
        // text at 392, the first copy runs from 390 to the grid's bottom and the second from its
        // top to 10 with the text at -8, which shows the rest of the same line.
        if (rect.bottom < rect.top || textTop > rect.bottom) {
            label.rect = {rect.left, rect.top, rect.right, yBottom};
            label.textTop = textTop;
            out.push_back(label);
            label.rect = {rect.left, yTop, rect.right, rect.bottom};
            label.textTop = textTop - m;
            out.push_back(label);
            return;
        }
        label.rect = rect;
        label.textTop = textTop;
        out.push_back(std::move(label));
    };
    const int32_t tw = 2 * ((rt - 2) - (l + 1)) / 3;
    int32_t hour = grid.firstSlotTime.GetHour();
    for (int32_t j = 1; j < rows; j += sph) {
        const Texts texts = HourTexts(hour % 24, clock24);
        const int32_t textTop = mod(shift + y(j) + grid.cellTextOffset.y);
        const int32_t top = mod(shift + y(j) + 1);
        if (sph == 1) {
            Label label;
            label.text = texts.full;
            label.rightAligned = true;
            // Three quarters of tw is about half the label's width, so this is its centre plus
            // half of fullWidth, kept within the right edge.
            label.x = std::min(rt - 2, fullWidth / 2 + (rt - 2) - (3 * tw) / 4 + 1);
            add({l + 1, top, rt - 2, mod(shift + y(j + 1) - 2)}, textTop, std::move(label));
        } else {
            Label minute;
            minute.text = texts.minute;
            minute.x = l + g + 1;
            add({l + g, top, rt - 2, mod(shift + y(j + 1) - 1)}, textTop, std::move(minute));
            Label hourLabel;
            hourLabel.text = texts.hour;
            hourLabel.rightAligned = true;
            hourLabel.hourFont = true;
            hourLabel.x = l + g - 2;
            add({l, top, l + g - 1, mod(shift + y(j + sph) - 2)}, textTop, std::move(hourLabel));
        }
        ++hour;
    }
    return out;
}
