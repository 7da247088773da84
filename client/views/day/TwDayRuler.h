// The arithmetic of the day view's time ruler: the label texts of an hour,
// where a second zone's labels start, how a label past the grid's bottom
// wraps to its top, and the rectangles the labels may take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/views/day/TwDayGrid.h"
#include "platform/gui/geometry.h"

class TwDayRuler {
public:
    // The rectangle of a label cut to nothing.
    static constexpr gui::Rect kNone{-10, -10, -10, -10};

    struct Texts {
        std::string full;    // one label per row: "9:00", "12 am"
        std::string hour;    // the hour number beside the slots: "9", "12"
        std::string minute;  // at the top of the hour's slots: "00", "am"
    };
    // hour 0..23.
    static Texts HourTexts(int32_t hour, bool clock24);

    // A second zone's offset as minutes after the own zone's 0:00, always
    // within one day: zones more than a day apart still label the day.
    static int32_t NormaliseOffset(int32_t minutes);

    // y itself at M, else y modulo M (0 for a grid of no height, which has
    // no labels to place).
    static int32_t Wrap(int32_t y, int32_t gridHeight);

    // One part of an hour's label: its background and text. x is the
    // text's left, or its right end when rightAligned.
    struct Label {
        gui::Rect rect;
        int32_t textTop = 0;
        std::string text;
        int32_t x = 0;
        bool rightAligned = false;
        bool hourFont = false;
    };
    // The label parts of ruler half k with its labels moved down by shift
    // (document coordinates). With one slot per hour one full label per row
    // right-aligned where a centred "12:00" (fullWidth wide) would end;
    // with more, the hour number left of the ruler's digit width and the
    // minutes right of it. A part straddling the grid's bottom comes twice:
    // cut at the bottom, and continued at the top. None for a grid of no
    // height.
    static std::vector<Label> Labels(const TwDayGrid& grid, int32_t half, int32_t shift, bool clock24,
                                     int32_t fullWidth);
    // The x span of ruler half k: left L and right Rt.
    static void HalfSpan(const TwDayGrid& grid, int32_t half, int32_t& left, int32_t& right);

    // The label area of the own zone's half between the visible top and
    // bottom (document coordinates), or kNone.
    static gui::Rect LabelRect(const TwDayGrid& grid, int32_t visibleTop, int32_t visibleBottom);
    // Cuts a rectangle to the visible rows and the ruler; kNone when nothing
    // is left.
    static gui::Rect ClipToLabels(gui::Rect rect, const TwDayGrid& grid, int32_t visibleTop, int32_t visibleBottom);
};
