// How the day view paints what lies under and beside its boxes: the busy
// strip at the left of every day column (free colour, then the busy types
// 2, 3 and 4 over each other), the arrow marks in those strips, and the
// colour a box takes from its first category. The marks are drawn inverted,
// so drawing one twice gives the pixels back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/options/TwViewCategoryColorObject.h"
#include "client/views/common/TwEventPieceList.h"
#include "client/views/day/TwDayGrid.h"
#include "client/views/day/TwDayLayout.h"
#include "client/views/day/TwDayPieceMarks.h"
#include "client/views/day/TwDayWordWidths.h"
#include "platform/gui/geometry.h"
#include "platform/gui/image.h"
#include "platform/gui/international.h"
#include "platform/gui/output_device.h"
#include "platform/gui/text_engine.h"

class TwDayPainter : public TwDayPieceMarks {
public:
    // The style's colours the grid is painted in; selection is the view's
    // focused or unfocused highlight.
    struct Colors {
        gui::Color face = 0xC0C0C0;
        gui::Color light = 0xFFFFFF;
        gui::Color shadow = 0x808080;
        gui::Color dark = 0x000000;
        gui::Color selection = 0x000080;
    };

    explicit TwDayPainter(const TwDayGrid& grid) : grid_(grid) {}

    // The fixed header in window coordinates over width pixels: the title
    // row with its grooves and the day titles in one form, the corner with
    // its mark, the all-day region's day backgrounds and frame, and with a
    // second zone the two zone titles (index 0 the second zone's, left).
    void PaintHeader(gui::OutputDevice& device, int32_t width, const Colors& colors, tools::Date today,
                     const std::string* zoneTitles) const;
    // The band between the all-day region and the time grid: a raised
    // bar framed dark above and below.
    void PaintSplitter(gui::OutputDevice& device, const Colors& colors) const;
    // The one date form of every day title: the longest whose text fits
    // the narrowest column, measured in the device's font.
    uint16_t ChooseTitleForm(const gui::OutputDevice& device) const;
    uint16_t ChooseTitleForm(const gui::OutputDevice& device, const gui::International& international) const;
    // Inside the layer's corner button: (2, 3, x_1 - 1, H0 - 2).
    gui::Rect GetCornerButtonRect() const;

    // The ruler's halves cut to paint (document coordinates): the own zone
    // right, with a second zone its labels left, moved by offsetMinutes.
    void PaintRuler(gui::OutputDevice& device, const gui::Rect& paint, const Colors& colors, bool clock24,
                    int32_t offsetMinutes) const;
    void PaintRulerColumn(gui::OutputDevice& device, int32_t half, int32_t shift, const gui::Rect& paint,
                          const Colors& colors, bool clock24) const;

    // The time grid's lines and cells cut to paint (document coordinates):
    // row lines right of the first busy strip, the column and strip edges,
    // then selected, free-time and work-time cells inside the lines.
    void PaintGridBody(gui::OutputDevice& device, const gui::Rect& paint, const Colors& colors) const;

    // The end of the last slot: the first slot's time plus rowCount - 1
    // steps, wrapping at midnight; 24:00 when the day starts at 0:00.
    static tools::Time GetLastSlotEnd(const TwDayGrid& grid);

    // The strip rectangles of the pieces of one busy type (document
    // coordinates): a timed piece's exact times, an all-day piece's whole
    // strip on each shown date of its range.
    static void CollectBusyRects(std::vector<gui::Rect>& list, uint16_t busyType, const TwDayGrid& grid,
                                 const TwEventPieceList& timedPieces, const TwEventPieceList& dayPieces);
    void RebuildBusyRects(const TwEventPieceList& timedPieces, const TwEventPieceList& dayPieces);
    // Free strips, then types 2, 3 and 4, each cut to paint; then the dark
    // line on the grid's top when it shows.
    void PaintBusyStrips(gui::OutputDevice& device, const gui::Rect& paint) const;

    // The first category's colour: the text before the first comma, as it
    // is, matched against the entries from the last; fallback without one
    // and for an empty first category.
    static gui::Color GetCategoryColor(const TwViewCategoryColorObjectList& colors,
                                       const binding::UString& categories, gui::Color fallback);

    // The corner button's mark: a square of 30 % of the button's height,
    // centred across the corner and a little below its middle.
    static gui::Rect CornerMarkRect(const gui::Rect& button);
    // Below a grid that ends above the window's last row (lastRow, document
    // y): a light line at visibleBottom and the face colour under it.
    static void PaintBelowGrid(gui::OutputDevice& device, const gui::Rect& paint, int32_t width, int32_t lastRow,
                               int32_t visibleBottom, gui::Color light, gui::Color face);
    // Gives every piece its categories' colour again, timed pieces last to
    // first, then the all-day ones; only pieces whose colour changed have
    // their area handed to invalidate.
    static void UpdatePieceColors(TwDayLayout& layout, const TwViewCategoryColorObjectList& colors,
                                  gui::Color fallback, const std::function<void(const gui::Rect&)>& invalidate);

    // Where a box's icons and title go in its layout rectangle Lr (icons of
    // iconSize): stacked at the top left when both fit one above the other,
    // the title flowing beside and below them along contour (relative to
    // Lr's top left); else side by side with the title right of them.
    struct BoxTextLayout {
        bool drawIcons = false;
        bool stacked = false;
        gui::Point reminderAt;
        gui::Point recurrenceAt;
        gui::Rect text;                   // Lr, moved right past side-by-side icons
        std::vector<gui::Point> contour;  // empty: the whole paper
    };
    static BoxTextLayout LayOutBoxText(const gui::Rect& lr, bool reminders, bool recurring, gui::Size iconSize);
    // title with each word wider than width (in device's font) cut to what
    // fits before an ellipsis, so its lines break only between words. With
    // widths, the words are measured through it.
    static std::string FitTitleWords(const gui::OutputDevice& device, std::string_view title, int32_t width,
                                     TwDayWordWidths* widths = nullptr);
    // FitTitleWords for a box of paper along contour, as engine lays it out
    // (device in the engine's font); when the lines run below the paper, the
    // last whole line that shows ends in an ellipsis, so a cut title says so.
    static std::string FitTitleToBox(const gui::OutputDevice& device, const gui::TextEngine& engine,
                                     std::string_view title, gui::Size paper,
                                     const std::vector<gui::Point>& contour = {},
                                     TwDayWordWidths* widths = nullptr);

    // ---- marks ----
    // The layout hands the box's strip: the continues marks stand at its
    // top and bottom. Solid dark on a grey strip, else inverted.
    void DrawContinuesAbove(gui::OutputDevice& device, const gui::Rect& strip, bool colorDiffers) override;
    void DrawContinuesBelow(gui::OutputDevice& device, const gui::Rect& strip, bool colorDiffers) override;
    void DrawMoreAboveMark(gui::OutputDevice& device, int32_t y, const gui::Rect& strip) override;
    void DrawMoreBelowMark(gui::OutputDevice& device, int32_t y, const gui::Rect& strip) override;
    void DrawBoxText(gui::OutputDevice& device, const TwEventPiece& piece, const gui::Rect&) override {
        PaintPieceText(piece, device);
    }

    // The title and icons of one box or bar in its text rectangle, cut to
    // the visible grid (timed) or the all-day region (window coordinates).
    // A box scrolled partly above the grid has its title at the visible top;
    // a text rectangle lower than a line draws nothing. Needs boxText.
    void PaintPieceText(const TwEventPiece& piece, gui::OutputDevice& device) const;
    // The text rectangle of a placed box or bar: less its strip and margins.
    gui::Rect GetTextRect(const TwEventPiece& piece) const;

    // What the box texts are drawn with: one shared engine laying every
    // title out and keeping its lines between paints, the two icons (both
    // placed by the reminder icon's size), the visible grid in document
    // coordinates, and the title words' widths kept between paints.
    struct BoxTextTools {
        gui::TextEngine* engine = nullptr;
        const gui::Image* reminderImage = nullptr;
        const gui::Image* recurrenceImage = nullptr;
        gui::Rect visibleGrid;
        gui::Color textColor = 0x000000;
        TwDayWordWidths* wordWidths = nullptr;
    };
    BoxTextTools boxText;

    std::vector<gui::Rect> busyRects2;
    std::vector<gui::Rect> busyRects3;
    std::vector<gui::Rect> busyRects4;
    gui::Color busyStripColor = 0xFFFFFF;
    gui::Color darkColor = 0x000000;

private:
    // Draws the lines clipped to the strip, inverted or solid dark.
    void DrawMarkLines(gui::OutputDevice& device, const gui::Rect& strip, bool invert,
                       const std::vector<std::pair<gui::Point, gui::Point>>& lines) const;
    void DrawContinuesMark(gui::OutputDevice& device, int32_t y, const gui::Rect& strip, bool invert, bool below);

    const TwDayGrid& grid_;
};
