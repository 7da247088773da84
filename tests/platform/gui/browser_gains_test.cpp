// What the GUI layer gives the list browsers: a hidden window drawn into
// another's paint, drop-down line counts, images beside list entries, input
// handed on to another window, the '+' and '-' key codes, the header bar's
// double-click and context-menu handlers, and the browse box's owner
// hearing data-window events first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/browse_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/event.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/image.h"
#include "platform/gui/input_forward.h"
#include "platform/gui/list_box.h"
#include "platform/gui/list_entry_image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"
#include "platform/gui/window_render.h"

namespace {

// Builds controls under one shown top window, drives them through gui functions and simulated
// input, and checks the pixels, text, counts or logged calls that come out. The painting tests
// draw a hidden window into an image and read the image back once the device is gone. The input
// tests put a listener between the event and the control: this handler notes keys and presses and
// returns false, so the window still acts on them, while the browse box's owner switches between
// taking an event and letting it through.
class Recorder final : public gui::WindowHandler {
public:
    bool OnEvent(const gui::Event& event) override {
        if (event.kind == gui::EventKind::kKeyInput) keys.push_back(event.key.code);
        if (event.kind == gui::EventKind::kMouseButtonDown) presses.push_back({event.mouse.x, event.mouse.y});
        return take;
    }
    std::vector<uint16_t> keys;
    std::vector<gui::Point> presses;
    bool take = false;
};

class BrowserGainsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 300, 200);
        top_.Show();
    }
    // Destroys the parent only; the child windows that tests create under it are not destroyed one
    // by one.
    void TearDown() override { top_.Destroy(); }

    gui::Window top_;
};

TEST_F(BrowserGainsTest, AHiddenWindowPaintsIntoARectangle) {
    gui::Window text = gui::Window::Create(gui::WindowKind::kFixedText, top_, 0);
    text.SetText("MMMM");
    text.SetBackground(0x0000FF);
    text.Show(false);
    gui::Image image(gui::Size{60, 40});
    {
        gui::OutputDevice device(image);
        device.SetFillColor(0xFFFFFF);
        device.SetLineColor(0xFFFFFF);
        device.DrawRect({0, 0, 59, 39});
        // Both corners belong to the rectangle, so it is 49 - 10 + 1 = 40 wide and 35 - 20 + 1 =
        // 16 high. The window was never given a size, and the check at the end finds it with
        // exactly this one, still hidden.
        gui::PaintWindowInto(text, device, {10, 20, 49, 35});
    }
    EXPECT_EQ(image.GetPixel({5, 5}) & 0xFFFFFF, 0xFFFFFFu);    // outside: untouched
    // One pixel in from the lower right corner, where the text leaves the background showing.
    EXPECT_EQ(image.GetPixel({48, 34}) & 0xFFFFFF, 0x0000FFu);  // inside: its background
    EXPECT_FALSE(text.IsVisible());
    EXPECT_EQ(text.GetSize(), (gui::Size{40, 16}));
}

TEST_F(BrowserGainsTest, WindowColorsPaintBackgroundAndText) {
    gui::Window text = gui::Window::Create(gui::WindowKind::kFixedText, top_, 0);
    text.SetText("MMMMMMMM");
    text.Show(false);
    // Background first, then text: black behind red.
    gui::SetWindowColors(text, 0x000000, 0xFF0000);
    gui::Image image(gui::Size{80, 16});
    {
        gui::OutputDevice device(image);
        gui::PaintWindowInto(text, device, {0, 0, 79, 15});
    }
    bool red = false;
    for (int32_t x = 0; x < 80; ++x) {
        for (int32_t y = 0; y < 16; ++y) {
            const uint32_t pixel = image.GetPixel({x, y}) & 0xFFFFFF;
            // Smoothed glyph edges are darker than the full 0xFF0000, so any clearly red pixel
            // counts: 0xA00000 passes with 0xA0 above 0x80 and nothing in the lower bytes. The
            // black background fails the first half.
            if ((pixel >> 16) > 0x80 && (pixel & 0xFFFF) < 0x4040) red = true;
        }
    }
    EXPECT_TRUE(red);
    EXPECT_EQ(image.GetPixel({79, 0}) & 0xFFFFFF, 0x000000u);
}

TEST_F(BrowserGainsTest, DropDownLinesAndEntryImages) {
    gui::ListBox list = gui::ListBox::Create(top_, gui::kStyleDropDown);
    gui::ComboBox combo = gui::ComboBox::Create(top_, 0);
    for (int i = 0; i < 3; ++i) {
        (void)list.InsertEntry("e" + std::to_string(i));
        (void)combo.InsertEntry("e" + std::to_string(i));
    }
    // A count that was never set reads as 0, although the list already holds three entries.
    EXPECT_EQ(gui::GetDropDownLineCount(list), 0);
    gui::SetDropDownLineCount(list, 20);
    gui::SetDropDownLineCount(combo, 3);
    gui::SetDropDownLineCount(top_, 5);  // no list: nothing
    EXPECT_EQ(gui::GetDropDownLineCount(list), 20);
    EXPECT_EQ(gui::GetDropDownLineCount(combo), 3);
    EXPECT_EQ(gui::GetDropDownLineCount(top_), 0);
    // No height was set by hand; setting the line count is enough to give the list one.
    EXPECT_GT(list.GetDropDownHeight(), 0);

    gui::Image picture(gui::Size{8, 8});
    gui::SetListEntryImage(list, 1, picture);
    gui::SetListEntryImage(list, 9, picture);  // past the last: nothing
    EXPECT_FALSE(gui::HasListEntryImage(list, 0));
    EXPECT_TRUE(gui::HasListEntryImage(list, 1));
    // An empty image takes the entry's picture away again.
    gui::SetListEntryImage(list, 1, gui::Image());
    EXPECT_FALSE(gui::HasListEntryImage(list, 1));
}

TEST_F(BrowserGainsTest, KeysAndPressesHandedOnAsTyped) {
    gui::Window edit = gui::Window::Create(gui::WindowKind::kEdit, top_, 0);
    Recorder recorder;
    edit.SetHandler(&recorder);
    // The code and the character travel separately: the handler records the code, the edit field
    // types the character.
    gui::PassKeyTo(edit, gui::KeyEvent{static_cast<uint16_t>(gui::kKeyA + 1), 0, U'b'});
    gui::PassKeyTo(edit, gui::KeyEvent{gui::kKeyAdd, 0, U'+'});
    gui::PassKeyTo(edit, gui::KeyEvent{gui::kKeySubtract, 0, U'-'});
    EXPECT_EQ(edit.GetText(), "b+-");
    // Pins the numbers behind kKeyAdd and kKeySubtract as 1287 and 1288, so renumbering the
    // constants fails here even if every use of them still agrees.
    EXPECT_EQ(recorder.keys, (std::vector<uint16_t>{gui::kKeyA + 1, 1287, 1288}));
    gui::PassMouseTo(edit, gui::MouseEvent{3, 4, 1, gui::kMouseLeft});
    ASSERT_EQ(recorder.presses.size(), 1u);
    EXPECT_EQ(recorder.presses[0], (gui::Point{3, 4}));
    // The recorder dies with this test body, but the edit window lives until TearDown destroys its
    // parent, so it must not keep the pointer.
    edit.SetHandler(nullptr);
}

TEST_F(BrowserGainsTest, HeaderDoubleClickReplacesTheSecondClick) {
    gui::HeaderBar bar(top_);
    ASSERT_TRUE(bar.InsertItem(1, "one", 60, 0));
    ASSERT_TRUE(bar.InsertItem(2, "two", 60, 0));
    std::vector<std::string> log;
    bar.SetClickHandler([&](uint16_t id) { log.push_back("click " + std::to_string(id)); });
    bar.SetDoubleClickHandler([&](uint16_t id) { log.push_back("double " + std::to_string(id)); });
    // Left clicks must not reach this handler; a call would add a "menu" line and break the
    // comparison of the log below.
    bar.SetContextMenuHandler([&](int32_t x, int32_t, bool) {
        log.push_back("menu " + std::to_string(bar.GetItemAt(x)));
        return true;
    });
    // The items are 60 wide each, so the first covers x 0 to 59 and x = 70 falls in the second, id
    // 2.
    const gui::Point at{70, 5};
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
    // The last argument makes this the second press of a double-click. The release after it must
    // not log another "click 2".
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft, 2);
    gui::test::SendMouse(bar.GetWindow(), gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
    EXPECT_EQ(log, (std::vector<std::string>{"click 2", "double 2"}));
}

TEST_F(BrowserGainsTest, TheBoxOwnerHearsDataEventsFirst) {
    // Declared before the box that is given a reference to it, so it is destroyed after the box.
    struct Owner final : gui::BrowseBoxOwner {
        bool SeekRow(int32_t) override { return true; }
        void PaintField(gui::OutputDevice&, const gui::Rect&, uint16_t) override {}
        // The return value decides who acts: true keeps the event from the box, false lets the box
        // handle it as well. The key is noted either way.
        bool DataEvent(const gui::Event& event) override {
            if (event.kind == gui::EventKind::kKeyInput) keys.push_back(event.key.code);
            return take;
        }
        std::vector<uint16_t> keys;
        bool take = true;
    } owner;
    gui::BrowseBox box(top_, 0, owner);
    gui::Window window = box.GetWindow();
    window.SetPosSize(0, 0, 200, 100);
    window.Show();
    ASSERT_TRUE(box.InsertDataColumn(1, "one", 50, 0));
    // Three rows from position 0 leave room to move down from row 0, so a cursor that stays put
    // can only mean the owner took the key.
    box.RowsInserted(0, 3);
    ASSERT_TRUE(box.GoToRow(0));
    gui::test::SendKey(box.GetDataWindow(), gui::kKeyDown);
    EXPECT_EQ(box.GetCurRow(), 0);  // taken by the owner
    owner.take = false;
    gui::test::SendKey(box.GetDataWindow(), gui::kKeyDown);
    EXPECT_EQ(box.GetCurRow(), 1);
    // Two entries show that the owner heard the second key too, although it left that one to the
    // box.
    EXPECT_EQ(owner.keys, (std::vector<uint16_t>{gui::kKeyDown, gui::kKeyDown}));
}

}  // namespace
