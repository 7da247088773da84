// Line clipping (edges inside, ends swapped or equal), straight lines and
// solid rectangles drawn as fills, and the busy colours.
#include "client/views/common/DrawingTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"

namespace {

using gui::Point;

// Both clippers count the edges as inside. With left 20, top 0, right 40 and bottom 10, a line
// along y 0 or one that just reaches x 20 is kept, while one ending at x 19 or lying at y 11 is a
// miss.
const gui::Rect kBox{20, 0, 40, 10};

TEST(DrawingTools, ClipHorizontalLine) {
    struct Case {
        const char* name;
        Point a, b;
        bool inside;
        Point clippedA, clippedB;
    };
    const Case cases[] = {
        {"cut at both ends", {10, 5}, {50, 5}, true, {20, 5}, {40, 5}},
        {"below", {10, 11}, {50, 11}, false, {10, 11}, {50, 11}},
        {"on the top edge", {10, 0}, {50, 0}, true, {20, 0}, {40, 0}},
        {"reversed", {50, 5}, {30, 5}, true, {40, 5}, {30, 5}},
        {"left of it", {0, 5}, {19, 5}, false, {0, 5}, {19, 5}},
        {"touching the left edge", {0, 5}, {20, 5}, true, {20, 5}, {20, 5}},
        {"b's y is not looked at", {25, 5}, {30, 99}, true, {25, 5}, {30, 99}},
        {"a point left of it", {15, 5}, {15, 5}, false, {15, 5}, {15, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipper moves its two points in place, so it is given copies. On a miss both points
        // must come back unchanged, which is why the expected points of those cases repeat the
        // input.
        Point a = c.a;
        Point b = c.b;
        EXPECT_EQ(ClipHorizontalLine(a, b, kBox), c.inside);
        EXPECT_EQ(a, c.clippedA);
        EXPECT_EQ(b, c.clippedB);
    }
}

TEST(DrawingTools, ClipVerticalLine) {
    struct Case {
        const char* name;
        Point a, b;
        bool inside;
        Point clippedA, clippedB;
    };
    // Clipping keeps the direction of the line: {40, 15} to {40, 5} becomes {40, 10} to {40, 5},
    // with a still the end that has the larger y.
    const Case cases[] = {
        {"cut at both ends", {30, -5}, {30, 15}, true, {30, 0}, {30, 10}},
        {"right of it", {41, -5}, {41, 15}, false, {41, -5}, {41, 15}},
        {"on the right edge, reversed", {40, 15}, {40, 5}, true, {40, 10}, {40, 5}},
        {"wholly above", {30, -9}, {30, -1}, false, {30, -9}, {30, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point a = c.a;
        Point b = c.b;
        EXPECT_EQ(ClipVerticalLine(a, b, kBox), c.inside);
        EXPECT_EQ(a, c.clippedA);
        EXPECT_EQ(b, c.clippedB);
    }
}

TEST(DrawingTools, BusyTypeColors) {
    const std::pair<uint16_t, gui::Color> cases[] = {
        {0, 0}, {1, 0}, {2, 0x008000}, {3, 0x0000FF}, {4, 0xFF0000}, {5, 0}, {0xFFFF, 0}};
    for (const auto& [type, color] : cases) EXPECT_EQ(GetBusyTypeColor(type), color) << type;
}

TEST(DrawingTools, InflateAndStyleColor) {
    // The amount moves the four edges outwards, so 2 turns 20, 0, 40, 10 into 18, -2, 42, 12. A
    // negative amount shrinks the rectangle.
    EXPECT_EQ(InflateRectangle(kBox, 2), (gui::Rect{18, -2, 42, 12}));
    EXPECT_EQ(InflateRectangle(kBox, -1), (gui::Rect{21, 1, 39, 9}));
    gui::test::Enable();
    EXPECT_EQ(GetStyleColor(), gui::Settings::FixedStyle().face);
}

// The same drawing twice, on a picture with a grey band through it (so an
// inverted pixel shows), in a map mode moved off the pixels: the device's
// own call, then the fill; every pixel and the device's colours after.
void ExpectSameAsDevice(const std::function<void(gui::OutputDevice&)>& own,
                        const std::function<void(gui::OutputDevice&)>& filled, uint16_t raster) {
    // Index 0 holds the result of the device's own call and index 1 that of the fill, so the first
    // is the reference in the comparisons below.
    std::vector<uint32_t> pixels[2];
    gui::Color colors[2][2];
    for (int side = 0; side < 2; ++side) {
        gui::Image image({40, 30});
        gui::OutputDevice device(image);
        device.SetFillColor(0xFFFFFF);
        device.FillRect({0, 0, 39, 29});
        device.SetFillColor(0x808080);
        device.FillRect({0, 10, 39, 19});
        // The map mode, raster mode and colours are set after the background is painted. Set
        // earlier, they would shift or invert the background too, and the count of changed pixels
        // would start from a wrong picture.
        device.SetMapMode({gui::kMapPixel, {3, -2}});
        device.SetRasterMode(raster);
        device.SetFillColor(0x00FF00);
        device.SetLineColor(0x0000FF);
        (side == 0 ? own : filled)(device);
        colors[side][0] = device.GetFillColor();
        colors[side][1] = device.GetLineColor();
        // Pixels are stored row by row, 40 to a row. The count below relies on this when it gets y
        // as i / 40: index 410 is x 10 in row 10, the first row of the band.
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) pixels[side].push_back(image.GetPixel({x, y}));
    }
    EXPECT_EQ(pixels[1], pixels[0]);
    EXPECT_EQ(colors[1][0], colors[0][0]) << "fill colour after";
    EXPECT_EQ(colors[1][1], colors[0][1]) << "line colour after";
    // Two untouched pictures would also compare equal, so the pixels that differ from the plain
    // background are counted to show that the reference call drew something.
    int changed = 0;
    for (size_t i = 0; i < pixels[0].size(); ++i) {
        const int32_t y = static_cast<int32_t>(i / 40);
        changed += pixels[0][i] != (y >= 10 && y <= 19 ? 0x808080u : 0xFFFFFFu) ? 1 : 0;
    }
    // Inverted, the device's thin rectangle toggles its pixels twice.
    if (raster == gui::kRasterPaint) EXPECT_GT(changed, 0) << "nothing was drawn";
}

TEST(DrawingTools, StraightLinesFillThePixelsTheDevicesLineDraws) {
    struct Case {
        const char* name;
        Point a, b;
    };
    const Case cases[] = {
        {"across", {2, 5}, {30, 5}},     {"down through the band", {7, 1}, {7, 25}},
        {"reversed", {30, 14}, {2, 14}}, {"upwards", {9, 25}, {9, 3}},
        {"one point", {12, 12}, {12, 12}}, {"slanted", {2, 3}, {20, 17}},
        {"partly outside", {-10, 12}, {60, 12}},
    };
    // Inverting a pixel twice restores it, so the inverted round shows a fill that touches a pixel
    // more often than the device does, which plain painting would hide.
    for (const uint16_t raster : {gui::kRasterPaint, gui::kRasterInvert}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (raster == gui::kRasterInvert ? ", inverted" : ""));
            ExpectSameAsDevice([&c](gui::OutputDevice& d) { d.DrawLine(c.a, c.b); },
                               [&c](gui::OutputDevice& d) { DrawStraightLine(d, c.a, c.b); }, raster);
        }
    }
}

TEST(DrawingTools, SolidRectanglesAreTheDevicesRectangleInOneColour) {
    // Right and bottom belong to the rectangle, so {5, 5, 5, 20} is one column, {4, 14, 33, 14}
    // one row and {6, 6, 6, 6} a single pixel. The last case runs past both sides of the picture.
    const gui::Rect cases[] = {{2, 3, 30, 25}, {5, 5, 5, 20}, {4, 14, 33, 14}, {6, 6, 6, 6}, {-5, 8, 50, 12}};
    for (const uint16_t raster : {gui::kRasterPaint, gui::kRasterInvert}) {
        for (const gui::Rect& r : cases) {
            SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                         std::to_string(r.bottom) + (raster == gui::kRasterInvert ? ", inverted" : ""));
            ExpectSameAsDevice(
                [&r](gui::OutputDevice& d) {
                    // Border and interior get the same colour here. Since the colours left on the
                    // device are compared as well, FillSolidRect has to leave both the fill and
                    // the line colour at 0xFF0000.
                    d.SetFillColor(0xFF0000);
                    d.SetLineColor(0xFF0000);
                    d.DrawRect(r);
                },
                [&r](gui::OutputDevice& d) { FillSolidRect(d, r, 0xFF0000); }, raster);
        }
    }
}

}  // namespace
