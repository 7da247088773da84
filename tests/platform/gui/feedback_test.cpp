// Inverted drawing outside a paint lands in the window's feedback layer,
// which every paint inverts last; the invalidation log; fonts sized in
// pixels.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/feedback.h"
#include "platform/gui/font_size.h"
#include "platform/gui/invalidation_log.h"
#include "platform/gui/output_device.h"
#include "platform/gui/region.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace {

// The tests draw inverted shapes through short-lived devices on a window, then read single pixels
// from a grabbed image and the number of shapes the window still holds. A painter with known
// colors lies underneath, so each pixel tells whether it was inverted no times, once or twice.
// Drawing a shape a second time removes it, so the order and number of drawing calls in a test
// matter. The last two tests use the same fixture to check the invalidation log and the pixel
// sizes of fonts.
constexpr gui::Color kWhite = 0xFFFFFF;
constexpr gui::Color kBlack = 0x000000;

// Paints white with a grey square at (20, 20)-(29, 29).
class Painter : public gui::WindowHandler {
public:
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override {
        ++paints;
        device.SetFillColor(kWhite);
        device.FillRect(area);
        device.SetFillColor(0x808080);
        device.FillRect({20, 20, 29, 29});
        // Runs after the window's own content is drawn, and only when a test has set it; calling
        // an empty std::function would throw.
        if (inPaint) inPaint(device);
    }
    int paints = 0;
    std::function<void(gui::OutputDevice&)> inPaint;
};

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        window_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        window_.SetPosSize(0, 0, 80, 60);
        window_.SetHandler(&painter_);
        window_.Show();
    }
    void TearDown() override {
        gui::test::StopInvalidationLog();
        window_.SetHandler(nullptr);
        window_.Destroy();
    }
    // Runs what is queued now.
    static void Settle() {
        bool done = false;
        if (gui::Application::PostUserEvent([&](uint32_t) { done = true; }) == 0) return;
        gui::Application::RunUntil([&] { return done; });
    }
    // Each call uses a device of its own that is gone on return, so a shape seen later was kept by
    // the window. Calling it again with the same arguments takes the shape away.
    void Invert(const gui::Rect& rect, bool filled) {
        gui::OutputDevice device(window_);
        device.SetRasterMode(gui::kRasterInvert);
        if (filled) device.FillRect(rect);
        else device.OutlineRect(rect);
    }

    gui::Window window_;
    Painter painter_;
};

TEST_F(FeedbackTest, InvertedShapesStayThroughRepaintsUntilDrawnAgain) {
    Invert({10, 10, 39, 39}, false);
    Invert({50, 10, 59, 19}, true);
    EXPECT_EQ(gui::GetFeedbackCount(window_), 2u);
    window_.Invalidate();
    window_.Update();
    const gui::Image shown = gui::test::GrabImage(window_);
    struct Probe {
        gui::Point at;
        gui::Color color;
    };
    // Rectangles include their right and bottom edges: x = 39 is still on the outline, x = 59 is
    // the last filled column and x = 60 is already outside.
    for (const Probe& p : std::vector<Probe>{{{10, 10}, kBlack},
                                             {{39, 25}, kBlack},
                                             {{11, 11}, kWhite},  // inside the outline
                                             {{25, 25}, 0x808080},
                                             {{55, 15}, kBlack},
                                             {{60, 15}, kWhite},
                                             {{9, 10}, kWhite}})
        EXPECT_EQ(shown.GetPixel(p.at), p.color) << p.at.x << "," << p.at.y;

    // A repaint keeps the shapes; the same drawing again takes each away.
    window_.Invalidate();
    window_.Update();
    EXPECT_EQ(gui::test::GrabImage(window_).GetPixel({10, 10}), kBlack);
    // The shapes are removed in the opposite order to their drawing, and the count still drops to
    // 0.
    Invert({50, 10, 59, 19}, true);
    Invert({10, 10, 39, 39}, false);
    EXPECT_EQ(gui::GetFeedbackCount(window_), 0u);
    const gui::Image gone = gui::test::GrabImage(window_);
    EXPECT_EQ(gone.GetPixel({10, 10}), kWhite);
    EXPECT_EQ(gone.GetPixel({55, 15}), kWhite);
}

TEST_F(FeedbackTest, OverlapsCancelAndPaintingOutsideAPaintDrawsNothing) {
    // The two squares share (20, 20)-(29, 29), which is also where the painter puts its grey.
    // Inverting 0x808080 bit by bit once gives 0x7F7F7F, so only an exact comparison tells one
    // inversion from two.
    Invert({0, 0, 29, 29}, true);
    Invert({20, 20, 49, 49}, true);
    gui::OutputDevice device(window_);
    device.SetFillColor(0x0000FF);
    device.FillRect({60, 0, 79, 59});  // not inverted: lost outside a paint
    // The blue fill is not counted: only the two inverted shapes are kept.
    EXPECT_EQ(gui::GetFeedbackCount(window_), 2u);
    const gui::Image shown = gui::test::GrabImage(window_);
    EXPECT_EQ(shown.GetPixel({5, 5}), kBlack);
    EXPECT_EQ(shown.GetPixel({25, 25}), 0x808080);  // inverted twice
    EXPECT_EQ(shown.GetPixel({40, 40}), kBlack);
    EXPECT_EQ(shown.GetPixel({70, 5}), kWhite);
}

TEST_F(FeedbackTest, ClippedShapesInvertOnlyInsideTheirClip) {
    {
        gui::OutputDevice device(window_);
        // The clip has to be kept with each shape, because this device is gone before the image is
        // taken. The fill from 5 to 24 and the line from 0 to 79 both end at x = 14.
        device.SetClipRegion(gui::Region(gui::Rect{0, 0, 14, 59}));
        device.SetRasterMode(gui::kRasterInvert);
        device.FillRect({5, 5, 24, 24});
        device.DrawLine({0, 40}, {79, 40});
    }
    const gui::Image shown = gui::test::GrabImage(window_);
    EXPECT_EQ(shown.GetPixel({10, 10}), kBlack);
    EXPECT_EQ(shown.GetPixel({20, 10}), kWhite);
    EXPECT_EQ(shown.GetPixel({14, 40}), kBlack);
    EXPECT_EQ(shown.GetPixel({15, 40}), kWhite);
}

TEST_F(FeedbackTest, ToggledAndRestoredInsideAPaintLeavesTheLayerAsItWas) {
    Invert({10, 10, 39, 39}, true);
    // Another device on the window during its paint: away and back again.
    painter_.inPaint = [this](gui::OutputDevice&) {
        // The first call removes the shape drawn before the paint and the second puts it back, so
        // the count must end at 1, not at 0 or 3.
        Invert({10, 10, 39, 39}, true);
        Invert({10, 10, 39, 39}, true);
    };
    window_.Invalidate();
    window_.Update();
    // Cleared so that no later paint toggles the shape again.
    painter_.inPaint = nullptr;
    EXPECT_EQ(gui::GetFeedbackCount(window_), 1u);
    EXPECT_EQ(gui::test::GrabImage(window_).GetPixel({12, 12}), kBlack);
}

TEST_F(FeedbackTest, InvalidationsAreLoggedWhileTheLogRuns) {
    window_.Invalidate({1, 2, 3, 4});  // before the start: not logged
    gui::test::StartInvalidationLog();
    window_.Invalidate({5, 6, 7, 8});
    // The right edge 4 lies left of the left edge 5, so the rectangle holds no pixel.
    window_.Invalidate({5, 6, 4, 8});  // empty: nothing to mark
    window_.Invalidate();
    // Invalidating without a rectangle is logged as the whole 80 by 60 window, with inclusive
    // corners.
    const std::vector<gui::Rect> expected{{5, 6, 7, 8}, {0, 0, 79, 59}};
    EXPECT_EQ(gui::test::TakeInvalidations(window_), expected);
    // Taking the log empties it for this window.
    EXPECT_TRUE(gui::test::TakeInvalidations(window_).empty());
    gui::test::StopInvalidationLog();
    window_.Invalidate();
    gui::test::StartInvalidationLog();
    // The invalidation made while the log was stopped must not turn up after the restart.
    EXPECT_TRUE(gui::test::TakeInvalidations(window_).empty());
}

TEST_F(FeedbackTest, FontsSizedInPixels) {
    gui::Image image({10, 10});
    gui::OutputDevice device(image);
    gui::Font font = device.GetFont();
    // A pixel size of 0 leaves the size to the font's other settings; GetFontPixelSize then gives
    // the pixels that result.
    EXPECT_EQ(font.pixelSize, 0);
    const int32_t pointPixels = gui::GetFontPixelSize(font);
    EXPECT_GT(pointPixels, 0);
    const int32_t pointHeight = device.GetTextSize("Hour").height;

    font.pixelSize = 2 * pointPixels;
    device.SetFont(font);
    EXPECT_EQ(device.GetFont().pixelSize, 2 * pointPixels);
    EXPECT_EQ(gui::GetFontPixelSize(device.GetFont()), 2 * pointPixels);
    // Text heights are whole pixels and need not double exactly, so two pixels of slack are
    // allowed.
    EXPECT_GE(device.GetTextSize("Hour").height, 2 * pointHeight - 2);
    font.pixelSize = pointPixels;
    device.SetFont(font);
    // Asking for the resolved size explicitly must give the same height as the default font, with
    // no slack.
    EXPECT_EQ(device.GetTextSize("Hour").height, pointHeight);
}

}  // namespace
