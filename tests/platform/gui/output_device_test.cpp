// Drawing offscreen: Grab writes what a window drew, and texts and form
// units measure alike in every run with the fixed font and DPI.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"
#include "tests/support/test_support.h"

namespace {

// Fills the area it is asked to paint and counts the calls. It sets no line colour, so the outline
// comes in the default black, which the grab test reads at the last pixel.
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

// The first three bytes are widened before the shift, since a byte of 128 or more shifted by 24 as
// a plain int would reach the sign bit. Bytes 0, 0, 0, 200 give 200. Four bytes from at on must
// exist, so the caller checks the size first.
uint32_t BigEndian(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

class OutputDeviceTest : public ::testing::Test {
protected:
    // The pixel counts below rest on the hooks' font and DPI, so they are switched on before a
    // test makes its window or image.
    void SetUp() override { gui::test::Enable(); }
};

TEST_F(OutputDeviceTest, GrabOfA200By100WindowWritesA200By100Png) {
    test_support::TempFolder folder("gui");
    ASSERT_TRUE(folder.IsValid());
    gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    Painter painter;
    // The window gets the painter's address, so the painter has to live as long as the window may
    // paint.
    window.SetHandler(&painter);
    window.SetPosSize(0, 0, 200, 100);
    window.Show();
    const std::string path = folder.Text() + "/window.png";
    ASSERT_TRUE(gui::test::Grab(window, path));
    EXPECT_GT(painter.paints, 0);

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    // A PNG starts with 8 bytes of signature and the IHDR chunk: 4 bytes of length, the name at
    // 12, the width at 16 and the height at 20. The reads below therefore need 24 bytes.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(BigEndian(png, 16), 200u);
    EXPECT_EQ(BigEndian(png, 20), 100u);
    const gui::Image grabbed = gui::Image::FromPng(png);
    // Far from the text at the top left and off the outline, so the bare fill colour shows.
    EXPECT_EQ(grabbed.GetPixel({190, 90}), 0x3366CCu);
    EXPECT_EQ(grabbed.GetPixel({199, 99}), 0x000000u);  // the outline
    window.Destroy();
    // The window is gone though its handle object is still here; Grab has to answer with false.
    EXPECT_FALSE(gui::test::Grab(window, path));
}

// DejaVu Sans 9 pt at 96 DPI; the same in every run and on every machine.
constexpr int32_t kTextWidth = 153;
constexpr int32_t kTextHeight = 14;
// The form unit base is 6 x 14 pixels and stands for 4 x 8 form units, so mapping that size must
// give the base again.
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

// Drawing on a small white image, read back pixel by pixel.
constexpr gui::Color kWhite = 0xFFFFFF;
// Fill and line colour differ, so a pixel tells whether the inside or the outline was drawn there.
constexpr gui::Color kRed = 0xFF0000;
constexpr gui::Color kBlue = 0x0000FF;

// An image that starts out white, with helpers to draw on it and read it back. A device lasts for
// one Draw call while the image keeps its pixels, so a test can draw in steps and look in between.
class Canvas {
public:
    explicit Canvas(gui::Size size) : image(size) {}
    // Runs draw on a fresh device; the pixels are read after it is gone.
    template <typename F>
    void Draw(F draw) {
        // A local, so it is destroyed before Draw returns and the test reads the image. As it is
        // new at each call, the colours are set again too.
        gui::OutputDevice device(image);
        device.SetFillColor(kRed);
        device.SetLineColor(kBlue);
        draw(device);
    }
    gui::Color At(int32_t x, int32_t y) const { return image.GetPixel({x, y}); }
    // The box around every pixel that is not white.
    gui::Rect Inked() const {
        // Edges are inclusive: ink at (2, 2) and (7, 5) gives {2, 2, 7, 5}. Without ink the box
        // stays empty, which the tests use to show that nothing was drawn.
        gui::Rect box;
        const gui::Size size = image.GetSize();
        for (int32_t y = 0; y < size.height; ++y) {
            for (int32_t x = 0; x < size.width; ++x) {
                if (At(x, y) == kWhite) continue;
                // The first inked pixel starts the box; otherwise the minimum would be taken with
                // the edges of an empty box and not with a real pixel.
                if (box.IsEmpty()) box = {x, y, x, y};
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
            }
        }
        return box;
    }
    gui::Image image;
};

TEST_F(OutputDeviceTest, FilledAndOutlinedRectanglesAreSeparateCalls) {
    Canvas canvas({30, 30});
    canvas.Draw([](gui::OutputDevice& d) {
        // Both edges belong to a rectangle, so {2, 2, 7, 7} covers 6 x 6 pixels. FillRect paints
        // them without an outline, OutlineRect leaves the inside as it was, and DrawRect does
        // both, with the outline on the edge pixels.
        d.FillRect({2, 2, 7, 7});
        d.OutlineRect({10, 10, 15, 15});
        d.DrawRect({20, 20, 25, 25});
        d.OutlineRect({2, 12, 2, 17});  // one pixel wide: a line
    });
    const struct {
        int32_t x, y;
        gui::Color color;
    } kPixels[] = {
        {2, 2, kRed}, {7, 7, kRed}, {8, 8, kWhite}, {1, 1, kWhite},        // filled, edges included
        {10, 10, kBlue}, {15, 15, kBlue}, {15, 10, kBlue}, {12, 12, kWhite}, {16, 16, kWhite},  // outlined
        {20, 20, kBlue}, {25, 25, kBlue}, {22, 22, kRed}, {26, 26, kWhite},  // both
        {2, 12, kBlue}, {2, 17, kBlue}, {3, 14, kWhite}, {2, 18, kWhite},
    };
    // The white samples lie just past an edge or inside a bare outline, so a shape drawn a pixel
    // too large shows up.
    for (const auto& p : kPixels) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(canvas.At(p.x, p.y), p.color);
    }
}

TEST_F(OutputDeviceTest, InvertingTwiceRestoresThePixels) {
    Canvas canvas({20, 20});
    // Columns 0 to 9 become red and the rest stays white. The square inverted below spans columns
    // 5 to 14, so it covers both colours.
    canvas.Draw([](gui::OutputDevice& d) { d.FillRect({0, 0, 9, 19}); });
    // Inverting flips the colour bits: red 0xFF0000 turns into 0x00FFFF, and the same call once
    // more turns it back.
    const auto invert = [&canvas] {
        canvas.Draw([](gui::OutputDevice& d) {
            d.SetRasterMode(gui::kRasterInvert);
            d.SetFillColor(0x123456);  // the colour does not matter
            d.FillRect({5, 5, 14, 14});
            EXPECT_EQ(d.GetRasterMode(), gui::kRasterInvert);
        });
    };
    invert();
    EXPECT_EQ(canvas.At(7, 7), 0x00FFFFu);  // red inverted
    EXPECT_EQ(canvas.At(12, 7), 0x000000u);  // white inverted
    // These two points lie outside the square and must keep their colour.
    EXPECT_EQ(canvas.At(2, 2), kRed);
    EXPECT_EQ(canvas.At(17, 17), kWhite);
    invert();
    EXPECT_EQ(canvas.At(7, 7), kRed);
    EXPECT_EQ(canvas.At(12, 7), kWhite);
}

TEST_F(OutputDeviceTest, ClipRegionKeepsDrawingInside) {
    Canvas canvas({20, 20});
    gui::Region frame(gui::Rect{0, 0, 19, 19});
    // Leaves a ring five pixels wide. The hole does not shrink the bounds, which remain those of
    // the outer rectangle.
    frame.Exclude({5, 5, 14, 14});
    EXPECT_TRUE(frame.Contains({0, 0}));
    EXPECT_FALSE(frame.Contains({5, 5}));
    EXPECT_EQ(frame.GetBounds(), (gui::Rect{0, 0, 19, 19}));
    canvas.Draw([&frame](gui::OutputDevice& d) {
        EXPECT_FALSE(d.IsClipped());
        d.SetClipRegion(frame);
        EXPECT_EQ(d.GetClipRegion(), frame);
        d.FillRect({0, 0, 19, 19});
        // Row 10 runs across the hole, so the line shows in columns 0 to 4 and 15 to 19 and is
        // interrupted between them.
        d.DrawLine({0, 10}, {19, 10});
    });
    EXPECT_EQ(canvas.At(0, 0), kRed);
    EXPECT_EQ(canvas.At(4, 10), kBlue);
    EXPECT_EQ(canvas.At(10, 10), kWhite);
    // (14, 14) is the last pixel of the hole and (15, 15) the first of the ring after it.
    EXPECT_EQ(canvas.At(14, 14), kWhite);
    EXPECT_EQ(canvas.At(15, 15), kRed);
    canvas.Draw([&frame](gui::OutputDevice& d) {
        d.SetClipRegion(frame);
        // Without the clip the next fill reaches (10, 10), which the region had kept white.
        d.ClearClipRegion();
        EXPECT_FALSE(d.IsClipped());
        d.FillRect({10, 10, 10, 10});
        d.SetClipRegion(gui::Region());  // clipped to nothing
        d.FillRect({0, 0, 19, 19});
    });
    EXPECT_EQ(canvas.At(10, 10), kRed);
    // The last fill went over the whole canvas, but an empty region is not the same as no clip, so
    // this pixel is untouched.
    EXPECT_EQ(canvas.At(11, 11), kWhite);
}

TEST_F(OutputDeviceTest, PolygonClipTakesThePixelsWhoseCentresLieInside) {
    Canvas canvas({20, 20});
    canvas.Draw([](gui::OutputDevice& d) {
        // Corners lie between pixels here: pixel 7 has its centre at 7.5, before the edge at 8,
        // and pixel 8 at 8.5 is past it. The edges 8 and 6 thus give 7 and 5 as the last column
        // and row.
        d.SetClipPolygon({{2, 2}, {8, 2}, {8, 6}, {2, 6}});
        EXPECT_TRUE(d.IsClipped());
        EXPECT_EQ(d.GetClipRegion(), gui::Region(gui::Rect{2, 2, 7, 5}));
        d.FillRect({0, 0, 19, 19});
    });
    EXPECT_EQ(canvas.Inked(), (gui::Rect{2, 2, 7, 5}));

    // An L: the right arm ends above row 5, the foot left of column 10;
    // a later region replaces the polygon.
    canvas = Canvas({20, 20});
    canvas.Draw([](gui::OutputDevice& d) {
        d.SetClipPolygon({{0, 0}, {20, 0}, {20, 5}, {10, 5}, {10, 20}, {0, 20}});
        d.FillRect({0, 0, 19, 19});
        d.SetClipRegion(gui::Region(gui::Rect{18, 18, 19, 19}));
        d.FillRect({0, 0, 19, 19});
    });
    // (19, 4) has its centre at 4.5, above the arm's edge at 5, and (19, 5) at 5.5 below it. (19,
    // 19) lies outside the L and is red through the later region.
    const struct {
        int32_t x, y;
        gui::Color color;
    } kPixels[] = {{19, 4, kRed}, {19, 5, kWhite}, {15, 10, kWhite}, {9, 19, kRed}, {10, 19, kWhite}, {19, 19, kRed}};
    for (const auto& p : kPixels) EXPECT_EQ(canvas.At(p.x, p.y), p.color) << p.x << "," << p.y;

    canvas = Canvas({20, 20});
    canvas.Draw([](gui::OutputDevice& d) {
        // The slanted edge is x + y = 20. The centre of (10, 10) sums to 21 and is out; that of
        // (0, 19) sums to 0.5 + 19.5 = 20, right on the edge, and is expected to be drawn.
        d.SetClipPolygon({{0, 0}, {20, 0}, {0, 20}});
        d.FillRect({0, 0, 19, 19});
    });
    EXPECT_EQ(canvas.At(9, 9), kRed);  // centre 9.5, 9.5: inside
    EXPECT_EQ(canvas.At(10, 10), kWhite);
    EXPECT_EQ(canvas.At(0, 19), kRed);
    EXPECT_EQ(canvas.At(19, 1), kWhite);

    canvas = Canvas({20, 20});
    canvas.Draw([](gui::OutputDevice& d) {
        // Two points enclose nothing, yet the clip is on, so the fill leaves the canvas white
        // instead of covering it.
        d.SetClipPolygon({{0, 0}, {19, 19}});  // no area: nothing
        EXPECT_TRUE(d.IsClipped());
        d.FillRect({0, 0, 19, 19});
    });
    EXPECT_TRUE(canvas.Inked().IsEmpty());
}

TEST_F(OutputDeviceTest, PolygonsAreFilledAndOutlined) {
    Canvas canvas({20, 20});
    // The points are pixels here and the outline runs through them, so the ink reaches column and
    // row 19. (4, 4) lies inside, as 4 + 4 is below 19, and (15, 15) lies beyond the slope.
    canvas.Draw([](gui::OutputDevice& d) { d.DrawPolygon({{0, 0}, {19, 0}, {0, 19}}); });
    EXPECT_EQ(canvas.At(0, 0), kBlue);
    EXPECT_EQ(canvas.At(10, 0), kBlue);
    EXPECT_EQ(canvas.At(4, 4), kRed);
    EXPECT_EQ(canvas.At(15, 15), kWhite);
    canvas.Draw([](gui::OutputDevice& d) { d.DrawPolygon({}); });  // nothing
    // The empty polygon drew nothing more, so the box is still that of the first triangle's
    // corners.
    EXPECT_EQ(canvas.Inked(), (gui::Rect{0, 0, 19, 19}));
}

TEST_F(OutputDeviceTest, PointsFollowTheDevicesDpi) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    // A point is 1/72 inch, so at 96 DPI 72 points are 96 pixels and 36 are 48.
    device.SetMapMode({gui::kMapPoint, {}});
    EXPECT_EQ(device.LogicToPixel(gui::Size{72, 36}), (gui::Size{96, 48}));  // 96 DPI under the hooks
    EXPECT_EQ(device.PixelToLogic(gui::Point{96, 96}), (gui::Point{72, 72}));
    gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::OutputDevice onWindow(window);
    // The origin is added before scaling: x is (62 + 10) * 96 / 72 = 96, and y is 72 * 96 / 72 =
    // 96.
    onWindow.SetMapMode({gui::kMapPoint, {10, 0}});
    EXPECT_EQ(onWindow.LogicToPixel(gui::Point{62, 72}), (gui::Point{96, 96}));
    window.Destroy();
}

TEST_F(OutputDeviceTest, TextInARectangleIsPlacedAndKeptInside) {
    const std::string text = "Review";
    // One pixel is enough, because this canvas serves to measure the text and not to show it.
    Canvas probe({1, 1});
    gui::Size size;
    probe.Draw([&](gui::OutputDevice& d) { size = d.GetTextSize(text); });
    // With inclusive edges this is 100 wide and 30 high. Text set to the right ends in column 109
    // and so starts at 110 - width; text at the bottom starts at 40 - height.
    const gui::Rect rect{10, 10, 109, 39};
    const struct {
        uint16_t style;
        int32_t left;   // where the text's box starts
        int32_t top;
    } kCases[] = {
        {gui::kTextLeft | gui::kTextTop, 10, 10},
        {gui::kTextRight | gui::kTextTop, 110 - size.width, 10},
        {gui::kTextCenter | gui::kTextVCenter, 10 + (100 - size.width) / 2, 10 + (30 - size.height) / 2},
        {gui::kTextLeft | gui::kTextBottom, 10, 40 - size.height},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        // A new canvas for each case, so the ink belongs to this text alone.
        Canvas canvas({120, 50});
        canvas.Draw([&](gui::OutputDevice& d) { d.DrawText(rect, text, c.style); });
        const gui::Rect ink = canvas.Inked();
        ASSERT_FALSE(ink.IsEmpty());
        // Glyphs sit inside their box, a pixel or two from its edges.
        EXPECT_GE(ink.left, c.left);
        EXPECT_LE(ink.left, c.left + 2);
        EXPECT_LE(ink.right, c.left + size.width - 1);
        EXPECT_GE(ink.top, c.top);
        EXPECT_LE(ink.bottom, c.top + size.height - 1);
    }
    // Too long for its rectangle: nothing outside it.
    Canvas canvas({120, 50});
    // 40 x 15 pixels, far too small for the sentence even when it is broken into lines.
    const gui::Rect small{10, 10, 49, 24};
    canvas.Draw([&](gui::OutputDevice& d) {
        d.DrawText(small, "Weekly planning meeting with everyone", gui::kTextWordBreak);
    });
    const gui::Rect ink = canvas.Inked();
    // If cutting the ink with the rectangle leaves it unchanged, no pixel lies outside.
    EXPECT_EQ(gui::Rect(ink).Intersect(small), ink);
}

TEST_F(OutputDeviceTest, TextBreaksAtTheFirstCharacterThatDoesNotFit) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    const std::string text = "Weekly planning meeting";
    const int32_t weekly = device.GetTextSize("Weekly").width;
    // The result is the byte position of the first character that does not fit. The text has 23
    // bytes, so one pixel too few gives 22, and the width of "Weekly" gives 6, the blank after it.
    // A negative width gives 0 just as width 0 does, while an empty text fits even there.
    const struct {
        std::string_view text;
        int32_t width;
        size_t at;
    } kCases[] = {
        {text, kTextWidth, gui::kTextFits},
        {text, kTextWidth - 1, text.size() - 1},
        {text, weekly, 6},
        {text, 0, 0},
        {text, -5, 0},
        {"", 0, gui::kTextFits},
        {"Gr\xC3\xB6\xC3\x9F" "e", device.GetTextSize("Gr\xC3\xB6").width, 4},  // after a whole two-byte character
        {"\xFF\xFE\xC3", 0, 0},
    };
    // The literal with the two-byte characters is split before its last letter, since an e right
    // after the escape would be read as one more hex digit.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(device.GetTextBreak(c.text, c.width), c.at);
    }
    const size_t broken = device.GetTextBreak("\xFF\xFE\xC3 broken bytes", weekly);
    // How wide the broken bytes measure is left open. The break must lie within the 16 bytes of
    // the text, after its first byte, and may not be kTextFits.
    EXPECT_GT(broken, 0u);
    EXPECT_LT(broken, 17u);
}

TEST_F(OutputDeviceTest, BreakPositionsAreSixteenBitWithFitsAs0xFFFF) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    // As 0xFFFF means that the text fits, the largest position left for a break is 0xFFFE.
    EXPECT_EQ(gui::kTextFits, 0xFFFFu);
    EXPECT_EQ(device.GetTextBreak("aaa bbb", device.GetTextSize("aaa bb").width), 6u);
    EXPECT_EQ(device.GetTextBreak("aaa bbb", device.GetTextSize("aaa bbb").width), 0xFFFFu);
    // A text too long for a 16-bit position breaks at the last one at the latest.
    const std::string longText(70000, 'i');
    // The width has room for the 70000 letters, but their count exceeds 16 bits, so the answer is
    // the last position and not kTextFits.
    EXPECT_EQ(device.GetTextBreak(longText, 1000000000), 0xFFFEu);
    EXPECT_LT(device.GetTextBreak(longText, 100), 0xFFFEu);
    // The first two-byte character takes the bytes 0xFFFD and 0xFFFE. A break at 0xFFFE would
    // split it, so the position moves back to its start.
    const std::string wide = std::string(0xFFFD, 'i') + "\xC3\xB6\xC3\xB6";  // a character across the cut
    EXPECT_EQ(device.GetTextBreak(wide, 1000000000), 0xFFFDu);
}

TEST_F(OutputDeviceTest, ControlLabelsMeasureWithoutTheirMnemonicMarks) {
    gui::Window window = gui::Window::Create(gui::WindowKind::kPushButton, gui::Window(), 0);
    gui::OutputDevice device(window);
    // A single tilde is a mark and takes no room; a doubled one stands for one tilde in the text.
    EXPECT_EQ(device.GetCtrlTextSize("~Save"), device.GetTextSize("Save"));
    EXPECT_EQ(device.GetCtrlTextSize("a ~~ b"), device.GetTextSize("a ~ b"));
    // The width is that of the widest line, here "Save", and the height counts both lines.
    const gui::Size two = device.GetCtrlTextSize("Save\nall");
    EXPECT_EQ(two.width, device.GetTextSize("Save").width);
    EXPECT_EQ(two.height, 2 * device.GetTextSize("Save").height);
    gui::Font bold = window.GetFont();
    bold.weight = 7;
    window.SetFont(bold);  // a control measures with its own font
    // A device made after SetFont measures in bold, while the earlier one still measures with the
    // font it started with.
    EXPECT_GT(gui::OutputDevice(window).GetCtrlTextSize("~Save").width, device.GetCtrlTextSize("~Save").width);
    window.Destroy();
}

TEST_F(OutputDeviceTest, FontsCarryWeightAndEmphasis) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    const gui::Font normal = device.GetFont();
    EXPECT_EQ(normal.family, "DejaVu Sans");
    EXPECT_EQ(normal.pointSize, 9);
    EXPECT_EQ(normal.weight, 5);
    const int32_t width = device.GetTextSize("Planning").width;

    gui::Font bold{"DejaVu Sans", 9, 7, true, true, false};
    device.SetFont(bold);
    EXPECT_EQ(device.GetFont(), bold);
    EXPECT_GT(device.GetTextSize("Planning").width, width);
    // Size 0 and weight 42 are not taken as they are: the font reads back with 9 pt and weight 9,
    // its other values unchanged.
    device.SetFont({"DejaVu Sans", 0, 42, false, false, true});
    EXPECT_EQ(device.GetFont(), (gui::Font{"DejaVu Sans", 9, 9, false, false, true}));
    device.SetFont(normal);
    EXPECT_EQ(device.GetTextSize("Planning").width, width);
    // Back and forth between two fonts, as a paint does for each box.
    for (int i = 0; i < 2; ++i) {
        // Font and measured width must change together at each switch; a width left over from the
        // other font would fail here.
        device.SetFont(bold);
        EXPECT_EQ(device.GetFont(), bold);
        EXPECT_GT(device.GetTextSize("Planning").width, width);
        device.SetFont(normal);
        EXPECT_EQ(device.GetFont(), normal);
        EXPECT_EQ(device.GetTextSize("Planning").width, width);
    }
}

}  // namespace
