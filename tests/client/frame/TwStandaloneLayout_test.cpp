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

}  // namespace
