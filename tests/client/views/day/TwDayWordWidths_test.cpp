// Title word widths kept between paints: the device's own measure in the
// font in use, measured anew after a font change, and bounded.
#include "client/views/day/TwDayWordWidths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gui/image.h"
#include "platform/gui/test_hooks.h"

namespace {

// Checks that kept word widths equal what the device itself reports and that their number stays
// bounded. Each test sets a font on the device, calls Use so that widths follows that font, then
// compares Of with Measured, which asks the device directly. Use comes after SetFont and before
// widths are read.
class TwDayWordWidthsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        small = device.GetFont();
        small.pointSize = 9;
        large = small;
        large.pointSize = 24;
    }
    int32_t Measured(const std::string& text) const { return device.GetTextSize(text).width; }

    // Declared before device, which is constructed from it; members are initialised in this order.
    gui::Image image{gui::Size{10, 10}};
    gui::OutputDevice device{image};
    gui::Font small;
    gui::Font large;
    TwDayWordWidths widths;
};

TEST_F(TwDayWordWidthsTest, GivesTheDevicesWidthInTheFontInUse) {
    const char* const words[] = {"Call", "Workshop", "with", "Budget\u2026"};
    // Going back to small after large shows that widths kept for one font are not given out for
    // another.
    for (const gui::Font& font : {small, large, small}) {
        device.SetFont(font);
        widths.Use(device);
        for (const char* word : words) {
            SCOPED_TRACE(std::string(word) + " at " + std::to_string(font.pointSize));
            EXPECT_EQ(widths.Of(device, word), Measured(word));
            EXPECT_EQ(widths.Of(device, word), Measured(word)) << "kept";
        }
    }
    device.SetFont(small);
    widths.Use(device);
    const int32_t narrow = widths.Of(device, "Workshop");
    device.SetFont(large);
    widths.Use(device);
    EXPECT_GT(widths.Of(device, "Workshop"), narrow);
}

TEST_F(TwDayWordWidthsTest, KeepsAtMostItsBounds) {
    device.SetFont(small);
    widths.Use(device);
    for (size_t i = 0; i < TwDayWordWidths::kMaxWords + 5; ++i) {
        const std::string word = "w" + std::to_string(i);
        (void)widths.Of(device, word);
        ASSERT_LE(widths.GetCount(), TwDayWordWidths::kMaxWords);
    }
    // This was one of the first words, so the overflow may have pushed it out; its width must be
    // right either way.
    EXPECT_EQ(widths.Of(device, "w1"), Measured("w1"));
    // Counted after the w1 lookup, which may itself have added an entry.
    const size_t count = widths.GetCount();
    const std::string huge(TwDayWordWidths::kMaxBytes + 1, 'm');
    EXPECT_EQ(widths.Of(device, huge), Measured(huge));
    EXPECT_EQ(widths.GetCount(), count) << "a word over the byte bound is measured, not kept";
}

}  // namespace
