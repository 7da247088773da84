// A pane keeps its child filling it and hands the focus on to it.
#include "client/views/combined/TwPaneWindow.h"

#include <gtest/gtest.h>

#include "platform/gui/test_hooks.h"

namespace {

// Builds a pane inside a shown top window, resizes it first without a child and then with one,
// compares the child's place with the pane's output area, and last moves the focus to the pane's
// window to see the child get it.
TEST(PaneWindow, TheChildFillsThePaneAndTakesItsFocus) {
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    top.SetPosSize(0, 0, 300, 200);
    top.Show();
    {
        TwPaneWindow pane(top);
        gui::Window window = pane.GetWindow();
        EXPECT_EQ(window.GetStyle(), TwPaneWindow::kStyle);
        window.SetPosSize(10, 10, 120, 90);
        window.Show();
        pane.Resize();  // no child: nothing to place
        gui::Window child = gui::Window::Create(gui::WindowKind::kChild, window, 0);
        child.Show();
        pane.SetChild(child);
        pane.Resize();
        EXPECT_EQ(child.GetPos(), (gui::Point{0, 0}));
        EXPECT_EQ(child.GetSize(), window.GetOutputSize());
        // No Resize call follows, so the child matches here only if the pane reacts to its
        // window's own size change.
        window.SetPosSize(10, 10, 150, 60);
        EXPECT_EQ(child.GetSize(), window.GetOutputSize()) << "a resize places the child again";
        gui::test::MoveFocus(window);
        EXPECT_TRUE(child.HasFocus());
    }
    top.Destroy();
}

}  // namespace
