// The text engine and its view: text in and out as "\n"-joined paragraphs,
// wrapping at the paper width, notices with their flags, and input the
// view takes or leaves to the window.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/text_engine.h"
#include "platform/gui/text_view.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"
#include "tests/support/test_support.h"

namespace {

// Drives a text engine directly and through a view, and checks the text, the heights, the scroll
// position and the painted pixels. The fixture's handler collects the flags of each notice, and a
// test empties that list before the step it wants to observe. Keys are handed straight to the
// view, while paint and mouse events can travel from a window through a small handler that passes
// them on. The view works on the fixture's engine, so what is typed into it is read back from the
// engine.
const char kLongParagraph[] = "Weekly planning meeting with everyone from the team and the guests";

class TextEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        engine_.emplace();
        engine_->SetNotifyHandler([this](uint16_t flags) { notices_.push_back(flags); });
    }
    // Hands the list over and leaves it empty, so each call returns just the notices since the one
    // before.
    std::vector<uint16_t> TakeNotices() { return std::exchange(notices_, {}); }

    std::optional<gui::TextEngine> engine_;
    std::vector<uint16_t> notices_;
};

TEST_F(TextEngineTest, TextReadsBackAsParagraphsJoinedByLineFeeds) {
    // The paragraph count is the number of line feeds in the output plus one. CR LF is a single
    // break and a break at the end opens an empty paragraph, so "x\r\ny\n" gives three; empty text
    // still has one.
    const struct {
        const char* in;
        const char* out;
        uint32_t paragraphs;
    } kCases[] = {
        {"a\nb", "a\nb", 2},
        {"", "", 1},
        {"x\r\ny\n", "x\ny\n", 3},
        {"no\xC2\xA0" "break", "no\xC2\xA0" "break", 1},  // kept, not turned into a space
        {"\n\n", "\n\n", 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        engine_->SetText(c.in);
        EXPECT_EQ(engine_->GetText(), c.out);
        EXPECT_EQ(engine_->GetParagraphCount(), c.paragraphs);
    }
}

TEST_F(TextEngineTest, ANarrowerPaperRaisesTheTotalHeightAndIsNoticed) {
    // Wide enough for the whole title on one line, which makes the total height equal to the line
    // height before the paper is narrowed.
    engine_->SetPaperSize({2000, 100});
    engine_->SetText(kLongParagraph);
    const int32_t line = engine_->GetLineHeight();
    EXPECT_GT(line, 0);
    EXPECT_EQ(engine_->GetTotalHeight(), line);
    TakeNotices();

    engine_->SetPaperSize({120, 100});
    EXPECT_GT(engine_->GetTotalHeight(), 2 * line);
    // One notice has to carry both flags together; two separate notices would fail the comparison.
    EXPECT_EQ(TakeNotices(), (std::vector<uint16_t>{gui::kTextPaperChanged | gui::kTextHeightChanged}));
    engine_->SetPaperSize({120, 300});  // taller paper: the wrap stays
    EXPECT_EQ(TakeNotices(), (std::vector<uint16_t>{gui::kTextPaperChanged}));

    engine_->SetText("short");
    EXPECT_EQ(engine_->GetTotalHeight(), line);
    const std::vector<uint16_t> notices = TakeNotices();
    ASSERT_FALSE(notices.empty());
    // Just the last notice is compared, so setting a text may send others before it. The height
    // flag belongs here because the text shrinks from over two lines to one.
    EXPECT_EQ(notices.back(), gui::kTextChanged | gui::kTextHeightChanged);
    engine_->SetText("other");
    EXPECT_EQ(TakeNotices().back(), gui::kTextChanged);  // same height
}

// Routes a window's paint and input to the view, as the edit-engine control does.
class ViewWindow : public gui::WindowHandler {
public:
    // Keeps a reference, so the view has to outlive this handler. The tests declare the view first
    // and destroy the window while both still exist.
    explicit ViewWindow(gui::TextView& view) : view_(view) {}
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override { view_.Paint(device, area); }
    bool OnEvent(const gui::Event& e) override {
        // The view's own answer goes back to the window, which tells it whether the event was
        // taken; kinds not routed here are reported as not taken.
        switch (e.kind) {
            case gui::EventKind::kMouseButtonDown: return view_.MouseButtonDown(e.mouse);
            case gui::EventKind::kMouseMove: return view_.MouseMove(e.mouse);
            case gui::EventKind::kMouseButtonUp: return view_.MouseButtonUp(e.mouse);
            default: return false;
        }
    }

private:
    gui::TextView& view_;
};

// Modifiers are combined into the code by the caller. A character of 0 stands for a key that types
// nothing, such as End or Delete.
gui::KeyEvent Key(uint16_t code, char32_t character = 0) {
    gui::KeyEvent key;
    key.code = code;
    key.character = character;
    return key;
}

TEST_F(TextEngineTest, TheViewTakesTypingAndLeavesTabAndShortcuts) {
    gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    window.SetPosSize(0, 0, 200, 100);
    gui::TextView view(*engine_, window);
    view.SetWindowArea({0, 0, 199, 99});
    view.SetDocArea({0, 0, 199, 99});
    engine_->SetPaperSize({200, 100});
    engine_->SetText("ab");
    TakeNotices();

    // Starting from "ab", End and c give "abc", and Return and d add a second paragraph holding
    // "d". Shift+Left selects the d and Delete removes it; Backspace then joins the empty
    // paragraph to the first, which leaves "abc".
    EXPECT_TRUE(view.KeyInput(Key(gui::kKeyEnd)));
    EXPECT_TRUE(view.KeyInput(Key(gui::kKeyA + 2, U'c')));
    EXPECT_TRUE(view.KeyInput(Key(gui::kKeyReturn)));
    EXPECT_TRUE(view.KeyInput(Key(gui::kKeyA + 3, U'd')));
    EXPECT_TRUE(view.KeyInput(Key(gui::kKeyLeft | gui::kModShift)));
    EXPECT_TRUE(view.KeyInput(Key(gui::kKeyDelete)));
    EXPECT_TRUE(view.KeyInput(Key(gui::kKeyBackspace)));
    EXPECT_EQ(engine_->GetText(), "abc");
    EXPECT_FALSE(view.KeyInput(Key(gui::kKeyTab)));
    // The event carries the character a as well, so the view has to look at the modifier before
    // typing; the text check below would show a stray letter.
    EXPECT_FALSE(view.KeyInput(Key(gui::kKeyA | gui::kModControl, U'a')));
    EXPECT_FALSE(view.KeyInput(Key(gui::kKeyF1)));
    EXPECT_EQ(engine_->GetText(), "abc");
    const std::vector<uint16_t> notices = TakeNotices();
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.front() & gui::kTextChanged, 0);

    ViewWindow routed(view);
    window.SetHandler(&routed);
    // Typing left the cursor behind "abc", so position 0 afterwards shows that the click travelled
    // through the window and its handler to the view.
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, {1, 2}, gui::kMouseLeft);
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, {1, 2}, gui::kMouseLeft);
    EXPECT_EQ(view.GetCursor(), 0u);
    view.SetWindowArea({0, 0, 99, 99});
    EXPECT_FALSE(view.MouseButtonDown({150, 2, 1, gui::kMouseLeft}));  // outside the window area
    window.Destroy();
}

TEST_F(TextEngineTest, TheViewScrollsWithinTheTextAndFollowsTheCursor) {
    gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::TextView view(*engine_, window);
    engine_->SetPaperSize({200, 40});
    engine_->SetText("1\n2\n3\n4\n5\n6\n7\n8");
    const int32_t line = engine_->GetLineHeight();
    // The bottom edge counts, so 2 * line - 1 makes the area exactly two lines high.
    view.SetWindowArea({0, 0, 199, 2 * line - 1});
    view.SetDocArea({0, 0, 199, 2 * line - 1});
    view.Scroll(0, -3 * line);
    EXPECT_EQ(view.GetDocArea().top, 3 * line);
    view.Scroll(0, -100 * line);
    // Eight lines less the two in view leave six to scroll. At a line height of 15 the text is 120
    // high and the area 30, so the top stops at 90.
    EXPECT_EQ(view.GetDocArea().top, 6 * line);  // the last two lines show
    view.Scroll(0, 100 * line);
    EXPECT_EQ(view.GetDocArea().top, 0);
    TakeNotices();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(view.KeyInput(Key(gui::kKeyDown)));
    // Three steps down put the cursor on the fourth line, which ends at 4 * line. An area of two
    // lines must therefore start at 2 * line to show it, and not further down.
    EXPECT_EQ(view.GetDocArea().top, 2 * line);
    const std::vector<uint16_t> notices = TakeNotices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), gui::kTextViewScrolled);
    window.Destroy();
}

TEST_F(TextEngineTest, PaintingDrawsTheTextOnTheBackground) {
    test_support::TempFolder folder("gui");
    ASSERT_TRUE(folder.IsValid());
    gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    window.SetPosSize(0, 0, 120, 40);
    gui::TextView view(*engine_, window);
    view.SetBackground(0xFFFF00);
    view.SetWindowArea({0, 0, 119, 39});
    view.SetDocArea({0, 0, 119, 39});
    engine_->SetPaperSize({120, 40});
    ViewWindow routed(view);
    window.SetHandler(&routed);
    // Each call grabs the window afresh through a PNG file and counts the dark pixels, so it
    // reports what the window shows at that moment.
    const auto inked = [&] {
        const std::string path = folder.Text() + "/view.png";
        EXPECT_TRUE(gui::test::Grab(window, path));
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
        const gui::Image image = gui::Image::FromPng(png);
        int dark = 0;
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 120; ++x) {
                const uint32_t p = image.GetPixel({x, y});
                // The background's low byte is 0 and would pass as dark by itself; its high byte
                // 0xFF is what sets it apart from ink. Pale blends at the letters' edges are left
                // out in the same way.
                if (p != 0xFFFF00 && (p & 0xFF) < 0x80 && ((p >> 16) & 0xFF) < 0x80) ++dark;
            }
        }
        // The last pixel of the window lies away from the text, so it must show the view's
        // background both before and after the text is set.
        EXPECT_EQ(image.GetPixel({119, 39}), 0xFFFF00u);
        return dark;
    };
    // The empty view has to count 0 first, or the ink found after setting the text would prove
    // nothing.
    EXPECT_EQ(inked(), 0);
    engine_->SetText("Tidewell");
    EXPECT_GT(inked(), 20);
    window.Destroy();
}

}  // namespace
