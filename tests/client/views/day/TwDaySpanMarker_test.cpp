// The span marker's lines in a ruler rectangle: both brackets, and
// brackets cut by the rectangle's edges.
#include "client/views/day/TwDaySpanMarker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Line = TwDaySpanMarker::Line;

Line Full(int32_t y) { return {{0, y}, {40, y}}; }
Line LeftStub(int32_t y) { return {{0, y}, {1, y}}; }
Line RightStub(int32_t y) { return {{39, y}, {40, y}}; }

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

}  // namespace
