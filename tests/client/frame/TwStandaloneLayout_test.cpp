// The standalone window's layout: tool box on top at the height its lines
// need, the status line at the bottom while shown, the component between.
#include "client/frame/TwStandaloneLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(TwStandaloneLayout, Table) {
    struct Case {
        const char* what;
        gui::Size output;
        int32_t toolBox;
        int32_t status;
        TwStandaloneLayout want;
    };
    const Case cases[] = {
        {"640 by 480 with a one-line box", {640, 480}, 26, 0, {{{0, 0}, {640, 26}}, {{0, 26}, {640, 454}}, {{0, 480}, {640, 0}}}},
        {"two lines", {640, 480}, 52, 0, {{{0, 0}, {640, 52}}, {{0, 52}, {640, 428}}, {{0, 480}, {640, 0}}}},
        {"empty box", {300, 200}, 0, 0, {{{0, 0}, {300, 0}}, {{0, 0}, {300, 200}}, {{0, 200}, {300, 0}}}},
        {"box taller than the window", {300, 20}, 26, 0, {{{0, 0}, {300, 20}}, {{0, 20}, {300, 0}}, {{0, 20}, {300, 0}}}},
        {"no room at all", {0, 0}, 26, 0, {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}}},
        {"negative sizes count as none", {-5, -5}, -3, -3, {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}}},
        {"a status line", {640, 480}, 26, 20, {{{0, 0}, {640, 26}}, {{0, 26}, {640, 434}}, {{0, 460}, {640, 20}}}},
        {"the status line first when room is short", {300, 30}, 26, 20,
         {{{0, 0}, {300, 10}}, {{0, 10}, {300, 0}}, {{0, 10}, {300, 20}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LayoutStandaloneWindow(c.output, c.toolBox, c.status), c.want);
    }
}

// A new window opens where it does not hide the first: beside or below it
// when the screen has room, else a step right and down from the newest.
TEST(TwStandaloneLayout, NewWindowPlaces) {
    struct Case {
        const char* what;
        std::vector<TwOpenWindow> open;
        gui::Size screen;
        bool placed;
        gui::Point want;
    };
    const gui::Size size{640, 480};
    const Case cases[] = {
        {"no window open", {}, {1920, 1080}, false, {}},
        {"no screen known", {{{0, 0}, size}}, {}, false, {}},
        {"beside the first", {{{0, 0}, size}}, {1920, 1080}, true, {640, 0}},
        {"below the first", {{{0, 0}, size}}, {1000, 1080}, true, {0, 480}},
        {"a step on a screen of one window", {{{0, 0}, size}}, {640, 480}, true, {32, 32}},
        {"a step from the newest", {{{0, 0}, size}, {{32, 32}, size}}, {800, 600}, true, {64, 64}},
        {"back to the corner, past the windows there", {{{0, 0}, size}, {{32, 32}, size}}, {640, 480}, true, {64, 64}},
        {"back to the corner when free", {{{128, 96}, size}, {{160, 120}, size}}, {800, 600}, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui::Point at{-1, -1};
        EXPECT_EQ(PlaceNewStandaloneWindow(c.open, size, c.screen, at), c.placed);
        if (c.placed) EXPECT_EQ(at, c.want);
    }
}

}  // namespace
