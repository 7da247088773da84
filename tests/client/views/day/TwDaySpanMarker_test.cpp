// The span marker's lines in a ruler rectangle: both brackets, and
// brackets cut by the rectangle's edges.
#include "client/views/day/TwDaySpanMarker.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"

namespace {

using Line = TwDaySpanMarker::Line;

// Both ends of a line belong to it, so a full line covers x 0 to 40 and a stub two pixels at one
// edge.
Line Full(int32_t y) { return {{0, y}, {40, y}}; }
Line LeftStub(int32_t y) { return {{0, y}, {1, y}}; }
Line RightStub(int32_t y) { return {{39, y}, {40, y}}; }

// The lines are compared in order. The top bracket has full lines at 199 and 200 and then stubs
// down to 203; the bottom one mirrors it from 260 up to 256. Each has 2 full lines and 6 stubs, 8
// in all.
TEST(TwDaySpanMarker, BracketsAtTheTopAndBottom) {
    const gui::Rect ruler{0, 100, 40, 400};
    const std::vector<Line> both{
        Full(199),     Full(200),     LeftStub(201), RightStub(201), LeftStub(202), RightStub(202), LeftStub(203),
        RightStub(203), Full(260),    Full(259),     LeftStub(258), RightStub(258), LeftStub(257), RightStub(257),
        LeftStub(256), RightStub(256)};
    EXPECT_EQ(TwDaySpanMarker::Lines(ruler, 200, 260), both);

    struct Case {
        const char* name;
        int32_t top, bottom;
        size_t count;
    };
    // With the top at 99 the full lines at 98 and 99 fall above the ruler, but the stubs at 100 to
    // 102 stay: 6 lines beside the other bracket's 8. With the bottom at 402 the full lines at 402
    // and 401 go, and the stubs at 400 to 398 stay.
    const Case cases[] = {
        {"top bracket above the ruler", 90, 260, 8},
        {"top cut: only its stubs stay", 99, 260, 8 + 6},
        {"bottom below the ruler", 200, 404, 8},
        {"bottom cut: the full lines go", 200, 402, 8 + 6},
        {"both outside", 10, 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TwDaySpanMarker::Lines(ruler, c.top, c.bottom).size(), c.count);
    }
    EXPECT_TRUE(TwDaySpanMarker::Lines(gui::Rect{}, 200, 260).empty());
}

// Drawn on pixels: inverted brackets, the ruler between the stubs
// untouched, and a second drawing gives the picture back.
TEST(TwDaySpanMarker, DrawnTwiceItIsGone) {
    gui::test::Enable();
    constexpr gui::Color kRuler = 0x336699;
    // The bitwise complement of kRuler, so inverting a second time must give kRuler again.
    constexpr gui::Color kInverted = 0xCC9966;
    // The right and bottom edges are inclusive: 39 and 59 fill the image of 40 by 60.
    const gui::Rect ruler{0, 0, 39, 59};
    gui::Image image(gui::Size{40, 60});
    {
        gui::OutputDevice device(image);
        device.SetFillColor(kRuler);
        device.FillRect(ruler);
    }
    const int32_t top = 20;
    const int32_t bottom = 40;
    // Rows and whether only the two-pixel stubs at both edges are inverted.
    const auto marked = [&](int32_t x, int32_t y) {
        const bool edge = x <= 1 || x >= 38;
        if (y == top - 1 || y == top || y == bottom || y == bottom - 1) return true;
        return edge && ((y > top && y <= top + 3) || (y < bottom - 1 && y >= bottom - 4));
    };
    const auto mismatches = [&](bool drawn) {
        int count = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const gui::Color want = drawn && marked(x, y) ? kInverted : kRuler;
                if (image.GetPixel({x, y}) != want) {
                    // Every wrong pixel is counted, but only the first five are printed.
                    if (count++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " drawn " << drawn;
                }
            }
        return count;
    };
    {
        gui::OutputDevice device(image);
        TwDaySpanMarker::Draw(device, ruler, top, bottom);
        // The inverting mode must not stay on the device, or whatever is drawn next would be
        // inverted too.
        EXPECT_EQ(device.GetRasterMode(), gui::kRasterPaint);
    }
    EXPECT_EQ(mismatches(true), 0);
    {
        gui::OutputDevice device(image);
        TwDaySpanMarker::Draw(device, ruler, top, bottom);
    }
    EXPECT_EQ(mismatches(false), 0);
}

}  // namespace
