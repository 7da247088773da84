// A combo box tells its owner when its list opens (before it shows, so the
// list can be filled then), when an entry was picked, and when Return is
// typed while it has the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/combo_box.h"
#include "platform/gui/event.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

class ComboNoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 300, 200);
        top_.Show();
        combo_ = gui::ComboBox::Create(top_, 0);
        combo_.SetPosSize(10, 10, 200, 24);
        combo_.SetOpenHandler([this] { log_.push_back("open " + std::to_string(combo_.GetEntryCount())); });
        combo_.SetPickHandler([this] { log_.push_back("pick " + combo_.GetText()); });
        combo_.SetReturnHandler([this] { log_.push_back("return " + combo_.GetText()); });
    }
    void TearDown() override { top_.Destroy(); }

    gui::Window top_;
    gui::ComboBox combo_;
    std::vector<std::string> log_;
};

TEST_F(ComboNoticesTest, OpeningRunsTheHandlerBeforeTheListShowsAndAPickAfterTheTextChanged) {
    combo_.SetOpenHandler([this] {
        log_.push_back("open");
        if (combo_.GetEntryCount() == 0) (void)combo_.InsertEntry("Room 1");
    });
    ASSERT_TRUE(gui::test::OpenDropDown(combo_));
    ASSERT_TRUE(gui::test::OpenDropDown(combo_));
    EXPECT_EQ(combo_.GetEntryCount(), 1);
    ASSERT_TRUE(combo_.PickEntry(0));
    EXPECT_EQ(log_, (std::vector<std::string>{"open", "open", "pick Room 1"}));

    combo_.Enable(false);
    EXPECT_FALSE(gui::test::OpenDropDown(combo_));
    EXPECT_FALSE(gui::test::OpenDropDown(top_));
}

TEST_F(ComboNoticesTest, ReturnCountsOnlyWhileTheBoxHasTheFocusAndWithoutModifiers) {
    combo_.SetText("x@y.org");
    gui::test::SendKey(combo_, gui::kKeyReturn);
    EXPECT_TRUE(log_.empty());  // no focus

    gui::test::MoveFocus(combo_);
    gui::test::SendKey(combo_, gui::kKeyReturn | gui::kModShift);
    gui::test::SendKey(combo_, gui::kKeyA, U'a');
    EXPECT_TRUE(log_.empty());
    gui::test::SendKey(combo_, gui::kKeyReturn);
    EXPECT_EQ(log_, (std::vector<std::string>{"return x@y.orga"}));

    // A handler may empty the box; an empty handler stops the notices.
    combo_.SetReturnHandler({});
    gui::test::SendKey(combo_, gui::kKeyReturn);
    EXPECT_EQ(log_.size(), 1u);
}

}  // namespace
