// Dialog scripts press any button by its name, as a user would.
#include <gtest/gtest.h>

#include "platform/gui/dialog.h"
#include "platform/gui/test_hooks.h"

namespace {

TEST(DialogNamedPress, AScriptPressesAButtonByItsName) {
    gui::test::Enable();
    gui::Dialog dialog(gui::Window(), 0);
    dialog.GetWindow().SetText("Templates");
    // The "!" is part of the name, so the script step below equals the whole name.
    gui::Window::Create(gui::WindowKind::kOkButton, dialog.GetWindow(), 0).SetName("!Apply");
    gui::Window::Create(gui::WindowKind::kCancelButton, dialog.GetWindow(), 0);
    (void)gui::test::TakeDialogLog();

    gui::test::ScriptDialog({"!Apply"});
    EXPECT_EQ(dialog.Execute(), 1);
    gui::test::ScriptDialog({"!Missing"});
    EXPECT_EQ(dialog.Execute(), 0);
    const auto log = gui::test::TakeDialogLog();
    // Two runs give three entries: the step that finds no button is logged by itself, and the
    // dialog then still ends with 0.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].outcome, "ended 1");
    EXPECT_EQ(log[1].outcome, "no button for !Missing");
    EXPECT_EQ(log[2].outcome, "ended 0");
}

}  // namespace
