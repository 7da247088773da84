// Drawing and measuring on a window or an image. Coordinates are logical:
// the map mode's unit (pixels, points, or form units) with its origin
// added (document = window - origin). A window's device draws only while
// the window paints (inside its handler's OnPaint); it measures any time.
// One form unit is the application font's average character width / 4
// across and its line height / 8 down.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/gui/geometry.h"

namespace gui {

class Image;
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

class OutputDevice {
public:
    // The window's map mode is kept with the window.
    explicit OutputDevice(const Window& window);
    explicit OutputDevice(Image& image);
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
    // weight 1 (thin) to 9 (black), 5 normal; size in points.
    void SetFont(std::string_view family, int32_t pointSize, uint16_t weight = 5);

    void DrawLine(Point from, Point to);
    void DrawRect(const Rect& rect);
    void DrawText(Point topLeft, std::string_view text);
    void DrawImage(Point topLeft, const Image& image);
    // In logical units.
    Size GetTextSize(std::string_view text) const;

    // Inside the layer: a window's device while it paints; painter is the
    // paint's painter.
    OutputDevice(const Window& window, void* painter);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gui
