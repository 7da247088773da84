// Line clipping (edges inside, ends swapped or equal) and the busy colours.
#include "client/views/common/DrawingTools.h"

#include <gtest/gtest.h>

#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"

namespace {

using gui::Point;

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
    EXPECT_EQ(InflateRectangle(kBox, 2), (gui::Rect{18, -2, 42, 12}));
    EXPECT_EQ(InflateRectangle(kBox, -1), (gui::Rect{21, 1, 39, 9}));
    gui::test::Enable();
    EXPECT_EQ(GetStyleColor(), gui::Settings::FixedStyle().face);
}

}  // namespace
