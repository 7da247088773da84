// A user's calendar chosen in the desktop's explorer, against a real
// twserver: it fills its tab, with the small calendar and the tasks, at
// every size of the window. Alone: it needs the real combined view, which
// other cases replace with fakes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "client/browsers/TwCalendarControl.h"
#include "client/browsers/TwTaskBrowser.h"
#include "client/frame/TwRoxController.h"
#include "client/frame/TwTaskWindow.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwKeyValueList.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "platform/gui/desktop/explorer_tree.h"
#include "platform/gui/feedback.h"
#include "platform/gui/image.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell/TidewellProgram.h"
#include "explorer_remote_fixture.h"
#include "tidewell_test_support.h"

namespace {

class TidewellExplorerCalendarTest : public tidewell_test::ExplorerRemoteTest {
protected:
    TidewellExplorerCalendarTest() : ExplorerRemoteTest("tw-explorer-calendar") {}
};

// Runs the GUI loop until done; false after ten seconds.
bool RunUntil(const std::function<bool()>& done) {
    return test_support::Settle(done);
}

// The child of parent whose URL names login; 0 for none.
uint32_t UserNode(const desktop::ExplorerTree& tree, uint32_t parent, const std::string& login) {
    for (const uint32_t id : tree.GetList().GetChildNodes(parent)) {
        const TwKeyValueList keys(binding::Wide(tree.GetUrl(id)));
        if (binding::Narrow(keys.GetValue(binding::UString(u"login"))) == login) return id;
    }
    return 0;
}

// The combined view the active frame shows; null for none.
TwCombinedView* ShownCombinedView(TidewellDesktopWindow& window) {
    auto* controller = dynamic_cast<TwRoxController*>(window.GetActiveFrame().GetController().get());
    TwTaskWindow* task = controller != nullptr ? controller->GetTaskWindow() : nullptr;
    TwFrame* main = task != nullptr ? task->FindFrame(binding::UString(TwFrame::kMainFrame), TwFrame::kFindInChildren)
                                    : nullptr;
    return main != nullptr ? dynamic_cast<TwCombinedView*>(main->GetComponent()) : nullptr;
}

// The share (0 to 1) of window's own pixels that a grab of the whole top
// window shows in their place: what of it a person sees.
double SeenShare(const gui::Window& window, const gui::Window& top) {
    const gui::test::Placement placed = gui::test::PlaceIn(window, top);
    const gui::Image own = gui::test::GrabImage(window);
    const gui::Image whole = gui::test::GrabImage(top);
    const gui::Size size = own.GetSize();
    if (placed.whole.IsEmpty() || size.width <= 0 || size.height <= 0) return 0;
    int64_t seen = 0;
    int64_t all = 0;
    for (int32_t y = 0; y < size.height; y += 2) {
        for (int32_t x = 0; x < size.width; x += 2) {
            ++all;
            const gui::Point at{placed.whole.left + x, placed.whole.top + y};
            const bool inside = at.x >= placed.shown.left && at.x <= placed.shown.right && at.y >= placed.shown.top &&
                                at.y <= placed.shown.bottom;
            if (inside && whole.GetPixel(at) == own.GetPixel({x, y})) ++seen;
        }
    }
    return static_cast<double>(seen) / static_cast<double>(all);
}

TEST_F(TidewellExplorerCalendarTest, AUsersCalendarFillsItsTabWithTheSmallCalendarAndTheTasksAtEverySize) {
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(std::string());
    ASSERT_NE(window, nullptr);
    gui::Window top = window->GetWindow();
    // Larger than the window opened: the tab grows before anything shows in it.
    top.SetPosSize(0, 0, 1240, 900, gui::kPosSizeSize);
    desktop::ExplorerTree& tree = window->GetExplorerTree();
    gui::TreeList list = window->GetExplorer();
    const uint32_t team = AddTeam(*window);
    ASSERT_NE(team, 0u);
    (void)gui::test::TakePopupLog();
    list.ExpandNode(team);
    ASSERT_TRUE(RunUntil([&] { return UserNode(tree, team, "bob") != 0; }));
    ASSERT_TRUE(list.SelectNode(UserNode(tree, team, "bob")));
    TwCombinedView* view = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        view = ShownCombinedView(*window);
        return view != nullptr && view->GetCalendarControl() != nullptr && view->GetTaskBrowser() != nullptr &&
               view->GetEventComponent().GetDayView() != nullptr;
    }));

    // Larger, smaller, and back: the view follows each size.
    for (const gui::Size size : {gui::Size{1240, 900}, gui::Size{900, 640}, gui::Size{1400, 1000}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        top.SetPosSize(0, 0, size.width, size.height, gui::kPosSizeSize);
        test_support::RunGuiFor(100);
        const gui::Window page = window->GetTabs().GetTabPage(window->GetTabs().GetCurPageId());
        const gui::test::Placement area = gui::test::PlaceIn(page, top);
        const gui::Size pageSize = window->GetTabs().GetPageSize();
        ASSERT_FALSE(area.shown.IsEmpty());
        EXPECT_EQ(area.shown.GetWidth(), pageSize.width);
        EXPECT_EQ(area.shown.GetHeight(), pageSize.height);
        // The view spans the tab: all its width, and its height but the
        // task window's status line.
        const gui::test::Placement shown = gui::test::PlaceIn(view->GetWindow(), top);
        EXPECT_EQ(shown.shown.left, area.shown.left);
        EXPECT_EQ(shown.shown.right, area.shown.right);
        EXPECT_EQ(shown.shown.top, area.shown.top);
        EXPECT_GE(shown.shown.GetHeight(), pageSize.height * 9 / 10);
        struct Part {
            const char* name;
            gui::Window window;
        };
        const Part parts[] = {{"small calendar", view->GetCalendarControl()->GetWindow()},
                              {"task list", view->GetTaskBrowser()->GetBrowseBox().GetWindow()},
                              {"day view", view->GetEventComponent().GetDayView()->GetWindow()}};
        for (const Part& part : parts) {
            const gui::test::Placement placed = gui::test::PlaceIn(part.window, top);
            ASSERT_FALSE(placed.whole.IsEmpty()) << part.name;
            EXPECT_EQ(placed.shown.left, placed.whole.left) << part.name;
            EXPECT_EQ(placed.shown.right, placed.whole.right) << part.name;
            EXPECT_EQ(placed.shown.top, placed.whole.top) << part.name;
            EXPECT_EQ(placed.shown.bottom, placed.whole.bottom) << part.name;
            EXPECT_GE(SeenShare(part.window, top), 0.9) << part.name;
        }
    }
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    CloseDesktop(std::move(window));
}

}  // namespace
