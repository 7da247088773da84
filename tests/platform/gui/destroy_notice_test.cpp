// The destroy notice: it runs once when someone else destroys the window
// (here its parent), never after it was cancelled or dropped.
#include "platform/gui/destroy_notice.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/test_hooks.h"

namespace {

class DestroyNoticeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }
};

TEST_F(DestroyNoticeTest, RunsOnceWhenTheParentDestroysTheWindow) {
    gui::Window parent = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::Window child = gui::Window::Create(gui::WindowKind::kChild, parent, 0);
    int runs = 0;
    // The callback holds a reference to runs, so runs is declared first and outlives the notice.
    gui::DestroyNotice notice(child, [&runs] { ++runs; });
    parent.Destroy();
    EXPECT_EQ(runs, 1);
    // The handle was never destroyed directly; it turns empty because its window went with the
    // parent.
    EXPECT_TRUE(child.IsEmpty());
}

TEST_F(DestroyNoticeTest, ACancelledOrDroppedNoticeDoesNotRun) {
    gui::Window parent = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::Window first = gui::Window::Create(gui::WindowKind::kChild, parent, 0);
    gui::Window second = gui::Window::Create(gui::WindowKind::kChild, parent, 0);
    int runs = 0;
    // This notice still exists when the parent goes, so only Cancel keeps it quiet.
    gui::DestroyNotice cancelled(first, [&runs] { ++runs; });
    cancelled.Cancel();
    {
        // Dropped at the end of the inner block, before the parent is destroyed, without a call to
        // Cancel.
        gui::DestroyNotice dropped(second, [&runs] { ++runs; });
    }
    parent.Destroy();
    EXPECT_EQ(runs, 0);
}

}  // namespace
