// A text engine: formatted text on a Qt text document, wrapped at the width
// of its paper, shown by one view (TextView) in a window. Text comes in and
// goes out as paragraphs joined by "\n". Every change of the text, of its
// total height or of the paper is told to the notify handler with flags;
// the view tells it when it scrolled by itself to show the cursor.
// All calls come on the GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"

namespace gui {

class TextView;

// Notice flags.
constexpr uint16_t kTextChanged = 0x0001;        // the text changed
constexpr uint16_t kTextHeightChanged = 0x0002;  // its total height changed
constexpr uint16_t kTextPaperChanged = 0x0004;   // the paper (wrap width) changed
constexpr uint16_t kTextViewScrolled = 0x0040;   // the view moved its document area

class TextEngine {
public:
    TextEngine();
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // UTF-8; "\r\n" counts as "\n". The cursor goes to the start.
    void SetText(std::string_view text);
    std::string GetText() const;
    uint32_t GetParagraphCount() const;

    // Pixels; the width is where lines wrap (0 or less: they never wrap).
    void SetPaperSize(Size size);
    Size GetPaperSize() const;
    // The font of all text.
    void SetDefaultFont(const Font& font);
    Font GetDefaultFont() const;

    // Pixels: the whole text at the paper's width, and one line of a
    // paragraph (the default font's line for one that does not exist).
    int32_t GetTotalHeight() const;
    int32_t GetLineHeight(uint32_t paragraph = 0, uint32_t line = 0) const;

    void SetNotifyHandler(std::function<void(uint16_t flags)> handler);

    // Drawing the text flowed in its paper and an outline (pixels, relative
    // to the paper's top left). Each line takes the widest run of the paper's
    // width that lies inside the outline over the whole line's height; a
    // line with no room moves down until it finds some, and lines below the
    // outline are dropped. An outline of fewer than three points is none.
    void SetContour(std::vector<Point> outline);
    void ClearContour();
    const std::vector<Point>& GetContour() const;
    // Where each line stands and what it shows, paragraph by paragraph.
    struct PlacedLine {
        Rect rect;
        uint32_t paragraph = 0;
        std::string text;
    };
    std::vector<PlacedLine> GetPlacedLines() const;
    // The lines of another text as DrawText lays it out (and keeps it), so
    // a caller can fit a text to its box before drawing it.
    std::vector<PlacedLine> GetPlacedLines(std::string_view text, Size paper,
                                           const std::vector<Point>& outline = {}) const;
    // The flowed text in the device's text colour with the paper's top left
    // at rect's top left, never outside rect (logical units, as the device
    // maps them).
    void Draw(OutputDevice& device, const Rect& rect) const;
    // Another text drawn as Draw draws the engine's own, flowed in paper and
    // outline, in the engine's font; the engine's text, paper and outline
    // stay as they are. Views that draw many titles each paint call this:
    // the lines of each (text, font, width, outline) are laid out once and
    // kept (a bounded number, least recently drawn dropped first).
    void DrawText(OutputDevice& device, const Rect& rect, std::string_view text, Size paper,
                  const std::vector<Point>& outline = {}) const;
    // How many laid-out texts DrawText keeps now, and at most (fewer when
    // they hold more than kKeptCharacters characters together).
    size_t GetKeptLayoutCount() const;
    static constexpr size_t kKeptLayouts = 4096;
    static constexpr size_t kKeptCharacters = size_t{1} << 20;

    struct Impl;
    Impl* GetImpl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace gui
