// A top window's menu bar: the inner area below it holds the window's
// children and is what the window measures, the bar draws its items' current
// labels and states, a pressed item opens its submenu whose choice reaches
// the bar's handlers, and a menu that goes first takes the bar away.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/menu.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "tests/support/test_support.h"

namespace {

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        ASSERT_TRUE(folder_.IsValid());
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 400, 300);
        bar_ = std::make_unique<gui::Menu>(true);
        file_ = std::make_unique<gui::Menu>();
        ASSERT_TRUE(file_->InsertItem(10, "~Close"));
        ASSERT_TRUE(file_->InsertItem(11, "~Quit"));
        ASSERT_TRUE(bar_->InsertItem(1, "~File"));
        bar_->SetPopupMenu(1, file_.get());
        ASSERT_TRUE(bar_->InsertItem(2, "~Help"));
        bar_->SetSelectHandler([this](gui::Menu&, uint16_t id) {
            chosen_.push_back(id);
            return true;
        });
    }
    void TearDown() override {
        top_.Destroy();
        (void)gui::test::TakePopupLog();
    }

    // The grabbed picture of the window.
    gui::Image Grab() {
        const std::string path = folder_.In("top.png");
        EXPECT_TRUE(gui::test::Grab(top_, path));
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
        return gui::Image::FromPng(png);
    }
    // Pixels of the rows [top, bottom) darker than a mid grey.
    static int DarkPixels(const gui::Image& image, int32_t top, int32_t bottom) {
        int dark = 0;
        for (int32_t y = top; y < bottom; ++y) {
            for (int32_t x = 0; x < image.GetSize().width; ++x) {
                const uint32_t p = image.GetPixel({x, y});
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x60) ++dark;
            }
        }
        return dark;
    }

    test_support::TempFolder folder_{"menubar"};
    gui::Window top_;
    std::unique_ptr<gui::Menu> bar_, file_;
    std::vector<uint16_t> chosen_;
};

TEST_F(MenuBarTest, InnerAreaHoldsChildrenBelowTheBar) {
    gui::Window before = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    before.SetPosSize(10, 20, 50, 50);
    before.Show();
    // Every window made before the bar moves into the inner area, a hidden
    // one too, each where it was.
    std::vector<gui::Window> others;
    for (int32_t i = 0; i < 3; ++i) {
        others.push_back(gui::Window::Create(gui::WindowKind::kFixedText, top_, i == 1 ? gui::kStyleHidden : 0));
        others.back().SetPosSize(60 + i, 70 + i, 20, 20);
    }
    top_.SetMenuBar(bar_.get());
    gui::Window after = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    EXPECT_EQ(top_.GetMenuBar(), bar_.get());
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(others[static_cast<size_t>(i)].GetParent(), top_) << i;
        EXPECT_EQ(others[static_cast<size_t>(i)].GetPos(), (gui::Point{60 + i, 70 + i})) << i;
    }
    EXPECT_EQ(top_.GetChildCount(), 5);

    const gui::Size inner = top_.GetOutputSize();
    EXPECT_EQ(inner.width, 400);
    const int32_t barHeight = 300 - inner.height;
    EXPECT_GT(barHeight, 12);
    EXPECT_LT(barHeight, 40);
    EXPECT_EQ(before.GetParent(), top_);
    EXPECT_EQ(after.GetParent(), top_);
    EXPECT_EQ(before.GetPos(), (gui::Point{10, 20}));  // where it was, inside the inner area
    EXPECT_TRUE(before.IsVisible() || !top_.IsVisible());

    top_.SetPosSize(0, 0, 500, 400);
    EXPECT_EQ(top_.GetOutputSize(), (gui::Size{500, 400 - barHeight}));
}

TEST_F(MenuBarTest, BarDrawsLabelsAndGreysDisabledOnes) {
    top_.SetMenuBar(bar_.get());
    top_.Show();
    const int32_t barHeight = 300 - top_.GetOutputSize().height;
    const gui::Image shown = Grab();
    EXPECT_EQ(shown.GetSize(), (gui::Size{400, 300}));
    EXPECT_GT(DarkPixels(shown, 0, barHeight), 20);
    EXPECT_EQ(DarkPixels(shown, barHeight, 300), 0);

    bar_->EnableItem(1, false);
    bar_->EnableItem(2, false);
    EXPECT_LT(DarkPixels(Grab(), 0, barHeight), DarkPixels(shown, 0, barHeight) / 4);
    bar_->SetItemText(2, "~Help and more");  // the bar follows its menu's labels
    bar_->EnableItem(1, true);
    bar_->EnableItem(2, true);
    EXPECT_GT(DarkPixels(Grab(), 0, barHeight), DarkPixels(shown, 0, barHeight));
}

TEST_F(MenuBarTest, PressedItemsOpenSubmenusAndChoose) {
    top_.SetMenuBar(bar_.get());
    gui::test::AnswerPopup(11);
    ASSERT_TRUE(gui::test::ClickMenuBar(top_, 0));
    const std::vector<gui::test::PopupRecord> popups = gui::test::TakePopupLog();
    ASSERT_EQ(popups.size(), 1u);
    ASSERT_EQ(popups[0].items.size(), 2u);  // the submenu's items only
    EXPECT_EQ(popups[0].items[0].id, 10);
    EXPECT_EQ(popups[0].chosen, 11);
    ASSERT_TRUE(gui::test::ClickMenuBar(top_, 1));
    EXPECT_EQ(chosen_, (std::vector<uint16_t>{11, 2}));  // the bar's handler heard both

    bar_->EnableItem(2, false);
    EXPECT_FALSE(gui::test::ClickMenuBar(top_, 1));
    EXPECT_FALSE(gui::test::ClickMenuBar(top_, 5));
    gui::Window other = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    EXPECT_FALSE(gui::test::ClickMenuBar(other, 0));  // no bar
    other.Destroy();
}

TEST_F(MenuBarTest, TheKeyboardOpensMenusAndPicksTheirItems) {
    gui::Menu view;
    ASSERT_TRUE(view.InsertItem(20, "Eve~nts"));
    ASSERT_TRUE(view.InsertItem(21, "W~eek"));
    ASSERT_TRUE(bar_->InsertItem(3, "~View", 1));  // File, View, Help
    bar_->SetPopupMenu(3, &view);
    top_.SetMenuBar(bar_.get());
    // The keys go to a control with the focus, as a user's would.
    gui::Window edit = gui::Window::Create(gui::WindowKind::kEdit, top_, 0);
    edit.SetPosSize(10, 10, 100, 20);
    edit.Show();
    top_.Show();
    gui::test::MoveFocus(edit);
    const auto letter = [](char c) { return static_cast<uint16_t>(gui::kKeyA + (c - 'a')); };

    const struct {
        const char* what;
        char menu;                                  // Alt and this letter
        std::vector<std::vector<uint16_t>> popups;  // the keys typed in each menu that opens
        std::vector<uint16_t> chosen;
    } cases[] = {
        {"a letter picks its item", 'v', {{letter('e')}}, {21}},
        {"in each menu", 'f', {{letter('q')}}, {11}},
        {"arrows and Return", 'v', {{gui::kKeyDown, gui::kKeyDown, gui::kKeyReturn}}, {21}},
        {"Escape picks nothing", 'v', {{gui::kKeyEscape}}, {}},
        {"Left opens the menu beside", 'v', {{gui::kKeyLeft}, {letter('c')}}, {10}},
        {"Right passes a plain item and goes round", 'v', {{gui::kKeyRight}, {letter('q')}}, {11}},
        {"an unmarked letter opens nothing", 'x', {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chosen_.clear();
        for (const auto& keys : c.popups) gui::test::TypeInPopup(keys);
        gui::test::SendKey(edit, gui::kModAlt | letter(c.menu), static_cast<char32_t>(c.menu));
        EXPECT_EQ(chosen_, c.chosen);
        EXPECT_EQ(gui::test::TakePopupLog().size(), c.popups.size());
    }
    // Alt and the letter of a plain item chooses it at once.
    chosen_.clear();
    gui::test::SendKey(edit, gui::kModAlt | letter('h'), U'h');
    EXPECT_EQ(chosen_, (std::vector<uint16_t>{2}));
    edit.Destroy();
}

TEST_F(MenuBarTest, MenuThatGoesFirstTakesTheBarAway) {
    top_.SetMenuBar(bar_.get());
    top_.Show();
    bar_.reset();
    EXPECT_EQ(top_.GetMenuBar(), nullptr);
    EXPECT_EQ(top_.GetOutputSize(), (gui::Size{400, 300}));
    EXPECT_FALSE(gui::test::ClickMenuBar(top_, 0));
    (void)Grab();  // draws without the menu
}

TEST_F(MenuBarTest, OnlyTopWindowsTakeABar) {
    gui::Window child = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
    child.SetMenuBar(bar_.get());
    EXPECT_EQ(child.GetMenuBar(), nullptr);
    top_.SetMenuBar(nullptr);
    EXPECT_EQ(top_.GetMenuBar(), nullptr);
}

}  // namespace
