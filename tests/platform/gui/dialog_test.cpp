// Modal dialogs and message boxes under the test hooks: scripts run inside
// the modal loop, nothing waits for a user.
#include <gtest/gtest.h>

#include <optional>

#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"

namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        dialog_.emplace(gui::Window(), 0);
        dialog_->GetWindow().SetText("Meeting");
        title_ = gui::Window::Create(gui::WindowKind::kEdit, dialog_->GetWindow(), 0);
        title_.SetName("title");
        gui::Window::Create(gui::WindowKind::kFixedText, dialog_->GetWindow(), 0).SetText("Title:");
        gui::Window::Create(gui::WindowKind::kOkButton, dialog_->GetWindow(), gui::kStyleDefaultButton);
        gui::Window::Create(gui::WindowKind::kCancelButton, dialog_->GetWindow(), 0);
        gui::test::TakeDialogLog();
    }

    std::optional<gui::Dialog> dialog_;
    gui::Window title_;
};

TEST_F(DialogTest, ScriptedOkSetsTheControlAndReturnsOne) {
    gui::test::ScriptDialog({"title=Budget review", "!Ok"});
    EXPECT_EQ(dialog_->Execute(), 1);
    EXPECT_EQ(title_.GetText(), "Budget review");
    const auto log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Meeting");
    EXPECT_EQ(log[0].outcome, "ended 1");
}

TEST_F(DialogTest, ScriptedCancelReturnsZero) {
    gui::test::ScriptDialog({"!Cancel"});
    EXPECT_EQ(dialog_->Execute(), 0);
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
}

TEST_F(DialogTest, UnscriptedDialogEndsAtOnceWithZeroAndIsLogged) {
    EXPECT_EQ(dialog_->Execute(), 0);
    const auto log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Meeting");
    EXPECT_EQ(log[0].outcome, "unscripted");
}

TEST_F(DialogTest, ScriptThatLeavesTheDialogOpenOrNamesNoControlFails) {
    const struct {
        std::vector<std::string> steps;
        const char* outcome;
    } kCases[] = {
        {{"title=x"}, "left open"},
        {{"missing=x", "!Ok"}, "no control named 'missing'"},
        {{"garbled"}, "malformed step 'garbled'"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.outcome);
        gui::test::ScriptDialog(c.steps);
        EXPECT_EQ(dialog_->Execute(), 0);
        const auto log = gui::test::TakeDialogLog();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].outcome, c.outcome);
        EXPECT_EQ(log[1].outcome, "ended 0");
    }
}

TEST_F(DialogTest, MessageBoxesAreLoggedWithTheirResourceIdAndAnswerAsScripted) {
    gui::test::TakeMessageBoxLog();
    gui::test::AnswerMessageBox(gui::kAnswerNo);
    EXPECT_EQ(gui::MessageBox(dialog_->GetWindow(), gui::kMessageYesNo | gui::kMessageQuestion, "Delete it?", 1207)
                  .Execute(),
              gui::kAnswerNo);
    EXPECT_EQ(gui::MessageBox(gui::Window(), gui::kMessageOkCancel, "Saved").Execute(), gui::kAnswerOk);
    const auto log = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].resId, 1207);
    EXPECT_EQ(log[0].text, "Delete it?");
    EXPECT_EQ(log[0].style, gui::kMessageYesNo | gui::kMessageQuestion);
    EXPECT_EQ(log[1].resId, 0);
}

TEST_F(DialogTest, BeepsAreCounted) {
    const uint32_t before = gui::test::GetBeepCount();
    gui::Application::Beep();
    gui::Application::Beep();
    EXPECT_EQ(gui::test::GetBeepCount(), before + 2);
}

}  // namespace
