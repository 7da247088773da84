// Drawing offscreen: Grab writes what a window drew, and texts and form
// units measure alike in every run with the fixed font and DPI.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"
#include "tests/support/test_support.h"

namespace {

class Painter : public gui::WindowHandler {
public:
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override {
        device.SetFillColor(0x3366CC);
        device.DrawRect(area);
        device.DrawText({4, 4}, "Tidewell");
        ++paints;
    }
    int paints = 0;
};

uint32_t BigEndian(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

class OutputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { gui::test::Enable(); }
};

TEST_F(OutputDeviceTest, GrabOfA200By100WindowWritesA200By100Png) {
    test_support::TempFolder folder("gui");
    ASSERT_TRUE(folder.IsValid());
    gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    Painter painter;
    window.SetHandler(&painter);
    window.SetPosSize(0, 0, 200, 100);
    window.Show();
    const std::string path = folder.Text() + "/window.png";
    ASSERT_TRUE(gui::test::Grab(window, path));
    EXPECT_GT(painter.paints, 0);

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(BigEndian(png, 16), 200u);
    EXPECT_EQ(BigEndian(png, 20), 100u);
    window.Destroy();
    EXPECT_FALSE(gui::test::Grab(window, path));
}

// DejaVu Sans 9 pt at 96 DPI; the same in every run and on every machine.
constexpr int32_t kTextWidth = 153;
constexpr int32_t kTextHeight = 14;
constexpr int32_t kCharWidth = 6;
TEST_F(OutputDeviceTest, TextsAndFormUnitsMeasureTheSameInEveryRun) {
    gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::OutputDevice device(window);
    EXPECT_EQ(device.GetTextSize("Weekly planning meeting"), (gui::Size{kTextWidth, kTextHeight}));
    EXPECT_EQ(gui::OutputDevice::GetFormUnitBase(), (gui::Size{kCharWidth, kTextHeight}));

    device.SetMapMode({gui::kMapFormUnit, {}});
    EXPECT_EQ(device.LogicToPixel(gui::Size{4, 8}), (gui::Size{kCharWidth, kTextHeight}));
    gui::OutputDevice again(window);  // the window keeps its map mode
    EXPECT_EQ(again.GetMapMode().unit, gui::kMapFormUnit);
    window.Destroy();
}

}  // namespace
