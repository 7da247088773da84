// The text engine's flowed lines: wrapped at the paper, beside and below a
// corner cut out of the outline, dropped below it, and drawn onto a device
// only inside the rectangle given; other texts drawn from kept layouts look
// as the engine's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/text_engine.h"

namespace {

// Lays one fixed title out with a text engine and checks both the line rectangles it reports and
// the pixels it draws. The first fixture holds an engine with that text and its line height; a
// test sets the paper, then perhaps an outline, and reads the placed lines or draws them. The
// second fixture adds another engine that is handed text, paper and outline with each drawing
// call. Its pictures are compared pixel by pixel with those of a fresh engine that was given the
// same values through its setters.
const char kTitle[] = "Weekly planning meeting with everyone from the team and the guests";

class TextEngineFlowTest : public ::testing::Test {
protected:
    // The engine sits in an optional so that it is built here, after Enable, and not together with
    // the fixture. The line height must be over 4 because one outline below ends at line_ - 4 and
    // still has to lie under the paper's top.
    void SetUp() override {
        gui::test::Enable();
        engine_.emplace();
        engine_->SetText(kTitle);
        line_ = engine_->GetLineHeight();
        ASSERT_GT(line_, 4);
    }

    // The paper 120 wide with a corner of cut x cutBottom taken from its top left.
    std::vector<gui::Point> CutCorner(int32_t cut, int32_t cutBottom, int32_t bottom) const {
        // The points run round an L shape, from the inner top edge to the right, down, back to the
        // left and up to the notch. With cut 30 and cutBottom 20, text has x 30 to 120 above y 20
        // and the full 0 to 120 below it.
        return {{cut, -2}, {120, -2}, {120, bottom}, {0, bottom}, {0, cutBottom}, {cut, cutBottom}};
    }

    std::optional<gui::TextEngine> engine_;
    int32_t line_ = 0;
};

// Nothing is put between the lines, so a result equal to the title shows that wrapping neither
// lost nor doubled a character, the spaces at the breaks included.
std::string Joined(const std::vector<gui::TextEngine::PlacedLine>& lines) {
    std::string all;
    for (const auto& l : lines) all += l.text;
    return all;
}

TEST_F(TextEngineFlowTest, LinesWrapAtThePaperOneUnderAnother) {
    engine_->SetPaperSize({120, 200});
    const auto lines = engine_->GetPlacedLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Joined(lines), kTitle);
    int32_t y = 0;
    // Rectangles include their last pixel: 119 is the last column of a paper 120 wide, and the
    // next line has to start at bottom + 1, without gap or overlap.
    for (const auto& l : lines) {
        EXPECT_EQ(l.rect.left, 0) << l.text;
        EXPECT_EQ(l.rect.top, y) << l.text;
        EXPECT_LE(l.rect.right, 119) << l.text;
        y = l.rect.bottom + 1;
    }
}

TEST_F(TextEngineFlowTest, LinesFlowBesideACutCornerThenUnderIt) {
    engine_->SetPaperSize({120, 200});
    // With a line height of 15 the cut ends at 31: lines whose top is 0 to 30 must start at x 30,
    // those from 31 on at x 0.
    const int32_t cutBottom = line_ * 2 + 1;
    engine_->SetContour(CutCorner(30, cutBottom, 200));
    const auto lines = engine_->GetPlacedLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Joined(lines), kTitle);
    for (const auto& l : lines) {
        const bool beside = l.rect.top < cutBottom;
        EXPECT_EQ(l.rect.left, beside ? 30 : 0) << l.text;
        EXPECT_LE(l.rect.right, 119) << l.text;
    }
    // The loop alone would pass if all lines stood beside the cut; this makes sure that the text
    // reached the part below it.
    EXPECT_EQ(lines.back().rect.left, 0);

    // Cleared, the corner is the paper's again.
    engine_->ClearContour();
    EXPECT_TRUE(engine_->GetContour().empty());
    EXPECT_EQ(engine_->GetPlacedLines().front().rect.left, 0);
}

TEST_F(TextEngineFlowTest, LinesBelowTheOutlineAreDropped) {
    // The outlines are built from the measured line height, so the expected counts hold for
    // whatever font is in use. At a height of 15, an outline ending at 16 holds one line and one
    // ending at 31 holds two.
    const struct {
        const char* what;
        std::vector<gui::Point> outline;
        size_t lines;
    } kCases[] = {
        {"room for one line", {{0, -2}, {120, -2}, {120, line_ + 1}, {0, line_ + 1}}, 1},
        {"room for two", {{0, -2}, {120, -2}, {120, 2 * line_ + 1}, {0, 2 * line_ + 1}}, 2},
        {"lower than a line", {{0, -2}, {120, -2}, {120, line_ - 4}, {0, line_ - 4}}, 0},
        {"two points are no outline", {{0, 0}, {120, 1}}, 0},
        {"left of the paper", {{-50, 0}, {-1, 0}, {-1, 100000}, {-50, 100000}}, 0},
        {"a slanted strip no line fits in, as tall as the paper",
         {{0, 0}, {10, 0}, {210, 200}, {200, 200}}, 0},
    };
    engine_->SetPaperSize({120, 200});
    // Counted before an outline is set, as the reference for the case whose two points leave the
    // whole paper in use.
    const size_t all = engine_->GetPlacedLines().size();
    for (const auto& c : kCases) {
        engine_->SetContour(c.outline);
        // A count of 0 in the table has two meanings, told apart by the number of points: under
        // three the outline is ignored and all lines stay, otherwise none may be left.
        EXPECT_EQ(engine_->GetPlacedLines().size(), c.lines ? c.lines : c.outline.size() < 3 ? all : 0) << c.what;
    }
}

TEST_F(TextEngineFlowTest, DrawnOnlyInsideTheRectangleAndOutsideTheCutCorner) {
    gui::Image image({300, 200});
    gui::OutputDevice device(image);
    device.SetTextColor(0x000000);
    // Both edges count, so 50 to 169 is 120 pixels, the paper's width. The rectangle keeps clear
    // of the image's borders, which leaves room for stray ink to show on each side.
    const gui::Rect rect{50, 40, 169, 40 + 3 * line_};
    engine_->SetPaperSize({120, rect.bottom - rect.top});
    engine_->SetContour(CutCorner(30, line_ + 1, rect.bottom - rect.top + 2));
    engine_->Draw(device, rect);

    int32_t inside = 0;
    int32_t outside = 0;
    int32_t inCorner = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 300; ++x) {
            // A pixel that is not pure white counts as ink, so the faint edges of smoothed letters
            // are caught too.
            if (image.GetPixel({x, y}) == 0xFFFFFF) continue;
            if (!rect.Contains({x, y})) ++outside;
            else if (x < rect.left + 30 && y <= rect.top + line_) ++inCorner;
            else ++inside;
        }
    }
    // Without this lower bound a drawing that left the image blank would pass the two checks for
    // zero.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(inCorner, 0);

    // A transparent text colour draws nothing.
    gui::Image blank({300, 200});
    gui::OutputDevice none(blank);
    none.SetTextColor(gui::kTransparent);
    engine_->Draw(none, rect);
    int32_t ink = 0;
    for (int32_t y = rect.top; y <= rect.bottom; ++y)
        for (int32_t x = rect.left; x <= rect.right; ++x) ink += blank.GetPixel({x, y}) != 0xFFFFFF ? 1 : 0;
    EXPECT_EQ(ink, 0);
}

// Pictures of one text: the engine's own drawn, and the text drawn by
// another engine from its kept layouts, each in a fresh image.
class TextEngineKeptTest : public TextEngineFlowTest {
protected:
    static constexpr gui::Size kImage{240, 160};
    // 120 by 100 pixels with a margin on all sides of the image, so ink outside it would show up
    // as a difference.
    static constexpr gui::Rect kRect{20, 10, 139, 109};

    void SetUp() override {
        TextEngineFlowTest::SetUp();
        kept_.emplace();  // after the application started
    }

    // Builds a new engine for each picture, so nothing from an earlier layout can reach it. It
    // borrows the default font of the keeping engine; otherwise a difference in font would look
    // like a difference in layout.
    gui::Image Own(const std::string& text, gui::Size paper, const std::vector<gui::Point>& outline,
                   const gui::Rect& rect = kRect) {
        gui::TextEngine own;
        own.SetDefaultFont(kept_->GetDefaultFont());
        own.SetText(text);
        own.SetPaperSize(paper);
        own.SetContour(outline);
        gui::Image image(kImage);
        gui::OutputDevice device(image);
        device.SetTextColor(0x000000);
        own.Draw(device, rect);
        return image;
    }
    gui::Image Kept(const std::string& text, gui::Size paper, const std::vector<gui::Point>& outline,
                    const gui::Rect& rect = kRect) {
        gui::Image image(kImage);
        gui::OutputDevice device(image);
        device.SetTextColor(0x000000);
        // Text, paper and outline go in as arguments; the engine's own text and contour are not
        // set, which a test checks afterwards.
        kept_->DrawText(device, rect, text, paper, outline);
        return image;
    }
    static int32_t Differing(const gui::Image& a, const gui::Image& b) {
        int32_t n = 0;
        for (int32_t y = 0; y < kImage.height; ++y)
            for (int32_t x = 0; x < kImage.width; ++x) n += a.GetPixel({x, y}) != b.GetPixel({x, y}) ? 1 : 0;
        return n;
    }
    static int32_t Inked(const gui::Image& a) {
        int32_t n = 0;
        for (int32_t y = 0; y < kImage.height; ++y)
            for (int32_t x = 0; x < kImage.width; ++x) n += a.GetPixel({x, y}) != 0xFFFFFF ? 1 : 0;
        return n;
    }

    std::optional<gui::TextEngine> kept_;
};

TEST_F(TextEngineKeptTest, KeptTextsLookAsTheEngineDrawsItsOwn) {
    const std::vector<gui::Point> corner = CutCorner(30, line_ + 1, 102);
    const struct {
        const char* what;
        std::string text;
        gui::Size paper;
        std::vector<gui::Point> outline;
        gui::Rect rect;
    } kCases[] = {
        {"wrapped at the paper", kTitle, {119, 99}, {}, kRect},
        {"beside and under a cut corner", kTitle, {119, 99}, corner, kRect},
        {"paragraphs after CR LF, LF, CR and a paragraph separator", "One\r\nTwo\nThree\rFour\u2029Five",
         {119, 99}, {}, kRect},
        {"a paper that never wraps", kTitle, {0, 99}, {}, kRect},
        {"cut by a rectangle lower than the text", kTitle, {119, 99}, {}, {20, 10, 139, 10 + line_ + 3}},
        {"lines below the outline dropped", kTitle, {119, 99}, {{0, -2}, {119, -2}, {119, line_ + 1}, {0, line_ + 1}},
         kRect},
        {"nothing to draw", "", {119, 99}, {}, kRect},
    };
    // One keeping engine serves all the cases, so a layout wrongly reused from an earlier case
    // would show. The case with the low rectangle repeats the first one's text, paper and outline
    // and differs in the rectangle alone.
    for (const auto& c : kCases) {
        const gui::Image own = Own(c.text, c.paper, c.outline, c.rect);
        EXPECT_EQ(Differing(own, Kept(c.text, c.paper, c.outline, c.rect)), 0) << c.what;
        // Drawn again from what was kept.
        EXPECT_EQ(Differing(own, Kept(c.text, c.paper, c.outline, c.rect)), 0) << c.what << ", again";
        // Two blank pictures would also be equal, so ink is required for every text but the empty
        // one.
        EXPECT_EQ(Inked(own) == 0, c.text.empty()) << c.what;
    }
    // Nothing kept changes the engine's own text or paper.
    EXPECT_EQ(kept_->GetText(), "");
    EXPECT_TRUE(kept_->GetContour().empty());
}

TEST_F(TextEngineKeptTest, AChangedWidthOutlineOrFontIsLaidOutAnew) {
    // The drawing that follows fills the store at this width; the narrower and the outlined
    // drawings then have something they must not reuse.
    const gui::Size paper{119, 99};
    (void)Kept(kTitle, paper, {});
    EXPECT_EQ(Differing(Own(kTitle, {60, 99}, {}), Kept(kTitle, {60, 99}, {})), 0) << "narrower";
    const std::vector<gui::Point> corner = CutCorner(30, line_ + 1, 102);
    EXPECT_EQ(Differing(Own(kTitle, paper, corner), Kept(kTitle, paper, corner)), 0) << "outlined";
    // Only the outline's height matters where there is none.
    const size_t kept = kept_->GetKeptLayoutCount();
    (void)Kept(kTitle, {119, 40}, {});
    EXPECT_EQ(kept_->GetKeptLayoutCount(), kept);

    gui::Font bold = kept_->GetDefaultFont();
    bold.weight = 7;
    bold.pointSize += 3;
    // Taken with the same arguments as the picture after the font change, so the font is all that
    // can make the two differ.
    const gui::Image before = Kept(kTitle, paper, {});
    kept_->SetDefaultFont(bold);
    const gui::Image after = Kept(kTitle, paper, {});
    EXPECT_GT(Differing(before, after), 0);
    // The reference engine reads the default font at the time of the call, so it already uses the
    // changed one.
    EXPECT_EQ(Differing(Own(kTitle, paper, {}), after), 0);
}

}  // namespace
