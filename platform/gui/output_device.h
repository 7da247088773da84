// Drawing and measuring on a window or an image. Coordinates are logical:
// the map mode's unit (pixels, points, or form units) with its origin
// added (document = window - origin). A window's device draws only while
// the window paints (inside its handler's OnPaint); it measures any time.
// Outside the paint, inverted drawing goes to the window's feedback layer
// (feedback.h).
// One form unit is the application font's average character width / 4
// across and its line height / 8 down; a point is 1/72 inch at the
// device's own DPI.
//
// Painters that change the colours, the font, the raster mode or the clip
// region read them first and set them back before they return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/geometry.h"
#include "platform/gui/region.h"

namespace gui {

class Image;
class Printer;
class Window;

constexpr uint16_t kMapPoint = 0;
constexpr uint16_t kMapPixel = 1;
constexpr uint16_t kMapFormUnit = 12;

struct MapMode {
    uint16_t unit = kMapPixel;  // unknown units count as pixels
    Point origin;               // in the unit
};

// 0xRRGGBB; kTransparent draws nothing.
using Color = uint32_t;
constexpr Color kTransparent = 0xFF000000;

// Raster modes: what drawing does to the pixels under it.
constexpr uint16_t kRasterPaint = 0;
constexpr uint16_t kRasterInvert = 4;  // inverts them, whatever the colour; twice restores

// Text in a rectangle: one horizontal and one vertical placement, and options.
constexpr uint16_t kTextLeft = 0x0000;
constexpr uint16_t kTextCenter = 0x0001;
constexpr uint16_t kTextRight = 0x0002;
constexpr uint16_t kTextTop = 0x0000;
constexpr uint16_t kTextVCenter = 0x0004;
constexpr uint16_t kTextBottom = 0x0008;
constexpr uint16_t kTextWordBreak = 0x0010;  // several lines, broken between words
constexpr uint16_t kTextEllipsis = 0x0020;   // one line, cut with "..." when too long

// GetTextBreak's answer when the whole text fits. Break positions are
// 16-bit like the texts the forms measure: a text is measured up to its
// first kTextFits - 1 bytes, and a longer one breaks there at the latest.
constexpr size_t kTextFits = 0xFFFF;

struct Font {
    std::string family;
    int32_t pointSize = 9;
    uint16_t weight = 5;  // 1 (thin) to 9 (black), 5 normal, 7 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int32_t pixelSize = 0;  // above 0: the height in pixels, pointSize aside
    bool operator==(const Font&) const = default;
};

class OutputDevice {
public:
    // The window's map mode is kept with the window.
    explicit OutputDevice(const Window& window);
    explicit OutputDevice(Image& image);
    // Draws the pages of the printer's running job (nothing between jobs)
    // and measures at its resolution; its map mode starts in points.
    explicit OutputDevice(Printer& printer);
    ~OutputDevice();
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;

    void SetMapMode(const MapMode& mode);
    MapMode GetMapMode() const;
    Point LogicToPixel(Point p) const;
    Size LogicToPixel(Size s) const;
    Point PixelToLogic(Point p) const;
    Size PixelToLogic(Size s) const;
    // One form unit's pixel size as a fraction: width / 4 across, height / 8 down.
    static Size GetFormUnitBase();

    void SetLineColor(Color color);
    void SetFillColor(Color color);
    void SetTextColor(Color color);
    Color GetLineColor() const;
    Color GetFillColor() const;
    Color GetTextColor() const;
    // A size of 0 or less takes 9 points; weights are kept within 1..9.
    void SetFont(const Font& font);
    void SetFont(std::string_view family, int32_t pointSize, uint16_t weight = 5);
    Font GetFont() const;
    // Unknown modes paint.
    void SetRasterMode(uint16_t mode);
    uint16_t GetRasterMode() const;

    // Drawing stays inside region (logical) until the clip is cleared.
    void SetClipRegion(const Region& region);
    void ClearClipRegion();
    bool IsClipped() const;
    Region GetClipRegion() const;  // empty when not clipped
    // Drawing stays inside the closed polygon (logical) until the clip is set
    // or cleared again. Its points are pixel corners: it takes the pixels
    // whose centres lie inside, so a rectangle's (l, t), (r + 1, t),
    // (r + 1, b + 1), (l, b + 1) clips as Region(Rect{l, t, r, b}). Fewer
    // than three points clip to nothing. GetClipRegion then gives the
    // pixels it takes.
    void SetClipPolygon(const std::vector<Point>& points);

    void DrawLine(Point from, Point to);
    // Filled with the fill colour and outlined with the line colour.
    void DrawRect(const Rect& rect);
    void FillRect(const Rect& rect);
    void OutlineRect(const Rect& rect);
    // Closed; filled and outlined as DrawRect.
    void DrawPolygon(const std::vector<Point>& points);
    void DrawText(Point topLeft, std::string_view text);
    // Right-aligned: the text's advance ends at topRight.x inclusive, as
    // DrawText({x - GetTextSize(text).width + 1, y}) would place it but
    // without rounding the width, so right-aligned texts share one edge.
    void DrawTextEndingAt(Point topRight, std::string_view text);
    // Placed by style (kText...), never drawn outside rect.
    void DrawText(const Rect& rect, std::string_view text, uint16_t style);
    void DrawImage(Point topLeft, const Image& image);
    // In logical units.
    Size GetTextSize(std::string_view text) const;
    // The size of a control's label as the control draws it: "~" marks
    // (see Window::SetText) take no room, and each line feed starts a line.
    Size GetCtrlTextSize(std::string_view text) const;
    // The byte offset of the first character of text (UTF-8) that does not
    // fit in width (logical), or kTextFits.
    size_t GetTextBreak(std::string_view text, int32_t width) const;

    // Inside the layer: a window's device while it paints; painter is the
    // paint's painter.
    OutputDevice(const Window& window, void* painter);
    // Inside the layer: the QPainter set up with this device's state; null
    // while the device cannot draw.
    void* GetActivePainter();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gui
